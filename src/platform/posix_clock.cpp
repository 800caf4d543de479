#include "platform/posix_clock.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace rattlebone {
namespace {

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

}  // namespace

PosixClock::PosixClock() {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    startMonotonic_ = std::chrono::steady_clock::now();
    std::tm parts{};
    localtime_r(&wall.tv_sec, &parts);
    startSecondsOfDay_ = parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec +
                         static_cast<double>(wall.tv_nsec) / 1e9;
}

std::string PosixClock::timeText() {
    std::tm parts = localNow();
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string PosixClock::dateText() {
    std::tm parts = localNow();
    char text[48];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_year + 1900);
    return text;
}

double PosixClock::elapsedSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startMonotonic_).count();
}

float PosixClock::secondsOfDay() {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startMonotonic_;
    return static_cast<float>(std::floor(startSecondsOfDay_ + elapsed.count()));
}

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
