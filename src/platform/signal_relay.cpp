#include "platform/signal_relay.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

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
// The bytes that give the sysop's terminal its main screen back; written
// at a crash while the length is above zero.
char gScreenReset[128];
volatile std::sig_atomic_t gScreenResetLength = 0;
// The caller's line as found, when the door did not open it; used at a
// crash while gHaveLine is set (set after the fields, cleared before).
int gLineInput = -1;
int gLineOutput = -1;
termios gLineModes{};
bool gLineHasModes = false;
int gLineInputFlags = -1;
int gLineOutputFlags = -1;
volatile std::sig_atomic_t gHaveLine = 0;

void onResize(int) {
    int saved = errno;
    gResized = 1;
    if (gSignalPipe[1] >= 0) {
        char byte = static_cast<char>(SIGWINCH);
        [[maybe_unused]] ssize_t rc = ::write(gSignalPipe[1], &byte, 1);
    }
    errno = saved;
}

// A child of the door has ended (a job the sysop's shell left running):
// the wait that this wakes reaps it, so that none stays a zombie while the
// door sleeps.
void onChildEnded(int) {
    int saved = errno;
    if (gSignalPipe[1] >= 0) {
        char byte = static_cast<char>(SIGCHLD);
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
    // Only what was kept is touched: standard output is the sysop's
    // terminal only while the console draws on it.
    if (const std::sig_atomic_t length = gScreenResetLength; length > 0) {
        [[maybe_unused]] ssize_t rc =
            ::write(STDOUT_FILENO, gScreenReset, static_cast<std::size_t>(length));
    }
    if (gHaveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
    if (gHaveLine) {
        if (gLineHasModes) ::tcsetattr(gLineInput, TCSANOW, &gLineModes);
        if (gLineInputFlags >= 0) ::fcntl(gLineInput, F_SETFL, gLineInputFlags);
        if (gLineOutputFlags >= 0) ::fcntl(gLineOutput, F_SETFL, gLineOutputFlags);
    }
    // The handler was reset on entry (SA_RESETHAND): the signal raised
    // again kills the process with its default action (a core, the status)
    // once this handler returns and unblocks it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

SignalRelay::SignalRelay() {
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
    // Every signal handled here is unblocked too: a board may start the
    // door with signals blocked (a mask passes through fork and exec), and
    // a handler for a blocked signal never runs.
    sigset_t handled;
    sigemptyset(&handled);
    auto install = [&handled](int signal, const struct sigaction& action) {
        sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    };
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A board that starts the door with SIGINT ignored means it (the
        // door is in the background of a script, or Ctrl+C on the board's
        // console is not for the door): it stays ignored. SIGHUP and
        // SIGTERM are always the call's end, taken in order; nohup's
        // ignored SIGHUP included, since a hang-up is the door's to serve.
        struct sigaction found {};
        if (signal == SIGINT && sigaction(signal, nullptr, &found) == 0 &&
            found.sa_handler == SIG_IGN)
            continue;
        install(signal, action);
    }
    // The window's size is taken by the door itself (not inside the curses
    // library's own reads), so a resize wakes a wait like any other event.
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    install(SIGWINCH, resize);
    struct sigaction child {};
    child.sa_handler = onChildEnded;
    sigemptyset(&child.sa_mask);
    child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    install(SIGCHLD, child);
    struct sigaction crash {};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(signal, crash);
    ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    // A caller's line that goes away must show up as a failed write, never
    // as a signal that kills the door.
    std::signal(SIGPIPE, SIG_IGN);
}

int SignalRelay::wakeDescriptor() const {
    return gSignalPipe[0];
}

void SignalRelay::drainWakes() {
    char buffer[64];
    while (gSignalPipe[0] >= 0 && ::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
    }
}

int SignalRelay::pending() const {
    return gPendingSignal;
}

int SignalRelay::take() {
    int signal = gPendingSignal;
    gPendingSignal = 0;
    return signal;
}

void SignalRelay::hangUpUnlessPending() {
    if (gPendingSignal == 0) gPendingSignal = SIGHUP;
}

bool SignalRelay::takeResize() {
    if (!gResized) return false;
    gResized = 0;
    return true;
}

void SignalRelay::keepTerminalModes() {
    if (::tcgetattr(STDIN_FILENO, &gSavedModes) == 0) gHaveSavedModes = 1;
}

void SignalRelay::restoreTerminalModes() {
    if (gHaveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
}

}  // namespace rattlebone

namespace rattlebone {

void SignalRelay::keepScreenReset(const char* bytes, std::size_t length) {
    gScreenResetLength = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    length = std::min(length, sizeof gScreenReset);
    std::memcpy(gScreenReset, bytes, length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gScreenResetLength = static_cast<std::sig_atomic_t>(length);
}

void SignalRelay::forgetScreenReset() {
    gScreenResetLength = 0;
}

void SignalRelay::keepLineModes(int input, int output, const termios* modes, int inputFlags,
                                int outputFlags) {
    gHaveLine = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gLineInput = input;
    gLineOutput = output;
    gLineHasModes = modes != nullptr;
    if (modes != nullptr) gLineModes = *modes;
    gLineInputFlags = inputFlags;
    gLineOutputFlags = outputFlags;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gHaveLine = 1;
}

void SignalRelay::forgetLineModes() {
    gHaveLine = 0;
}

}  // namespace rattlebone
