#include "runtime/posix_runtime.h"

#include <poll.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "console/terminal_type.h"
#include "platform/door_failure.h"

namespace rattlebone {
namespace {

// TERM as the sysop set it, for a message.
std::string terminalName() {
    const char* name = std::getenv("TERM");
    return name != nullptr ? name : "not set";
}

// Past this a poll has no time limit (its timeout counts milliseconds in an
// int).
constexpr double kLongestTimedWait = 24 * 3600.0;

// The poll timeout in milliseconds for a wait of `seconds`: -1 for none.
int pollTimeout(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= kLongestTimedWait) return -1;
    return static_cast<int>(seconds * 1000.0 + 0.5);
}

// What a descriptor reports, whatever it is watched for, once its far end
// has gone: a hung-up terminal, a closed pty, a descriptor no longer open.
constexpr short kHungUp = POLLHUP | POLLERR | POLLNVAL;

// Whether two descriptors are the same terminal device.
bool sameTerminal(int first, int second) {
    struct stat a {};
    struct stat b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && S_ISCHR(a.st_mode) &&
           S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

}  // namespace

PosixRuntime::PosixRuntime(std::string commandLine, bool headless, SerialDeviceTable devices)
    : commandLine_(std::move(commandLine)), headless_(headless), serial_(std::move(devices)) {
    // A write stalled on a caller who takes nothing gives way to a
    // termination signal at once.
    serial_.watchSignals(
        signals_.wakeDescriptor(), [this] { signals_.drainWakes(); },
        [this] { return signals_.pending() != 0; });
}

PosixRuntime::~PosixRuntime() {
    shutdown();
}

bool PosixRuntime::start(std::string& why) {
    if (headless_) return true;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        why = "the local console needs a terminal on standard input and output";
        return false;
    }
    const TerminalType type = terminalTypeOf(STDOUT_FILENO);
    if (type != TerminalType::kDrivable) {
        why = type == TerminalType::kUnknown
                  ? "the terminal type is unknown (check TERM)"
                  : "the terminal cannot place its cursor (TERM is " + terminalName() +
                        "): the door's screen needs one that can, such as xterm or linux";
        return false;
    }
    signals_.keepTerminalModes();
    errorOnTerminal_ = sameTerminal(STDERR_FILENO, STDOUT_FILENO);
    // The screen is started when it is first painted or read: by then the
    // caller's line is open, and a line on the door's own standard input and
    // output means that this terminal is the caller's, never drawn on.
    consoleWanted_ = true;
    return true;
}

void PosixRuntime::ensureConsole() {
    if (!consoleWanted_ || curses_.running()) return;
    consoleWanted_ = false;
    if (serial_.openedStandardStreams() || !curses_.start()) headless_ = true;
}

long PosixRuntime::processId() {
    return static_cast<long>(::getpid());
}

void PosixRuntime::systemLog(const std::string& line) {
    ::openlog("rattlebone", LOG_PID, LOG_USER);
    ::syslog(LOG_WARNING, "%s", line.c_str());
    ::closelog();
}

bool PosixRuntime::hasLocalConsole() const {
    return !headless_ && !serial_.openedStandardStreams();
}

void PosixRuntime::dropConsole() {
    curses_.abandon();
    terminalGone_ = true;
    headless_ = true;
    consoleWanted_ = false;
    keyboardReady_ = false;
    if (!serial_.openedOwnLine()) signals_.hangUpUnlessPending();
}

bool PosixRuntime::consoleHungUp() const {
    pollfd fds[2] = {{curses_.inputDescriptor(), 0, 0}, {curses_.outputDescriptor(), 0, 0}};
    return ::poll(fds, 2, 0) > 0 && ((fds[0].revents | fds[1].revents) & kHungUp) != 0;
}

void PosixRuntime::shutdown() {
    if (curses_.running()) {
        curses_.paint(model_);
        curses_.stop();
    }
    if (!terminalGone_) signals_.restoreTerminalModes();
}

void PosixRuntime::present() {
    ensureConsole();
    // A terminal that has hung up since the last wait gets no paint.
    if (curses_.running() && consoleHungUp()) dropConsole();
    if (signals_.takeResize()) curses_.resized();
    curses_.paint(model_);
}

std::optional<KeyEvent> PosixRuntime::nextLocalKey() {
    ensureConsole();
    if (headless_) return std::nullopt;
    // The door asks for the sysop's keys in every pass of its input loops,
    // once per byte while a caller pastes: after an empty answer the
    // keyboard is asked again only once a wait has seen it ready, or after
    // a moment, so a flood costs no read of the keyboard per byte.
    const auto now = std::chrono::steady_clock::now();
    if (!keyboardReady_ && now - lastEmptyKeyRead_ < kKeyboardRecheck) return std::nullopt;
    std::optional<KeyEvent> key = curses_.readKey();
    if (!key) {
        keyboardReady_ = false;
        lastEmptyKeyRead_ = now;
    }
    return key;
}

void PosixRuntime::wait(double maxSeconds, bool includeSerial) {
    shell_.reapLeftovers();
    const bool hadConsole = curses_.running();
    present();
    // A terminal found gone as the screen was painted ends the wait, as one
    // that goes during it would: the loop around it looks again.
    if (hadConsole && !curses_.running()) return;
    pollfd fds[5];
    nfds_t count = 0;
    int timeout = pollTimeout(maxSeconds);
    const int wake = signals_.wakeDescriptor();
    if (wake >= 0) fds[count++] = pollfd{wake, POLLIN, 0};
    const nfds_t keyboard = count;
    const bool console = curses_.running();
    if (console) {
        // The sysop's terminal hanging up wakes the wait as well (on either
        // side, should the screen be a terminal of its own): it would
        // report the hang-up at every wait from then on, so it is dropped.
        fds[count++] = pollfd{curses_.inputDescriptor(), POLLIN, 0};
        fds[count++] = pollfd{curses_.outputDescriptor(), 0, 0};
    }
    if (includeSerial && serial_.isOpen()) {
        // Bytes already buffered, or a hang-up already seen, need no wait.
        if (serial_.readyWithoutWaiting()) return;
        // POLLHUP and POLLERR wake the wait as well, so that a hang-up is
        // seen by the carrier test that follows; the output side is
        // watched for them when it is a descriptor of its own.
        fds[count++] = pollfd{serial_.descriptor(), POLLIN | POLLRDHUP, 0};
        if (serial_.writeDescriptor() != serial_.descriptor())
            fds[count++] = pollfd{serial_.writeDescriptor(), 0, 0};
        // A modem line that ignores its carrier tells of a hang-up only
        // when its DCD is read: the carrier test must come round.
        if (!serial_.hangUpWakesWaits() && (timeout < 0 || timeout > kCarrierRecheck.count()))
            timeout = static_cast<int>(kCarrierRecheck.count());
    }
    if (signals_.pending() != 0) return;
    int rc = ::poll(fds, count, timeout);
    if (rc > 0 && wake >= 0 && (fds[0].revents & POLLIN)) signals_.drainWakes();
    if (rc <= 0 || !console) return;
    if (((fds[keyboard].revents | fds[keyboard + 1].revents) & kHungUp) != 0)
        dropConsole();
    else if (fds[keyboard].revents != 0)
        keyboardReady_ = true;
}

void PosixRuntime::waitForInput(double maxSeconds) {
    wait(maxSeconds, true);
}

void PosixRuntime::sleepFor(double seconds) {
    wait(seconds, false);
}

int PosixRuntime::pauseFor(int steps) {
    using Clock = std::chrono::steady_clock;
    constexpr double kStepSeconds = 0.001;
    // A counted pause tests no carrier, and the longest lasts well over a
    // second: the line is looked at between waits of at most a quarter of a
    // second, and a caller who hangs up meanwhile is taken as a hang-up
    // signal, which the poll point after this step turns into the
    // carrier-lost end.
    constexpr double kLongestWait = 0.25;
    const auto start = Clock::now();
    wait(std::min(std::max(steps, 1) * kStepSeconds, kLongestWait), false);
    if (signals_.pending() == 0 && serial_.isOpen() && serial_.lineDropped())
        signals_.hangUpUnlessPending();
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    return std::clamp(static_cast<int>(waited / kStepSeconds), 1, std::max(steps, 1));
}

bool PosixRuntime::waitForLock(int handle, double maxSeconds) {
    return files_.lockExclusiveWithin(handle, maxSeconds);
}

int PosixRuntime::takeSignal() {
    return signals_.take();
}

void PosixRuntime::runShell(Where where) {
    const std::string program = SysopShell::program();
    SysopShell::CallWatch call;
    call.wake = signals_.wakeDescriptor();
    call.line = serial_.isOpen() ? serial_.descriptor() : -1;
    call.lineWakes = serial_.hangUpWakesWaits();
    call.gone = [this] {
        bool gone = signals_.pending() != 0 || (serial_.isOpen() && serial_.lineDropped());
        // The caller hanging up is taken as a hang-up signal, which the
        // carrier-lost path turns into the call's end at the next poll point.
        if (gone) signals_.hangUpUnlessPending();
        return gone;
    };
    call.woken = [this] { signals_.drainWakes(); };
    curses_.suspend();
    std::optional<int> failure = shell_.run(program, call);
    // A terminal that went while the shell had it (the shell has read its
    // end) is not taken back.
    if (curses_.running() && consoleHungUp())
        dropConsole();
    else
        curses_.resume();
    if (failure) raiseFailure(*failure, where);
}

}  // namespace rattlebone
