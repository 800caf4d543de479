#pragma once

namespace rattlebone {

// The process's signals, relayed to the door's waits and poll points: a
// termination signal (SIGHUP, SIGTERM, SIGINT) is kept until it is taken, a
// change of the sysop's window size is flagged for the next paint, and each
// of them writes a byte to a pipe that every wait watches, so that a signal
// wakes a wait at once. A crash puts the sysop's terminal back as it was
// found before the process dies of it. What the handlers share is
// process-wide, as signals are; every relay reaches the same state.
class SignalRelay {
  public:
    // Installs the handlers (a second relay installs the same ones again).
    SignalRelay();

    // The read end of the pipe the handlers write to; -1 when there is none.
    int wakeDescriptor() const;
    // Empties that pipe once a wait has seen it readable.
    void drainWakes();

    // The termination signal received and not yet taken, or 0.
    int pending() const;
    // The pending signal, which is then no longer pending.
    int take();
    // Takes the caller's hang-up as a SIGHUP, unless a signal is pending.
    void hangUpUnlessPending();
    // True once after the sysop's window has changed size.
    bool takeResize();

    // Keeps the modes of the terminal on standard input, to be put back at
    // a crash and by restoreTerminalModes().
    void keepTerminalModes();
    void restoreTerminalModes();
};

}  // namespace rattlebone
