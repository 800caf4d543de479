/*
 * Prepares and judges the name and date fields of ledger records, and makes them readable for
 * messages. The functions keep no state and work on the raw bytes. Blanks and zero bytes both
 * count as padding in isBlank and shown, but nameHash takes a name's bytes as they are, so names
 * that differ only in padding or case are different names to it.
 */
#include "ledger/ledger_field.h"

#include <cstring>

#include "ledger/player_record.h"
#include "text/cp437.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// Gives -1 for anything but digits, which the lower limits in isCalendarDate then reject. The
// caller must make sure that the range lies inside the text.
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
    // Copied because a name need not lie at an aligned address. The value follows the machine's
    // byte order, so hashes from machines of different byte order do not compare.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

std::string LedgerField::playerName(std::string_view name) {
    return Text::padRight(Text::upperCase(name.substr(0, PlayerRecord::kNameSize)),
                          PlayerRecord::kNameSize);
}

bool LedgerField::isBlank(std::string_view field) {
    for (char c : field)
        if (c != ' ' && c != '\0') return false;
    return true;
}

bool LedgerField::isCalendarDate(std::string_view date) {
    if (date.size() != PlayerRecord::kDateSize || date[2] != '-' || date[5] != '-') return false;
    const int month = digitsAt(date, 0, 2);
    const int day = digitsAt(date, 3, 2);
    const int year = digitsAt(date, 6, 4);
    // The month must be checked before it picks an entry of kDays.
    if (month < 1 || month > 12 || day < 1 || year < 1) return false;
    // By this rule 02-29-2000 is a date and 02-29-1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Looks at the form alone: 99-99-9999 passes here but not in isCalendarDate.
bool LedgerField::hasDateShape(std::string_view date) {
    if (date.size() != PlayerRecord::kDateSize) return false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool dash = i == 2 || i == 5;
        if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return false;
    }
    return true;
}

std::uint64_t LedgerField::nameHash(const unsigned char* name) {
    // Four overlapping words, each multiplied by an odd number of its own,
    // summed and mixed in full (MurmurHash3's finalizer): names that
    // differ in a few digits, as a board's often do, spread like random
    // numbers.
    std::uint64_t h = load(name) * 0x9E3779B97F4A7C15ull + load(name + 8) * 0xC2B2AE3D27D4EB4Full +
                      load(name + 16) * 0x165667B19E3779F9ull +
                      load(name + PlayerRecord::kNameSize - 8) * 0xD6E8FEB86659FD93ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    // The mixing has to reach the low bits too, since LedgerCheck picks its slots by them.
    return h ^ (h >> 33);
}

std::string LedgerField::shown(std::string_view field) {
    std::size_t end = field.size();
    while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
    std::string text(field.substr(0, end));
    bool plain = true;  // printable ASCII only, which is UTF-8 as it is
    for (char& c : text) {
        // Inner zero bytes turn into blanks before the test, so they alone do not call for a
        // conversion.
        if (c == '\0') c = ' ';
        plain = plain && c >= 0x20 && c < 0x7F;
    }
    return plain ? text : Cp437::toUtf8(text);
}

}  // namespace rattlebone
