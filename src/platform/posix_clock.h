#pragma once

#include <chrono>

#include "platform/runtime_services.h"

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

// A small, well-mixed generator (xorshift-multiply); the door needs only
// uniform values in [0, 1).
class PosixRandom final : public RandomSource {
  public:
    void seed(float seed) override;
    float next() override;

  private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace rattlebone
