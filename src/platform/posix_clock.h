#pragma once

#include <chrono>

#include "platform/clock.h"

namespace rattlebone {

// The wall clock for the time and date texts, and a monotonic clock for
// the door's seconds of day: read once at start, the midnight that began
// the call's first day stays the origin for the whole run.
class PosixClock final : public Clock {
  public:
    PosixClock();

    std::string timeText() override;
    std::string dateText() override;
    float secondsOfDay() override;
    double elapsedSeconds() override;

  private:
    double startSecondsOfDay_ = 0;
    std::chrono::steady_clock::time_point startMonotonic_;
};

}  // namespace rattlebone
