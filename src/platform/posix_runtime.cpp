#include "platform/posix_runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/door_failure.h"
#include "platform/terminal_type.h"

namespace rattlebone {
namespace {

// Written by the signal handlers, read at poll points.
volatile std::sig_atomic_t gPendingSignal = 0;
int gSignalPipe[2] = {-1, -1};
// The sysop terminal's modes as found, put back if the door crashes.
termios gSavedModes{};
volatile std::sig_atomic_t gHaveSavedModes = 0;
// Set when the sysop's window changes size; the next paint takes the size.
volatile std::sig_atomic_t gResized = 0;

void onResize(int) {
    int saved = errno;
    gResized = 1;
    if (gSignalPipe[1] >= 0) {
        char byte = static_cast<char>(SIGWINCH);
        [[maybe_unused]] ssize_t rc = ::write(gSignalPipe[1], &byte, 1);
    }
    errno = saved;
}

void onTerminationSignal(int signal) {
    int saved = errno;
    if (gPendingSignal == 0 || signal == SIGHUP) gPendingSignal = signal;
    if (gSignalPipe[1] >= 0) {
        char byte = static_cast<char>(signal);
        [[maybe_unused]] ssize_t rc = ::write(gSignalPipe[1], &byte, 1);
    }
    errno = saved;
}

void onCrash(int signal) {
    // Only the sysop's terminal is put back: standard output may be the
    // caller's line instead.
    if (gHaveSavedModes) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
        static const char kShowCursor[] = "\x1b[?25h\x1b[0m\r\n";
        [[maybe_unused]] ssize_t rc = ::write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installSignalHandlers() {
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // The window's size is taken by the door itself (not inside the curses
    // library's own reads), so a resize wakes a wait like any other event.
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, nullptr);
    struct sigaction crash {};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &crash, nullptr);
    // A caller's line that goes away must show up as a failed write, never
    // as a signal that kills the door.
    std::signal(SIGPIPE, SIG_IGN);
}

void drainSignalPipe() {
    char buffer[64];
    while (gSignalPipe[0] >= 0 && ::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

PosixRuntime::PosixRuntime(std::string commandLine, bool headless, SerialDeviceTable devices)
    : commandLine_(std::move(commandLine)), headless_(headless), serial_(std::move(devices)) {
    installSignalHandlers();
}

PosixRuntime::~PosixRuntime() {
    shutdown();
}

bool PosixRuntime::start(std::string& why, bool consoleRequired) {
    if (headless_) return true;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        why = "the local console needs a terminal on standard input and output";
        return false;
    }
    if (!terminalTypeKnown(STDOUT_FILENO)) {
        // A remote call does not need the sysop's screen, and the terminal
        // may well be the caller's (a board that runs the door on the
        // caller's pty passes its own TERM): the call is played headless.
        if (!consoleRequired) {
            headless_ = true;
            return true;
        }
        why = "the terminal type is unknown (check TERM)";
        return false;
    }
    if (::tcgetattr(STDIN_FILENO, &gSavedModes) == 0) gHaveSavedModes = 1;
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

bool PosixRuntime::hasLocalConsole() const {
    return !headless_ && !serial_.openedStandardStreams();
}

void PosixRuntime::shutdown() {
    if (curses_.running()) {
        curses_.paint(model_);
        curses_.stop();
    }
    if (gHaveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
}

void PosixRuntime::present() {
    ensureConsole();
    if (gResized) {
        gResized = 0;
        curses_.resized();
    }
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
    present();
    pollfd fds[4];
    nfds_t count = 0;
    if (gSignalPipe[0] >= 0) fds[count++] = pollfd{gSignalPipe[0], POLLIN, 0};
    const nfds_t keyboard = count;
    if (curses_.running()) fds[count++] = pollfd{curses_.inputDescriptor(), POLLIN, 0};
    if (includeSerial && serial_.isOpen()) {
        // Bytes already buffered, or a hang-up already seen, need no wait.
        if (serial_.readyWithoutWaiting()) return;
        // POLLHUP and POLLERR wake the wait as well, so that a hang-up is
        // seen by the carrier test that follows; the output side is
        // watched for them when it is a descriptor of its own.
        fds[count++] = pollfd{serial_.descriptor(), POLLIN | POLLRDHUP, 0};
        if (serial_.writeDescriptor() != serial_.descriptor())
            fds[count++] = pollfd{serial_.writeDescriptor(), 0, 0};
    }
    if (gPendingSignal != 0) return;
    int timeout = maxSeconds <= 0 ? 0 : static_cast<int>(maxSeconds * 1000.0 + 0.5);
    int rc = ::poll(fds, count, timeout);
    if (rc > 0 && gSignalPipe[0] >= 0 && (fds[0].revents & POLLIN)) drainSignalPipe();
    if (rc > 0 && curses_.running() && fds[keyboard].revents != 0) keyboardReady_ = true;
}

void PosixRuntime::waitForInput(double maxSeconds) {
    wait(maxSeconds, true);
}

void PosixRuntime::pauseStep() {
    wait(0.001, false);
    // A counted pause tests no carrier, and the longest lasts well over a
    // second: a caller who hangs up meanwhile is taken as a hang-up signal,
    // which the poll point after this step turns into the carrier-lost end.
    if (gPendingSignal == 0 && serial_.isOpen() && serial_.lineDropped()) gPendingSignal = SIGHUP;
}

int PosixRuntime::takeSignal() {
    int signal = gPendingSignal;
    gPendingSignal = 0;
    return signal;
}

void PosixRuntime::runShell(Where where) {
    const char* shell = std::getenv("SHELL");
    std::string program = (shell != nullptr && *shell != '\0') ? shell : "/bin/sh";
    SysopShell::CallWatch call;
    call.wake = gSignalPipe[0];
    call.line = serial_.isOpen() ? serial_.descriptor() : -1;
    call.gone = [this] {
        bool gone = gPendingSignal != 0 || (serial_.isOpen() && serial_.lineDropped());
        // The caller hanging up is taken as a hang-up signal, which the
        // carrier-lost path turns into the call's end at the next poll point.
        if (gone && gPendingSignal == 0) gPendingSignal = SIGHUP;
        return gone;
    };
    call.woken = drainSignalPipe;
    curses_.suspend();
    std::optional<int> failure = shell_.run(program, call);
    curses_.resume();
    if (failure) raiseFailure(*failure, where);
}

}  // namespace rattlebone
