/*
 * Runs the telnet recipe script as a child shell in a scratch directory and finds loopback ports
 * by binding them. Constructing SocatRecipe forks the shell, ready() then polls its port, and
 * destruction stops it. Whether a port is in use is judged by a trial bind, so the listener never
 * sees a connection from the check.
 */
#include "e2e/socat_recipe.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace rattlebone::testing {

namespace fs = std::filesystem;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int boundLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

bool listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    // errno tells a port in use from other bind failures, and is read before close(), which may
    // change it.
    bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                 errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

int freeLoopbackPort() {
    int port = 0;
    const int probe = boundLoopback(port);
    if (probe < 0) return -1;
    ::close(probe);
    return port;
}

SocatRecipe::SocatRecipe(int port) : port_(port) {
    const fs::path examples = fs::path(RATTLEBONE_SOURCE_DIR) / "examples";
    for (const char* name : {"door-doorsys.cfg", "DOOR.SYS"})
        fs::copy_file(examples / name, directory_.path() / name);
    const std::string script = (examples / "recipes" / "telnet-socat.sh").string();
    // The built binary's directory comes first, so a program of the same name elsewhere on PATH is
    // not picked up instead.
    const std::string path = fs::path(RATTLEBONE_BINARY).parent_path().string() + ":" +
                             (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::string log = (directory_.path() / "socat.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        // 126 marks a failed set-up in the child, 127 a shell that could not be started.
        if (::chdir(directory_.path().c_str()) != 0) ::_exit(126);
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("RATTLEBONE_TELNET_PORT", std::to_string(port_).c_str(), 1);
        std::FILE* out = std::freopen(log.c_str(), "w", stderr);
        if (out == nullptr || std::freopen("/dev/null", "r", stdin) == nullptr) ::_exit(126);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execl("/bin/sh", "sh", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

SocatRecipe::~SocatRecipe() {
    // After a failed fork pid_ is -1, and kill() with -1 would signal every process the test may
    // signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

bool SocatRecipe::ready() const {
    // 500 tries 10 ms apart: about five seconds before giving up.
    for (int i = 0; i < 500; ++i) {
        if (listening(port_)) return true;
        ::usleep(10000);
    }
    return false;
}

}  // namespace rattlebone::testing
