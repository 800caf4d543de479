#include "platform/posix_random.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace rattlebone {
namespace {

// splitmix64's finaliser: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

std::uint64_t nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

void PosixRandom::seed(float seed) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    state_ = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(bits) * 0xBF58476D1CE4E5B9ull);
    if (state_ == 0) state_ = 1;
}

void PosixRandom::seedFromSystem() {
    std::uint64_t bits = 0;
    ssize_t got;
    do {
        got = ::getrandom(&bits, sizeof bits, GRND_NONBLOCK);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof bits)) {
        // Early in boot, or a kernel without the call: two doors started
        // together still differ in their process ids and their nanoseconds.
        bits = mix(nanoseconds(CLOCK_REALTIME)) ^
               mix(nanoseconds(CLOCK_MONOTONIC) + static_cast<std::uint64_t>(::getpid()));
    }
    state_ = mix(bits);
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
