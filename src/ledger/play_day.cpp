/*
 * Turns a date text into a count of days, so that two dates can be subtracted across months and
 * years, and judges from the difference whether a stored day still counts as today.
 */
#include "ledger/play_day.h"

#include <chrono>

namespace rattlebone {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number written in text[at, at + size), all digits.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t size) {
    // The caller has checked the text's length, so the range lies within it. A blank or a sign is
    // refused like any other character that is no digit.
    int value = 0;
    for (std::size_t i = at; i < at + size; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<PlayDay> PlayDay::parse(std::string_view text) {
    if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
    const std::optional<int> month = digits(text, 0, 2);
    const std::optional<int> day = digits(text, 3, 2);
    const std::optional<int> year = digits(text, 6, 4);
    if (!month || !day || !year) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Without this test, sys_days would carry a surplus day into the next month and take
    // 02-29-2026 for 03-01-2026.
    if (!date.ok()) return std::nullopt;
    return PlayDay(std::chrono::sys_days(date).time_since_epoch().count());
}

bool PlayDay::sameDay(std::string_view stored, std::string_view today) {
    const std::optional<PlayDay> then = parse(stored);
    const std::optional<PlayDay> now = parse(today);
    // A clock that gives no date leaves only the texts to compare.
    if (!now) return stored == today;
    if (!then) return false;
    // With today at 12-31-2026, a stored 01-01-2027 gives 1 and counts as today; 01-02-2027 gives
    // 2 and 12-30-2026 gives -1, and neither does.
    const std::int64_t ahead = then->number() - now->number();
    return ahead == 0 || ahead == 1;
}

}  // namespace rattlebone
