/*
 * Runs a program as a child process on the slave side of a pseudo-terminal, keeps the terminals
 * flowing while it runs, and records how it ended. The setters only store values; start() reads
 * them once, so they have to be called before it. It forks and learns through a pipe whether the
 * exec succeeded. From then on running() and waitExit() share pid_, reaped_ and end_: whichever
 * collects the child sets reaped_, and from that point neither a signal nor a wait goes to that
 * process number.
 */
#include "support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace rattlebone::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Entries are matched by prefix. The names ending in '=' match exactly, so TERMINFO=... is kept,
// while the bare LC_ catches LC_ALL, LC_CTYPE and the rest.
bool keepFromParent(const std::string& entry) {
    // The terminal's type, size and the locale are set for the child here;
    // a size in the environment would override the pty's own.
    for (const char* name : {"TERM=", "LINES=", "COLUMNS=", "LANG=", "LANGUAGE=", "LC_"})
        if (entry.rfind(name, 0) == 0) return false;
    return true;
}

void setAssignment(std::vector<std::string>& environment, const std::string& assignment) {
    // The '=' stays part of the name, so setting TERM=x replaces TERM=... and leaves TERMINFO=...
    // alone.
    std::string name = assignment.substr(0, assignment.find('=') + 1);
    for (std::string& entry : environment) {
        if (entry.rfind(name, 0) == 0) {
            entry = assignment;
            return;
        }
    }
    environment.push_back(assignment);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ProcessEnd& end) {
    switch (end.kind) {
        case ProcessEnd::Kind::kExited:
            return out << "exit status " << end.value;
        case ProcessEnd::Kind::kSignalled:
            return out << "killed by signal " << end.value;
        case ProcessEnd::Kind::kTimedOut:
            return out << "still running at the timeout (killed)";
    }
    // Reached only for a kind outside the enumerators; it also gives the function a return on
    // every path.
    return out;
}

DoorProcess::DoorProcess(PtyTerminal& console) : console_(console) {
    // No signal is blocked in the child unless setStartingMask() replaces this set.
    sigemptyset(&startingMask_);
}

DoorProcess::~DoorProcess() {
    // Once a child is reaped its number may belong to another process, so the kill depends on
    // reaped_.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // A signal can interrupt the wait, so it is repeated until the killed child is collected
        // and no zombie stays behind.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (errorFile_ >= 0) ::close(errorFile_);
}

void DoorProcess::captureStandardError() {
    // A second call keeps the file already made, along with what was written to it.
    if (errorFile_ >= 0) return;
    // The child gets this file only as descriptor 2, through dup2 in start(); that copy does not
    // carry the close-on-exec flag.
    errorFile_ = ::memfd_create("rattlebone-stderr", MFD_CLOEXEC);
    if (errorFile_ < 0)
        throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
}

std::string DoorProcess::standardError() const {
    std::string text;
    if (errorFile_ < 0) return text;
    char buffer[4096];
    // The child's descriptor shares its file offset with this one, so a plain read would move the
    // place where the child writes next. pread keeps a position of its own.
    for (off_t at = 0;;) {
        ssize_t got = ::pread(errorFile_, buffer, sizeof buffer, at);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

std::string DoorProcess::terminalType() {
    return "xterm-256color";
}

std::string DoorProcess::utf8Locale() {
    // newlocale succeeds only for a locale the system can load, so the first usable name is taken.
    for (const char* name : {"en_US.UTF-8", "C.UTF-8"}) {
        if (locale_t found = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
            ::freelocale(found);
            return name;
        }
    }
    // Neither locale could be loaded; the name is still given so that LANG is set.
    return "C.UTF-8";
}

void DoorProcess::start(const std::vector<std::string>& arguments) {
    if (pid_ > 0) throw std::logic_error("the door is already started");

    // Everything the child needs is built before the fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> argumentTexts = launcher_;
    // With a launcher set, argv[0] is the launcher and the program becomes one of its arguments.
    argumentTexts.push_back(program_.empty() ? std::string(RATTLEBONE_BINARY) : program_);
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (keepFromParent(*entry)) environmentTexts.emplace_back(*entry);
    // The order decides who wins: setEnvironment() values are applied last and so replace the TERM
    // and LANG set here.
    setAssignment(environmentTexts, "TERM=" + terminalType());
    setAssignment(environmentTexts, "LANG=" + utf8Locale());
    for (const std::string& assignment : environment_) setAssignment(environmentTexts, assignment);
    std::vector<char*> argv, envp;
    // argv and envp point into these strings, so neither text vector may change from here until
    // the exec.
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    for (std::string& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string directory = directory_.path().string();
    const int slave = console_.slaveDescriptor();
    const int errorFile = errorFile_;
    const bool controllingTerminal = controllingTerminal_;

    // Both ends close on exec. A successful exec therefore shows up in the parent as end of file,
    // while a failed step sends its number and errno.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        // _exit leaves without running the parent's exit handlers or flushing its copied stdio
        // buffers a second time.
        auto fail = [&](int step) {
            int values[2] = {step, errno};
            [[maybe_unused]] ssize_t rc = ::write(report[1], values, sizeof values);
            ::_exit(127);
        };
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        // Ignored signals stay ignored across an exec, so what the test program ignores must be
        // undone here. SIGKILL and SIGSTOP refuse the change, which is why the result is not
        // looked at.
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &fallback, nullptr);
        // Only a session leader without a terminal can take one, so this comes before TIOCSCTTY.
        if (::setsid() < 0) fail(1);
        if (controllingTerminal && ::ioctl(slave, TIOCSCTTY, 0) != 0) fail(2);
        // Extra descriptors are first moved out of the way of the targets.
        std::size_t count = passed_.size();
        // A fixed array, because allocating memory is not allowed between fork and exec; more than
        // 16 descriptors is reported as step 3.
        int moved[16];
        if (count > 16) fail(3);
        for (std::size_t i = 0; i < count; ++i) {
            // Copies are placed at 64 or above. With the pairs 5 to 6 and 6 to 7, copying directly
            // would overwrite 6 before it had been passed on.
            moved[i] = ::fcntl(passed_[i].first, F_DUPFD_CLOEXEC, 64);
            if (moved[i] < 0) fail(3);
        }
        for (int target = 0; target <= 2; ++target)
            if (::dup2(target == STDERR_FILENO && errorFile >= 0 ? errorFile : slave, target) < 0)
                fail(4);
        // Done after the standard three, so a passed descriptor aimed at 0, 1 or 2 replaces the
        // terminal there.
        for (std::size_t i = 0; i < count; ++i)
            if (::dup2(moved[i], passed_[i].second) < 0) fail(5);
        if (::chdir(directory.c_str()) != 0) fail(6);
        // This has to follow the reset to default actions above, which would otherwise undo it.
        fallback.sa_handler = SIG_IGN;
        for (int signal : ignoredAtStart_) ::sigaction(signal, &fallback, nullptr);
        ::sigprocmask(SIG_SETMASK, &startingMask_, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve returns, which it does only on failure.
        fail(7);
    }
    ::close(report[1]);
    int values[2] = {0, 0};
    ssize_t got;
    // Waits for the exec or a failure report. The parent's own write end is closed first, since
    // otherwise end of file would never come.
    do {
        got = ::read(report[0], values, sizeof values);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    pid_ = child;
    // A full pair of integers means the child gave up before the exec. It is reaped here, so the
    // destructor has nothing left to kill.
    if (got == static_cast<ssize_t>(sizeof values)) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        throw std::runtime_error("starting the door failed at step " + std::to_string(values[0]) +
                                 ": " + std::strerror(values[1]));
    }
}

bool DoorProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    // A child's status can be collected only once, so it is stored in end_ for waitExit() to
    // return.
    pid_t rc = ::waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) {
        reaped_ = true;
        end_ = WIFEXITED(status) ? ProcessEnd::exited(WEXITSTATUS(status))
                                 : ProcessEnd::signalled(WTERMSIG(status));
        return false;
    }
    return true;
}

void DoorProcess::signal(int signal) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

void DoorProcess::pump() {
    console_.feed();
    for (PtyTerminal* terminal : attached_) terminal->feed();
}

ProcessEnd DoorProcess::waitExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) throw std::logic_error("the door was never started");
    const auto deadline = Clock::now() + timeout;
    // The child is looked at before the clock, so one that has already ended is reported as such
    // even with a timeout of zero.
    while (running()) {
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            // A default ProcessEnd has the kind kTimedOut.
            end_ = ProcessEnd{};
            break;
        }
        // Drain the terminals (a child blocked on a full pty would never
        // end) and look at the child again soon.
        std::vector<pollfd> ready{{console_.masterDescriptor(), POLLIN, 0}};
        for (PtyTerminal* terminal : attached_)
            ready.push_back({terminal->masterDescriptor(), POLLIN, 0});
        ::poll(ready.data(), ready.size(), 10);
        pump();
    }
    // What the child wrote before it ended is still in the ptys.
    while (console_.feed()) {
    }
    for (PtyTerminal* terminal : attached_)
        while (terminal->feed()) {
        }
    return end_;
}

bool DoorProcess::waitForConsole(const std::function<bool(const PtyTerminal&)>& done,
                                 std::chrono::milliseconds timeout) {
    // With nothing attached the console can sleep until output arrives; otherwise its wait is cut
    // into short turns so the callback can drain the others.
    if (attached_.empty()) return console_.waitFor(done, timeout);
    return console_.waitFor(done, timeout, [this] {
        for (PtyTerminal* terminal : attached_) terminal->feed();
    });
}

bool DoorProcess::waitForConsole(const std::string& text, std::chrono::milliseconds timeout) {
    return waitForConsole([text](const PtyTerminal& t) { return t.contains(text); }, timeout);
}

std::chrono::milliseconds DoorProcess::cpuTime() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::chrono::milliseconds(-1);
    // The command name in parentheses may hold blanks; the fields after it
    // start with the state (field 3); utime and stime are fields 14 and 15.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return std::chrono::milliseconds(-1);
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    long long utime = -1, stime = -1;
    for (int number = 3; number <= 15 && (fields >> field); ++number) {
        if (number == 14) utime = std::stoll(field);
        if (number == 15) stime = std::stoll(field);
    }
    if (utime < 0 || stime < 0) return std::chrono::milliseconds(-1);
    long ticks = ::sysconf(_SC_CLK_TCK);
    // Ticks become milliseconds: 150 user and 50 system ticks at 100 per second give 200 * 1000 /
    // 100 = 2000.
    return std::chrono::milliseconds((utime + stime) * 1000 / (ticks > 0 ? ticks : 100));
}

}  // namespace rattlebone::testing
