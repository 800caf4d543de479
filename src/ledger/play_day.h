#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rattlebone {

// A day of the calendar as the ledger writes it, MM-DD-YYYY, compared as a
// day rather than as text (so that 12-31-2026 comes before 01-01-2027).
class PlayDay {
  public:
    // The day a date names; none for text that is no date of the calendar
    // (a damaged field, 02-30-1992, "  -  -    ").
    static std::optional<PlayDay> parse(std::string_view text);

    // Whether the plays a record counts on `stored` are plays of `today`.
    // A date one day ahead counts as today: nodes whose clocks disagree
    // about midnight (hosts in other time zones, a clock a little fast)
    // must not hand a caller a fresh day's plays by turns, nor may one
    // node's late clock turn a caller away for more than that day. A date
    // further ahead is a clock that was set wrong once and is right again:
    // it is no day to wait for, and the day starts afresh, as it does for
    // an earlier day or a date that is no date.
    static bool sameDay(std::string_view stored, std::string_view today);

    // Days since 1 January 1970.
    std::int64_t number() const { return number_; }

  private:
    explicit PlayDay(std::int64_t number) : number_(number) {}
    std::int64_t number_;
};

}  // namespace rattlebone
