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
class LineEditor {
  public:
    static constexpr int kLineCap = 255;
    static constexpr double kInactivitySeconds = 5 * 60;

    LineEditor(RuntimeServices& runtime, CallContext& call, KeyTraps& traps, Terminal& terminal,
               OutputSupervisor& supervisor, DoorExit& exit, CallerKeys& callerKeys);

    int maxInputLength = 0;
    std::string inputLine;
    std::string typeAhead;
    float inputDeadline = 0;

    void readLine();
    void waitForEnter();

  private:
    // The next key, or "" when none is waiting.
    std::string nextKey();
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
