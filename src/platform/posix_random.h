#pragma once

#include <cstdint>

#include "platform/random_source.h"

namespace rattlebone {

// A small, well-mixed generator (xorshift-multiply); the door needs only
// uniform values in [0, 1).
class PosixRandom final : public RandomSource {
  public:
    void seed(float seed) override;
    // 64 bits from getrandom(2); where the kernel cannot give them without
    // waiting, the wall and monotonic clocks' nanoseconds and the process id.
    void seedFromSystem() override;
    float next() override;

  private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace rattlebone
