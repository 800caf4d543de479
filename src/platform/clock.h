#pragma once

#include <string>

namespace rattlebone {

// The time of day for texts, and the call's own time for its limits and waits.
class Clock {
  public:
    virtual ~Clock() = default;
    // "HH:MM:SS", 24-hour, wall clock.
    virtual std::string timeText() = 0;
    // "MM-DD-YYYY", wall clock.
    virtual std::string dateText() = 0;
    // Whole seconds since the midnight that began the call's first day,
    // advanced by a monotonic clock: it keeps counting past 86399 and never
    // jumps with a clock step or a daylight-saving change.
    virtual float secondsOfDay() = 0;
    // Seconds since the call began on the same monotonic clock, with
    // sub-second resolution: for waits shorter than a second.
    virtual double elapsedSeconds() = 0;
};

}  // namespace rattlebone
