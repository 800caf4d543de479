#include "platform/sysop_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/door_failure.h"
#include "platform/process_tree.h"
#include "platform/shell_start.h"

extern char** environ;

namespace rattlebone {
namespace {

using namespace std::chrono_literals;

// A hang-up is given this long to work before what is left is killed, and
// the door waits no longer than the bound for the killed to go.
constexpr std::chrono::milliseconds kHangUpGrace = 300ms;
constexpr std::chrono::milliseconds kEndBound = 2000ms;
// After the shell exits, a stop it sent a job just before is waited for this
// long to take effect, so that the job is found stopped and hung up.
constexpr std::chrono::milliseconds kSettleBound = 200ms;

// Puts a signal's handling back when the shell is over.
class SignalSetting {
  public:
    SignalSetting(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal_, &action, &saved_);
    }
    ~SignalSetting() { sigaction(signal_, &saved_, nullptr); }
    SignalSetting(const SignalSetting&) = delete;
    SignalSetting& operator=(const SignalSetting&) = delete;

  private:
    int signal_;
    struct sigaction saved_ {};
};

// Makes the door the reaper of its orphaned descendants while it lives, so
// that a job whose shell has gone is still the door's to find and end.
class ReaperRole {
  public:
    ReaperRole() {
        int was = 0;
        if (::prctl(PR_GET_CHILD_SUBREAPER, &was) == 0) was_ = was;
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~ReaperRole() { end(); }
    // From here on orphans go where they went before.
    void end() {
        if (ended_) return;
        ended_ = true;
        ::prctl(PR_SET_CHILD_SUBREAPER, was_);
    }
    ReaperRole(const ReaperRole&) = delete;
    ReaperRole& operator=(const ReaperRole&) = delete;

  private:
    int was_ = 0;
    bool ended_ = false;
};

// The door's environment, NAME=VALUE each.
std::vector<std::string> doorEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// Pointers to `words` and a null after them, as exec takes them.
std::vector<char*> execList(const std::vector<std::string>& words) {
    std::vector<char*> list;
    for (const std::string& word : words) list.push_back(const_cast<char*>(word.c_str()));
    list.push_back(nullptr);
    return list;
}

}  // namespace

std::string SysopShell::program() {
    const char* shell = std::getenv("SHELL");
    return (shell != nullptr && *shell != '\0') ? shell : "/bin/sh";
}

std::string SysopShell::exitWord(const std::string& program) {
    return ShellStart::exitWord(program);
}

std::optional<int> SysopShell::run(const std::string& program, const CallWatch& call) {
    reapLeftovers();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return FailureCode::kDeviceUnavailable;
    // Where the terminal cannot be handed over, the door ignores the keys
    // that signal the terminal's group itself, as system() does.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    const pid_t foreground = terminal ? ::tcgetpgrp(STDIN_FILENO) : -1;
    const bool handOver = foreground >= 0 && foreground == ::getpgrp();
    std::optional<SignalSetting> ignoreInt;
    if (!handOver) ignoreInt.emplace(SIGINT, SIG_IGN);
    SignalSetting ignoreQuit(SIGQUIT, SIG_IGN);
    // EXIT, as the banner says, leaves the shell; the start-up file that
    // makes it so is removed when the shell is over.
    const ShellStart start(program, doorEnvironment());
    std::vector<char*> arguments = execList(start.arguments());
    std::vector<char*> environment = execList(start.environment());
    // The door's children before the shell are not the shell's.
    const std::vector<pid_t> before = ProcessTree::children();
    ReaperRole reaper;
    pid_t shell = ::fork();
    if (shell < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return FailureCode::kDeviceUnavailable;
    }
    if (shell == 0) {
        ::close(report[0]);
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        if (handOver) {
            ::setpgid(0, 0);
            sigaction(SIGTTOU, &action, nullptr);
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
        }
        // The shell gets the signals the door handles or ignores back at
        // their defaults, and none blocked, whatever mask the board started
        // the door with: the sysop's jobs stop, end and hang up as a
        // shell's do.
        action.sa_handler = SIG_DFL;
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGTTOU})
            sigaction(signal, &action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), arguments.data(), environment.data());
        int err = errno;
        [[maybe_unused]] ssize_t rc = ::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    if (handOver) ::setpgid(shell, shell);
    ::close(report[1]);
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    if (waitForShell(shell, call)) {
        // The call is over: the shell, whatever job it runs and whatever
        // it has left go with it, before the call ends.
        ProcessTree::endAll(before, kHangUpGrace, kEndBound);
        reaper.end();
    } else {
        // Jobs orphaned from now on are no longer the door's; those that
        // were by now are found among its children.
        reaper.end();
        adoptLeftovers(before);
    }

    if (handOver) {
        // Back to the door's own group; the door is in the background for
        // this call, which must not stop it.
        SignalSetting ignoreTtou(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(STDIN_FILENO, foreground);
    }
    if (got == static_cast<ssize_t>(sizeof execError)) return failureCodeFromErrno(execError);
    return std::nullopt;
}

bool SysopShell::waitForShell(pid_t shell, const CallWatch& call) {
    // The shell's end, a termination signal and the caller hanging up all
    // wake this wait, which otherwise sleeps. A pidfd makes the end
    // pollable; without one, and on a line whose carrier is only seen by
    // asking the modem, the wait looks again four times a second.
    int ended = static_cast<int>(::syscall(SYS_pidfd_open, shell, 0));
    bool gone = false;
    for (;;) {
        int status = 0;
        pid_t rc = ::waitpid(shell, &status, WNOHANG);
        gone = call.gone();
        if (gone || rc == shell || (rc < 0 && errno != EINTR)) break;
        pollfd fds[3];
        nfds_t count = 0;
        if (ended >= 0) fds[count++] = pollfd{ended, POLLIN, 0};
        if (call.wake >= 0) fds[count++] = pollfd{call.wake, POLLIN, 0};
        // Only a hang-up of the line wakes this wait, not the caller's bytes
        // (which stay in the line for after the shell).
        if (call.line >= 0) fds[count++] = pollfd{call.line, POLLRDHUP, 0};
        int timeout = (ended < 0 || (call.line >= 0 && !call.lineWakes)) ? 250 : -1;
        if (::poll(fds, count, timeout) > 0) call.woken();
    }
    if (ended >= 0) ::close(ended);
    return gone;
}

void SysopShell::adoptLeftovers(const std::vector<pid_t>& spared) {
    const pid_t self = ::getpid();
    const std::vector<ProcessTree::Member> left =
        ProcessTree::settledDescendants(spared, kSettleBound);
    auto isMember = [&left](pid_t pid) {
        return std::any_of(left.begin(), left.end(),
                           [pid](const ProcessTree::Member& m) { return m.pid == pid; });
    };
    std::vector<pid_t> hangUp;  // processes, and groups negated
    for (const ProcessTree::Member& member : left) {
        if (member.parent == self && !ProcessTree::reap(member.pid))
            leftovers_.push_back(member.pid);
        if (member.state != 'T') continue;
        // The whole job where its leader is still there, else the process.
        pid_t target = isMember(member.group) ? -member.group : member.pid;
        if (std::find(hangUp.begin(), hangUp.end(), target) == hangUp.end())
            hangUp.push_back(target);
    }
    for (pid_t target : hangUp) {
        ::kill(target, SIGHUP);
        ::kill(target, SIGCONT);
    }
}

void SysopShell::reapLeftovers() {
    std::erase_if(leftovers_, [](pid_t pid) { return ProcessTree::reap(pid); });
}

}  // namespace rattlebone
