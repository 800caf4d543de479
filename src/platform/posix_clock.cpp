/*
 * Reads the wall clock anew for the texts, but counts the call's time from one start point: the
 * constructor pairs the local second of day with a steady_clock reading, and the later methods
 * work from the steady time passed since.
 */
#include "platform/posix_clock.h"

#include <cmath>
#include <cstdio>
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
    // The fraction is kept so that whole seconds turn over in step with the wall clock at the
    // start.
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
    // tm_mon counts from 0 and tm_year from 1900.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_year + 1900);
    return text;
}

double PosixClock::elapsedSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startMonotonic_)
        .count();
}

float PosixClock::secondsOfDay() {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startMonotonic_;
    // A call begun at 23:59:58.5 starts from 86398.5 and three seconds later gives 86401. A float
    // holds whole numbers exactly up to 16777216, about 194 days.
    return static_cast<float>(std::floor(startSecondsOfDay_ + elapsed.count()));
}

}  // namespace rattlebone
