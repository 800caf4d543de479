#include "ledger/ledger_field.h"

#include <cstring>

#include "ledger/player_record.h"
#include "text/cp437.h"
#include "text/text.h"

namespace rattlebone {
namespace {

int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::uint64_t load(const unsigned char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

std::string LedgerField::playerName(std::string_view name) {
    return Text::padRight(Text::upperCase(name.substr(0, PlayerRecord::kNameSize)),
                          PlayerRecord::kNameSize);
}

bool LedgerField::isBlank(std::string_view field) {
    return field.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

bool LedgerField::isCalendarDate(std::string_view date) {
    if (date.size() != PlayerRecord::kDateSize || date[2] != '-' || date[5] != '-') return false;
    const int month = digitsAt(date, 0, 2);
    const int day = digitsAt(date, 3, 2);
    const int year = digitsAt(date, 6, 4);
    if (month < 1 || month > 12 || day < 1 || year < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool LedgerField::hasDateShape(std::string_view date) {
    if (date.size() != PlayerRecord::kDateSize) return false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool dash = i == 2 || i == 5;
        if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
    }
    return true;
}

std::uint64_t LedgerField::nameHash(const unsigned char* name) {
    // Four overlapping words, each taken into a full mix of the ones before
    // (MurmurHash3's finalizer, a bijection): two names collide no more
    // often than two random numbers do.
    auto mixed = [](std::uint64_t value) {
        value ^= value >> 33;
        value *= 0xFF51AFD7ED558CCDull;
        value ^= value >> 33;
        value *= 0xC4CEB9FE1A85EC53ull;
        return value ^ (value >> 33);
    };
    std::uint64_t h = mixed(load(name) + 0x9E3779B97F4A7C15ull);
    h = mixed(h ^ load(name + 8));
    h = mixed(h ^ load(name + 16));
    return mixed(h ^ load(name + PlayerRecord::kNameSize - 8));
}

std::string LedgerField::shown(std::string_view field) {
    std::string text(field);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    for (char& c : text)
        if (c == '\0') c = ' ';
    return Cp437::toUtf8(text);
}

}  // namespace rattlebone
