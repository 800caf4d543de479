#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/door_failure.h"

namespace rattlebone {

// Writes to the caller's line, which is open without blocking: a write waits
// for room while the caller is there, and fails once the line has taken
// nothing for the stall limit (a caller who has stopped reading must not
// hold the door, and its node, for good). That failure is remembered until
// the next line is opened, so that the line's owner can drop what follows.
class LineWriter {
  public:
    // `carrierPresent` is asked while the line has no room: a write to a
    // caller who has gone ends at once, its bytes dropped.
    explicit LineWriter(std::function<bool()> carrierPresent)
        : carrierPresent_(std::move(carrierPresent)) {}

    // The line is open on `descriptor` (a socket is written with send(), so
    // that a peer gone raises no SIGPIPE).
    void lineOpened(int descriptor, bool socket);
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    // A wait for room also wakes when `wake` is readable (the signal
    // relay's pipe); `drain` empties it, and while `abandon` is true a write
    // drops what is left (a termination signal ends the call anyway).
    void watchSignals(int wake, std::function<void()> drain, std::function<bool()> abandon) {
        wake_ = wake;
        drainWake_ = std::move(drain);
        abandon_ = std::move(abandon);
    }
    // A write has failed for want of progress.
    bool stalled() const { return stalled_; }

    // Writes all of `bytes`, waiting for room; false when the line turned
    // out to have hung up. No progress for the stall limit while the carrier
    // is present, or an error other than a hang-up, raises a device I/O
    // failure.
    bool write(std::string_view bytes, Where where = Where::current());
    // As many of `bytes` as the line takes at once (0 when it has no room);
    // nothing when the line has hung up.
    std::optional<std::size_t> writeNow(std::string_view bytes);

  private:
    std::function<bool()> carrierPresent_;
    int descriptor_ = -1;
    bool socket_ = false;
    bool stalled_ = false;
    int wake_ = -1;
    std::function<void()> drainWake_;
    std::function<bool()> abandon_;
    std::chrono::milliseconds stallLimit_{std::chrono::seconds(30)};
};

}  // namespace rattlebone
