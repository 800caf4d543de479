#pragma once

#include "call/call_context.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class Terminal;
class StatusBar;
class DoorExit;

// Turns the caller's minutes into an end time and guards it after every
// printed line: one warning in the last three minutes, the end of the call
// when the time is used up.
class TimeKeeper {
  public:
    TimeKeeper(RuntimeServices& runtime, CallContext& call, Terminal& terminal,
               StatusBar& statusBar, DoorExit& exit);

    void start();
    void checkTimeLimit();
    void checkWarning();
    // Seconds from now until checkTimeLimit or checkWarning next has
    // something to do: the first whole second past the end time, or past
    // the start of the warning's last three minutes while the warning is
    // still to come. RuntimeServices::kForever before the start.
    double secondsUntilDue();
    float suspendClock();
    void resumeClock(float secondsLeft);

    bool started() const { return started_; }

  private:
    RuntimeServices& runtime_;
    CallContext& call_;
    Terminal& terminal_;
    StatusBar& statusBar_;
    DoorExit& exit_;
    bool warningArmed_ = false;
    bool started_ = false;
};

}  // namespace rattlebone
