#include "platform/posix_random.h"

#include <cstring>

namespace rattlebone {

void PosixRandom::seed(float seed) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    state_ = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(bits) * 0xBF58476D1CE4E5B9ull);
    if (state_ == 0) state_ = 1;
}

float PosixRandom::next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    std::uint64_t mixed = state_ * 0x2545F4914F6CDD1Dull;
    // The top 24 bits give an exact single-precision value below 1.
    return static_cast<float>(mixed >> 40) * (1.0f / 16777216.0f);
}

}  // namespace rattlebone
