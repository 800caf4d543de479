#pragma once

#include <string>

#include "call/call_context.h"
#include "runtime/key_traps.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class Terminal;
class OutputSupervisor;
class DoorExit;
class CallerKeys;

// Reads one line from whichever side types it, the sysop's keyboard or the
// caller's line, echoing it on both screens, with back-space, a length
// limit, the inactivity limit of remote calls, and type-ahead: a line typed
// with semicolons answers several prompts in turn. The caller's keys come
// decoded (CallerKeys): a cursor or function key is one key, ignored here.
//
// With nothing to do the prompt sleeps until a key or a byte arrives, the
// caller hangs up, a signal comes, or the next thing falls due: the
// inactivity limit, the status bar's next minute, the time limit or its
// warning, a held ESC or half a character settling.
//
// At a prompt that takes text, an empty line is one answer however many
// Enters came with it: the Enters (and the line feeds or NULs after them)
// that follow it among the caller's bytes already taken, arrived in the
// same burst, are dropped. Every such prompt asks again after an empty
// answer, so a flood of Enters costs one prompt per block of it, not one
// per byte; waitForEnter (which takes no text) counts every Enter.
class LineEditor {
  public:
    static constexpr int kLineCap = 255;
    static constexpr double kInactivitySeconds = 5 * 60;

    LineEditor(RuntimeServices& runtime, CallContext& call, KeyTraps& traps, Terminal& terminal,
               OutputSupervisor& supervisor, DoorExit& exit, CallerKeys& callerKeys);

    int maxInputLength = 0;
    // The next line is a secret (a password): its keys are taken but
    // nothing of them is shown on either screen, and no semicolon in it
    // answers a further prompt. Back to false after the line.
    bool concealed = false;
    // The inactivity limit of remote calls and what the caller is told when
    // it passes; the login sets a shorter one for its prompts.
    double inactivitySeconds = kInactivitySeconds;
    std::string inactivityNotice = "No input in 5 minutes! You will now be returned to the BBS.";
    std::string inputLine;
    std::string typeAhead;
    float inputDeadline = 0;

    void readLine();
    void waitForEnter();

  private:
    // The next key, or "" when none is waiting; `fromCaller` tells whether
    // it came from the caller's line.
    std::string nextKey(bool& fromCaller);
    // Takes one key into the line; true for the Enter that ends it.
    bool take(const std::string& key);
    void dropRepeatedEnters();
    // Nothing to do: the checks the time alone brings, then a sleep until
    // the next thing that can happen.
    void waitIdle();
    void splitTypeAhead();

    RuntimeServices& runtime_;
    CallContext& call_;
    KeyTraps& traps_;
    Terminal& terminal_;
    OutputSupervisor& supervisor_;
    DoorExit& exit_;
    CallerKeys& callerKeys_;
};

}  // namespace rattlebone
