/*
 * Runs real binkd processes for a test and tells how they ended. Starting a stopped node, or
 * polling, writes the config afresh from the node's fields, forks binkd into a process group of
 * its own and watches it by pid; the whole group is then killed and reaped. The server's pid in
 * server_ is the state that start, stop and listening share: above zero, there is a server to end.
 * Peers must be linked before the start or poll that needs them. The free functions at the end
 * queue and list files by path alone, with no process involved.
 */
#include "support/binkd_node.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace rattlebone::testing {
namespace fs = std::filesystem;
namespace {

struct FtnAddress {
    int zone = 0, net = 0, node = 0, point = 0;
};

// zone:net/node[.point][@domain]
FtnAddress parseAddress(const std::string& text) {
    FtnAddress address;
    const std::string bare = text.substr(0, text.find('@'));
    int used = 0;
    // %n stores how far the scan came but is not counted in the result, hence 3 and not 4.
    if (std::sscanf(bare.c_str(), "%d:%d/%d%n", &address.zone, &address.net, &address.node,
                    &used) != 3)
        throw std::invalid_argument("not an FTN address: " + text);
    if (bare[used] == '.') {
        int more = 0;
        if (std::sscanf(bare.c_str() + used, ".%d%n", &address.point, &more) != 1)
            throw std::invalid_argument("not an FTN address: " + text);
        used += more;
    }
    // A scan that stopped short means trailing text, as in "2:5020/1x". The upper limits keep zone
    // within the three hex digits, and net and node within the four, that attachList gives them.
    if (static_cast<std::size_t>(used) != bare.size() || address.zone <= 0 || address.net < 0 ||
        address.node < 0 || address.point < 0 || address.zone > 0xfff || address.net > 0xffff ||
        address.node > 0xffff || address.point > 0xffff)
        throw std::invalid_argument("not an FTN address: " + text);
    return address;
}

// Lower-case hex, padded with zeros to at least `digits`: hex(5020, 4) is "139c" and hex(1042, 4)
// is "0412".
std::string hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
    return text;
}

// Binds to port 0, so that the kernel picks a free port, and reads the choice back with
// getsockname. The socket is closed before the return because binkd has to bind the port itself.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("no free loopback port: ") + std::strerror(errno));
    ::close(fd);
    return ntohs(address.sin_port);
}

// A file that is missing or cannot be opened reads as "", so a failure message can be made before
// binkd has written any log.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The inodes of the sockets `pid` holds open.
std::set<std::string> socketInodes(pid_t pid) {
    std::set<std::string> inodes;
    // With an error code the listing of a process that is gone is empty instead of throwing.
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unread;
        const std::string target = fs::read_symlink(entry.path(), unread).string();
        // "socket:[12345]" has 14 characters: 8 go from the front and the bracket from the end,
        // which leaves the 5 of "12345".
        if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

// "0100007F:61A8" from /proc/net/tcp, or its 32-digit form from tcp6: the
// address as the kernel holds it, 32 bits at a time, then the port.
std::string socketAddress(const std::string& field, bool six) {
    const std::size_t colon = field.find(':');
    unsigned char bytes[16];
    const int words = six ? 4 : 1;
    for (int word = 0; word < words; ++word) {
        // The kernel prints each word as a number in the machine's own byte order, so copying the
        // value back into memory restores network order. On a little-endian machine 0100007F
        // becomes the bytes 7F 00 00 01, which is 127.0.0.1.
        const std::uint32_t value =
            static_cast<std::uint32_t>(std::stoul(field.substr(word * 8, 8), nullptr, 16));
        std::memcpy(bytes + word * 4, &value, 4);
    }
    char text[INET6_ADDRSTRLEN];
    ::inet_ntop(six ? AF_INET6 : AF_INET, bytes, text, sizeof text);
    // The port is printed as a plain number and needs no swapping: 61A8 is 25000.
    const std::string port = std::to_string(std::stoi(field.substr(colon + 1), nullptr, 16));
    return six ? "[" + std::string(text) + "]:" + port : std::string(text) + ":" + port;
}

}  // namespace

bool BinkdNode::installed() {
    return ::access(kProgram, X_OK) == 0;
}

// The initialisers run in the order of the members' declaration, so address_ is set before zone_
// is parsed from it. A malformed address throws there, before a port is sought or a directory
// made.
BinkdNode::BinkdNode(std::string address)
    : address_(std::move(address)),
      zone_(parseAddress(address_).zone),
      port_(freeLoopbackPort()),
      directory_("rattlebone-binkd") {
    for (const fs::path& made : {outbound(), secureInbound(), plainInbound(), tempInbound()})
        fs::create_directory(made);
    // Sessions' processes left when a binkd ends come to this process, to
    // be reaped here rather than left to init.
    ::prctl(PR_GET_CHILD_SUBREAPER, &wasReaper_);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

BinkdNode::~BinkdNode() {
    // The server must go first: while this process is still the subreaper, orphaned sessions come
    // to it and endGroup can reap them.
    stop();
    ::prctl(PR_SET_CHILD_SUBREAPER, wasReaper_);
}

void BinkdNode::link(const BinkdNode& peer, const std::string& password) {
    link(peer.address(), peer.port(), password);
}

// Only records the config line, which reaches binkd.cfg when start or poll next writes it.
void BinkdNode::link(const std::string& address, int port, const std::string& password) {
    // Called for its exception alone, so a bad address fails here and not inside binkd.
    parseAddress(address);
    // -md: the password goes only as a CRAM-MD5 digest, never in the clear.
    const std::string flags = password == "-" ? " " : " -md ";
    nodes_.push_back("node " + address + flags + "127.0.0.1:" + std::to_string(port) + " " +
                     password);
}

std::string BinkdNode::log() const {
    return "binkd's log:\n" + contents(directory_ / "binkd.log") + "\nbinkd's output:\n" +
           contents(directory_ / "binkd.out");
}

void BinkdNode::writeConfig() const {
    const std::string root = directory_.path().string();
    // The paths below are written without quotes, so a blank or a quote in the root would break up
    // the config's words.
    if (root.find_first_of(" \t\"") != std::string::npos)
        throw std::runtime_error("binkd cannot be given the directory " + root);
    std::ofstream config(configFile(), std::ios::trunc);
    // The port on 127.0.0.1 alone ("listen"): without it binkd listens on
    // every address, IPv4 and IPv6.
    config << "# The mailer of " << address_ << ", made by a test.\n"
           << "domain fidonet " << outbound().string() << " " << zone_ << "\n"
           << "address " << address_ << "@fidonet\n"
           << "sysname \"Node " << address_ << "\"\n"
           << "sysop \"Rattlebone tests\"\n"
           << "location \"127.0.0.1\"\n"
           << "nodeinfo TCP,BINKP\n"
           << "log " << (directory_ / "binkd.log").string() << "\n"
           << "loglevel 6\n"
           << "inbound " << secureInbound().string() << "\n"
           << "inbound-nonsecure " << plainInbound().string() << "\n"
           << "temp-inbound " << tempInbound().string() << "\n"
           << "iport " << port_ << "\n"
           << "listen 127.0.0.1\n";
    for (const std::string& node : nodes_) config << node << "\n";
    // Output is buffered, so a failed open or write shows at the latest in this flush.
    if (!config.flush()) throw std::runtime_error("cannot write " + configFile().string());
}

// Forks binkd with its input from /dev/null and its output appended to binkd.out, and returns the
// pid, which is also the process group's number. The caller must pass it to endGroup to have it
// reaped.
pid_t BinkdNode::launch(const std::vector<std::string>& arguments) const {
    std::vector<std::string> texts{kProgram};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // argv points into `texts`, which therefore must not change from here on. It is built before
    // the fork because a child forked from a threaded process may only make async-signal-safe
    // calls until it execs, and allocating is not one.
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string home = directory_.path().string();
    const pid_t parent = ::getpid();
    // Appending lets a server and later polls share the file without overwriting each other.
    // Close-on-exec drops this descriptor in binkd, while the copies dup2 makes at 1 and 2 stay
    // open.
    const int out =
        ::open((directory_ / "binkd.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error(std::string("binkd.out: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        // A process group of its own, so that its sessions end with it, and
        // an end when the test's process ends first, killed.
        ::setpgid(0, 0);
        // The death signal covers only a parent that ends after this call. If it ended earlier,
        // getppid already names another process, and the child leaves by itself.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
        // A signal mask survives exec, so one inherited from the test could keep SIGTERM from
        // reaching binkd.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Status 126 means that the setup before exec failed, 127 that exec itself did.
        if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
            ::chdir(home.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(out);
    // Parent and child both call setpgid, so the group exists whichever runs first, and a kill of
    // -child right after the return finds it.
    return child;
}

bool BinkdNode::awaitEnd(pid_t pid, std::chrono::milliseconds timeout, int& status) const {
    using std::chrono::steady_clock;
    // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
    const steady_clock::time_point deadline = steady_clock::now() + timeout;
    // Readable once the process has ended.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool done = false;
    for (;;) {
        // Seen, not reaped: the process group stays this one's until
        // endGroup has killed what is left of it.
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 when nothing has ended yet; si_pid then stays at the
        // zero it was given, which tells the two cases apart.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            // Encoded as a shell does: an exit gives its own code, a death by signal 128 plus its
            // number, so SIGKILL (9) gives 137. On a timeout `status` is left as it was.
            status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
            done = true;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        // Checked after the look at the process, so even a timeout of zero notices one that has
        // already ended.
        if (left.count() <= 0) break;
        pollfd watch{ended, POLLIN, 0};
        // Without a pidfd, a short pause between looks.
        if (ended < 0)
            ::poll(nullptr, 0, left.count() < 5 ? static_cast<int>(left.count()) : 5);
        else
            ::poll(&watch, 1, static_cast<int>(left.count()));
    }
    if (ended >= 0) ::close(ended);
    return done;
}

void BinkdNode::endGroup(pid_t group) const {
    ::kill(-group, SIGKILL);
    for (;;) {
        // Also reaps the leader that awaitEnd left as a zombie. The loop goes on until waitpid
        // fails for a reason other than an interruption, as when no child of the group remains;
        // after that the number may be reused and must not be signalled again.
        if (::waitpid(-group, nullptr, 0) > 0 || errno == EINTR) continue;
        break;
    }
}

bool BinkdNode::start(std::chrono::milliseconds timeout) {
    // A running server is left alone, and links added since its start are not written here.
    if (server_ > 0) return true;
    writeConfig();
    server_ = launch({"-s", "-q", configFile().string()});
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (listening().empty()) {
        // The wait of 5 ms is also the pause between two looks at the sockets, and a binkd that
        // dies early is noticed without waiting for the deadline.
        if (awaitEnd(server_, std::chrono::milliseconds(5), status)) {
            ADD_FAILURE() << "binkd for " << address_ << " ended at start (status " << status
                          << ")\n"
                          << log();
            endGroup(server_);
            server_ = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "binkd for " << address_ << " did not listen within "
                          << timeout.count() << " ms\n"
                          << log();
            // ADD_FAILURE does not leave the function, so the server is still ended here, after
            // its log has been put in the message.
            stop();
            return false;
        }
    }
    return true;
}

// Asks the group to end with SIGTERM, gives the leader 5 seconds, then kills what remains. Without
// a server it does nothing, so the destructor may call it after a test has.
void BinkdNode::stop() {
    if (server_ <= 0) return;
    ::kill(-server_, SIGTERM);
    int status = 0;
    awaitEnd(server_, std::chrono::seconds(5), status);
    endGroup(server_);
    server_ = -1;
}

bool BinkdNode::poll(const std::string& address, std::chrono::milliseconds timeout) {
    writeConfig();
    const pid_t client = launch({"-p", "-q", "-P", address, configFile().string()});
    int status = 0;
    const bool ended = awaitEnd(client, timeout, status);
    // Done whether or not the poll ended in time, so the log read below gains nothing more from
    // this client. A running server has another group and is not touched.
    endGroup(client);
    // Must come before the look at `status`, which is still 0 after a timeout and would pass for
    // success.
    if (!ended) {
        ADD_FAILURE() << "the poll of " << address << " by " << address_ << " did not end within "
                      << timeout.count() << " ms\n"
                      << log();
        return false;
    }
    if (status != 0) {
        ADD_FAILURE() << "the poll of " << address << " by " << address_ << " ended with status "
                      << status << "\n"
                      << log();
        return false;
    }
    return true;
}

// Matches the kernel's TCP tables with the inodes of the server's own descriptors, so another
// process that listens on the same port is not taken for this one.
std::vector<std::string> BinkdNode::listening() const {
    std::vector<std::string> found;
    if (server_ <= 0) return found;
    const std::set<std::string> inodes = socketInodes(server_);
    for (const bool six : {false, true}) {
        std::ifstream table(six ? "/proc/net/tcp6" : "/proc/net/tcp");
        std::string line;
        std::getline(table, line);  // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            // The two queue sizes form one word, as do the timer and its expiry, so the inode is
            // the tenth word.
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            // 0A is the table's code for a listening socket; accepted connections carry other
            // states.
            if (state == "0A" && inodes.count(inode) != 0)
                found.push_back(socketAddress(local, six));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Works out the path and creates nothing. With default zone 2, "3:5020/1042.7" and kCrash give
// OUTBOUND.003/139c0412.pnt/00000007.clo.
fs::path attachList(const fs::path& outbound, int defaultZone, const std::string& address,
                    Flavour flavour) {
    const FtnAddress at = parseAddress(address);
    fs::path directory = outbound;
    // += lengthens the last name of the path, where / would add a level below it.
    if (at.zone != defaultZone) directory += "." + hex(at.zone, 3);
    const std::string node = hex(at.net, 4) + hex(at.node, 4);
    // Indexed by the value of Flavour, so the order must stay that of the enum.
    static const char* const kExtensions[] = {".flo", ".hlo", ".clo", ".dlo"};
    const std::string extension = kExtensions[static_cast<int>(flavour)];
    if (at.point != 0) return directory / (node + ".pnt") / (hex(at.point, 8) + extension);
    return directory / (node + extension);
}

fs::path attachFile(const fs::path& outbound, int defaultZone, const std::string& address,
                    const fs::path& file, Flavour flavour) {
    const fs::path list = attachList(outbound, defaultZone, address, flavour);
    fs::create_directories(list.parent_path());
    std::ofstream out(list, std::ios::app);
    // The path is made absolute because launch runs binkd in the node's directory, where a
    // relative one would lead elsewhere.
    out << "^" << fs::absolute(file).string() << "\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + list.string());
    return list;
}

std::vector<std::string> fileNames(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // Subdirectories are listed too, by their last name alone.
    for (const auto& entry : fs::directory_iterator(directory, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace rattlebone::testing
