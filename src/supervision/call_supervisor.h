#pragma once

#include <algorithm>

#include "call/serial_link.h"
#include "runtime/key_traps.h"
#include "supervision/time_keeper.h"
#include "terminal/output_supervisor.h"
#include "terminal/status_bar.h"

namespace rattlebone {

// The supervision that runs inside every output routine and input loop:
// the hot keys' poll points, the status bar's clock, the carrier and the
// caller's time.
class CallSupervisor final : public OutputSupervisor {
  public:
    CallSupervisor(KeyTraps& traps, StatusBar& statusBar, SerialLink& link, TimeKeeper& timeKeeper)
        : traps_(traps), statusBar_(statusBar), link_(link), timeKeeper_(timeKeeper) {}

    void pollPoint() override { traps_.poll(); }
    void refreshClock() override { statusBar_.refreshClock(); }
    void checkCarrier() override { link_.checkCarrier(); }
    void checkTime() override {
        timeKeeper_.checkTimeLimit();
        timeKeeper_.checkWarning();
    }
    void checkWhileWaiting() override {
        statusBar_.refreshClockKeepingColour();
        checkTime();
    }
    double secondsUntilDue() override {
        return std::min(statusBar_.secondsUntilClockChanges(), timeKeeper_.secondsUntilDue());
    }

  private:
    KeyTraps& traps_;
    StatusBar& statusBar_;
    SerialLink& link_;
    TimeKeeper& timeKeeper_;
};

}  // namespace rattlebone
