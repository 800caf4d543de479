/*
 * Runs the program under test as a child process and collects its output and how it ended. The
 * output goes to files in memory, not pipes, so the child cannot block on a full pipe and nobody
 * has to read while it runs. start comes first and works once per object; running reaps the child
 * when it has ended and records how, and wait repeats that until a deadline. The pair pid_ and
 * reaped_ guards the signals sent, since a reaped pid may belong to another process.
 */
#include "support/command_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace rattlebone::testing {
namespace {

int memoryFile(const char* name) {
    // Close-on-exec, so that the command gets these files only as its descriptors 1 and 2.
    int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    return fd;
}

}  // namespace

CommandRun::~CommandRun() {
    // A child not yet reaped still owns its pid, so the kill cannot hit another process; the wait
    // then leaves no zombie.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

std::string CommandRun::contents(int file) {
    std::string text;
    if (file < 0) return text;
    char buffer[4096];
    for (off_t at = 0;;) {
        // The child's descriptors share one file offset with this one. pread takes its own
        // position and leaves that offset alone, so reading while the command still runs does not
        // shift where it writes next.
        ssize_t got = ::pread(file, buffer, sizeof buffer, at);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

void CommandRun::start(const std::vector<std::string>& arguments) {
    // pid_ stays set after the command has ended, so a second start throws then too.
    if (pid_ > 0) throw std::logic_error("the command is already started");
    out_ = memoryFile("command-out");
    err_ = memoryFile("command-err");
    // Everything the child needs is made before the fork.
    std::vector<std::string> texts{RATTLEBONE_BINARY};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // The pointers lead into `texts`, which must stay unchanged until the child has called exec.
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string directory = directory_.string();
    const int out = out_, err = err_;
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int nothing = ::open("/dev/null", O_RDONLY);
        // Input from /dev/null makes a read end at once instead of waiting on the test's terminal.
        // A failed setup is seen as exit status 126, a failed exec as 127.
        if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = child;
}

// More than a query: the call that finds the child ended also reaps it and fills end_, which later
// calls leave as it is.
bool CommandRun::running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    end_ = WIFEXITED(status) ? ProcessEnd::exited(WEXITSTATUS(status))
                             : ProcessEnd::signalled(WTERMSIG(status));
    return false;
}

void CommandRun::signal(int signal) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

ProcessEnd CommandRun::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) throw std::logic_error("the command was never started");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        // Checked only after running has said yes, so a command that has already ended reports its
        // true end even with a timeout of zero.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            // A default ProcessEnd marks the timeout, so the SIGKILL sent here is not reported as
            // the command's own end.
            end_ = ProcessEnd{};
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return end_;
}

CommandResult runCommand(const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout) {
    CommandRun run(directory);
    run.start(arguments);
    CommandResult result;
    // The wait comes before the output is read, so the command has finished writing; after a
    // timeout the result holds what it wrote until it was killed.
    result.end = run.wait(timeout);
    result.out = run.out();
    result.err = run.err();
    return result;
}

}  // namespace rattlebone::testing
