#include "platform/signal_relay.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

}  // namespace

SignalRelay::SignalRelay() {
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
