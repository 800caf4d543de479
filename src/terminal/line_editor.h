#pragma once

#include <string>

#include "call/call_context.h"
#include "platform/key_traps.h"
#include "platform/runtime_services.h"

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
class LineEditor {
  public:
    static constexpr int kLineCap = 255;
    static constexpr double kInactivitySeconds = 5 * 60;
    // The longest a pass waits with nothing to do, so the carrier test
    // still runs several times a second.
    static constexpr double kMaxIdleWait = 0.25;
    // A local call has no carrier to watch: it sleeps until a key comes.
    static constexpr double kLocalIdleWait = 30.0;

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
