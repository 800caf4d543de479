#pragma once

#include <termios.h>

#include <cstddef>

namespace rattlebone {

// The process's signals, relayed to the door's waits and poll points: a
// termination signal (SIGHUP, SIGTERM, SIGINT) is kept until it is taken, a
// change of the sysop's window size is flagged for the next paint, and each
// of them, and the end of a child (SIGCHLD, to be reaped), writes a byte to
// a pipe that every wait watches, so that a signal wakes a wait at once. A
// crash puts the sysop's terminal back as it was found (its modes, and its
// main screen when the console has drawn on it), and the caller's line too
// when the door did not open it itself, before the process dies of the
// signal as it would have without the handler. What the handlers share is
// process-wide, as signals are; every relay reaches the same state.
//
// The signals it handles are unblocked when it installs their handlers,
// whatever mask the board started the door with: the termination signals,
// SIGWINCH, SIGCHLD and the crash signals. SIGALRM is unblocked only inside
// a lock wait (InterruptTimer). SIGINT ignored at start stays ignored (the
// board means it); SIGHUP and SIGTERM are handled even when ignored at
// start, since nohup's SIGHUP is still a call's hang-up to serve.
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

    // What a crash writes to the sysop's terminal while the console is
    // drawn on it (leave the alternate screen and the keypad mode, reset
    // the attributes, show the cursor): given when the console starts or
    // resumes, forgotten when it stops or hands the terminal to a shell.
    // The bytes are copied (up to 128 of them).
    static void keepScreenReset(const char* bytes, std::size_t length);
    static void forgetScreenReset();
    // The caller's line as found, when it is a descriptor the door did not
    // open (the standard streams or one inherited from the BBS): a crash
    // puts back its line modes (when `modes` is given) and the file status
    // flags of its open file descriptions, which the BBS shares. Flags
    // below zero are left alone.
    static void keepLineModes(int input, int output, const termios* modes, int inputFlags,
                              int outputFlags);
    static void forgetLineModes();
};

}  // namespace rattlebone
