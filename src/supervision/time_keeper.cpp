#include "supervision/time_keeper.h"

#include <algorithm>
#include <cmath>

#include "call/door_exit.h"
#include "terminal/status_bar.h"
#include "terminal/terminal.h"
#include "text/number_text.h"

namespace rattlebone {

TimeKeeper::TimeKeeper(RuntimeServices& runtime, CallContext& call, Terminal& terminal,
                       StatusBar& statusBar, DoorExit& exit)
    : runtime_(runtime), call_(call), terminal_(terminal), statusBar_(statusBar), exit_(exit) {}

void TimeKeeper::start() {
    double t = runtime_.clock().secondsOfDay();
    double minutes = NumberText::valueOf(call_.minutesLeft);
    call_.endTime = static_cast<float>(t + (minutes * 60.0 - 60.0));
    warningArmed_ = true;
    started_ = true;
    statusBar_.drawStatusBar();
}

void TimeKeeper::checkTimeLimit() {
    // Before the limit is started there is no end time to hold a line to
    // (only an early failure report prints then).
    if (!started_) return;
    float t = runtime_.clock().secondsOfDay();
    if (t > call_.endTime) {
        // The limit can pass while the caller is part-way through a prompt.
        terminal_.startLine();
        terminal_.statusMessage = "TIME LIMIT EXCEEDED!";
        terminal_.printStatusMessage();
        exit_.exitDoor(ExitStatus::kTimeLimit);
    }
}

void TimeKeeper::checkWarning() {
    if (!started_) return;
    float t = runtime_.clock().secondsOfDay();
    if (!warningArmed_ || !(t > call_.endTime - 180.0f)) return;
    float minutes = std::floor((call_.endTime - t) / 60.0f);
    terminal_.statusMessage =
        "** YOU HAVE" + NumberText::ofSingle(minutes) + " MINUTES REMAINING!! **";
    if (!call_.local) terminal_.send("\x07\r");
    terminal_.printStatusMessage();
    warningArmed_ = false;
}

double TimeKeeper::secondsUntilDue() {
    if (!started_) return RuntimeServices::kForever;
    // Both checks compare a whole second t with a float bound (t > bound):
    // the first second that passes it is floor(bound) + 1.
    double due = std::floor(static_cast<double>(call_.endTime)) + 1.0;
    if (warningArmed_) {
        const float warnFrom = call_.endTime - 180.0f;
        due = std::min(due, std::floor(static_cast<double>(warnFrom)) + 1.0);
    }
    return std::max(due - runtime_.clock().secondsOfDay(), 0.0);
}

float TimeKeeper::suspendClock() {
    return call_.endTime - runtime_.clock().secondsOfDay();
}

void TimeKeeper::resumeClock(float secondsLeft) {
    call_.endTime = runtime_.clock().secondsOfDay() + secondsLeft;
}

}  // namespace rattlebone
