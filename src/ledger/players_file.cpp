/*
 * Keeps login entries as lines of text and applies the rules for wrong answers and locks to them.
 * A change reads the whole file, picks the first line whose first field is the name, lets the
 * caller's function edit the parsed entry, then writes all the lines back. Lines for other names
 * are carried over as read, damaged or not. Times are held as text and compared as seconds, so a
 * `now` passed in must be on the scale that secondsOf gives.
 */
#include "ledger/players_file.h"

#include <chrono>

#include "ledger/ledger_field.h"
#include "ledger/password_hash.h"
#include "platform/file_guard.h"
#include "text/text.h"

namespace rattlebone {
namespace {

constexpr char kSeparator = '\t';
constexpr std::string_view kNothing = "-";
constexpr std::size_t kFields = 5;

// Empty parts are kept, so "a,,b" gives three and empty text gives one; parse relies on this to
// count fields and to refuse a stray comma.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Gives -1 at the first character that is not a digit. The caller must have checked that the text
// is long enough.
int number(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string orNothing(const std::string& field) {
    return field.empty() ? std::string(kNothing) : field;
}

}  // namespace

std::string PlayersFile::usableName(std::string_view typed) {
    std::string name = LedgerField::playerName(Text::trimPadding(typed));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    bool letterOrDigit = false;
    // Read as unsigned, because a signed char would make the bytes from 0x80 up negative and the
    // control test would refuse them. A tab is refused here too, so a name can't split its own
    // line.
    for (unsigned char c : name) {
        // Printable ASCII, and code page 437's letters and signs above it.
        if (c < 0x20 || c == 0x7F || c == 0xFF) return {};
        letterOrDigit = letterOrDigit || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        c >= 0x80;
    }
    return letterOrDigit ? name : std::string();
}

std::string PlayersFile::stamp(Clock& clock) {
    const std::string date = clock.dateText();
    // The clock's MM-DD-YYYY is turned round: 05-14-2026 becomes 2026-05-14.
    return date.substr(6) + "-" + date.substr(0, 5) + " " + clock.timeText();
}

// Checks length and punctuation first, so the fixed positions read below exist. The wall clock's
// time is counted as if it were UTC, with no zone applied; stampAt reverses it the same way.
std::optional<std::int64_t> PlayersFile::secondsOf(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const std::string date = std::string(text.substr(5, 5)) + "-" + std::string(text.substr(0, 4));
    const int hour = number(text, 11, 2);
    const int minute = number(text, 14, 2);
    const int second = number(text, 17, 2);
    if (!LedgerField::isCalendarDate(date) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    using namespace std::chrono;
    const sys_days day{year{number(text, 0, 4)} / number(text, 5, 2) / number(text, 8, 2)};
    return std::int64_t{day.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 +
           second;
}

std::string PlayersFile::stampAt(std::int64_t seconds) {
    using namespace std::chrono;
    // Rounds down for times before 1970 too, so that the rest is never negative: -1 gives day -1
    // and 86399 seconds, which is 1969-12-31 23:59:59.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t rest = seconds - days * 86400;
    const year_month_day date{sys_days{std::chrono::days{days}}};
    auto two = [](long value) {
        return std::string(1, char('0' + value / 10)) + char('0' + value % 10);
    };
    const int y = static_cast<int>(date.year());
    return two(y / 100) + two(y % 100) + "-" + two(unsigned(date.month())) + "-" +
           two(unsigned(date.day())) + " " + two(rest / 3600) + ":" + two(rest / 60 % 60) + ":" +
           two(rest % 60);
}

std::optional<PlayersFile::Entry> PlayersFile::parse(std::string_view line) {
    const std::vector<std::string_view> fields = split(line, kSeparator);
    if (fields.size() != kFields) return std::nullopt;
    Entry entry;
    entry.name = std::string(fields[0]);
    // A name must already be in its usable form, or a lookup by that form would miss it. This also
    // keeps "-" from being a name, as it has no letter or digit.
    if (entry.name.empty() || usableName(entry.name) != entry.name) return std::nullopt;
    if (fields[1] != kNothing) {
        if (!PasswordHash::looksValid(fields[1])) return std::nullopt;
        entry.hash = std::string(fields[1]);
    }
    if (fields[2] != kNothing) {
        if (!secondsOf(fields[2])) return std::nullopt;
        entry.lastLogin = std::string(fields[2]);
    }
    if (fields[3] != kNothing) {
        for (std::string_view failure : split(fields[3], ',')) {
            // A sixth time makes the line damaged; countFailure clears the list on reaching five,
            // so it never leaves that many.
            if (!secondsOf(failure) || entry.failures.size() == kFailuresToLock)
                return std::nullopt;
            entry.failures.emplace_back(failure);
        }
    }
    if (fields[4] != kNothing) {
        if (fields[4] != kSysopLock && !secondsOf(fields[4])) return std::nullopt;
        entry.lockedUntil = std::string(fields[4]);
    }
    return entry;
}

std::string PlayersFile::format(const Entry& entry) {
    std::string failures;
    for (const std::string& failure : entry.failures)
        failures += (failures.empty() ? "" : ",") + failure;
    return entry.name + kSeparator + orNothing(entry.hash) + kSeparator +
           orNothing(entry.lastLogin) + kSeparator + orNothing(failures) + kSeparator +
           orNothing(entry.lockedUntil);
}

std::string PlayersFile::nameOf(std::string_view line) {
    return std::string(line.substr(0, line.find(kSeparator)));
}

int PlayersFile::recentFailures(const Entry& entry, std::int64_t now) {
    int count = 0;
    for (const std::string& failure : entry.failures) {
        const std::optional<std::int64_t> at = secondsOf(failure);
        // The window's far edge is left out: a failure exactly 900 seconds old no longer counts,
        // and countFailure drops it by the same test.
        if (at && *at > now - kFailureWindow) ++count;
    }
    return count;
}

bool PlayersFile::locked(const Entry& entry, std::int64_t now) {
    if (entry.lockedUntil.empty()) return false;
    if (entry.lockedUntil == kSysopLock) return true;
    const std::optional<std::int64_t> until = secondsOf(entry.lockedUntil);
    // The lock ends at the stated second itself, and a time that can't be read locks nothing.
    return until && now < *until;
}

// Old and unreadable times go before the new one is added, so only answers inside the window add
// up. With four left, a fifth at 10:00:00 empties the list and locks the name until 10:15:00.
bool PlayersFile::countFailure(Entry& entry, std::int64_t now) {
    std::erase_if(entry.failures, [now](const std::string& failure) {
        const std::optional<std::int64_t> at = secondsOf(failure);
        return !at || *at <= now - kFailureWindow;
    });
    entry.failures.push_back(stampAt(now));
    if (static_cast<int>(entry.failures.size()) < kFailuresToLock) return false;
    // Locked; the wrong answers that locked it are done with.
    entry.failures.clear();
    // A sysop's lock has no end, so it must not be replaced by one that runs out.
    if (entry.lockedUntil != kSysopLock) entry.lockedUntil = stampAt(now + kLockSeconds);
    return true;
}

PlayersFile::PlayersFile(FileService& files, Clock& clock, LedgerLock::Waiting waiting,
                         std::string path, std::string lockPath)
    : files_(files),
      clock_(clock),
      waiting_(std::move(waiting)),
      path_(std::move(path)),
      lockPath_(std::move(lockPath)) {}

std::vector<std::string> PlayersFile::lines() {
    std::vector<std::string> lines;
    // A missing file reads as empty, which lets the first update create it.
    if (files_.entryKind(path_) == FileService::EntryKind::kNone) return lines;
    whileDoing("read the players' file", path_, [&] {
        FileGuard file(files_, files_.openTextInput(path_));
        while (!files_.atEnd(file.handle())) {
            std::string line = files_.readLine(file.handle());
            if (!line.empty()) lines.push_back(std::move(line));
        }
    });
    return lines;
}

// Matches on the first field alone, so a damaged line is still found, with no entry. `at` is the
// line's index, or the number of lines when none matches; later duplicates are not looked at.
PlayersFile::Look PlayersFile::lookIn(const std::vector<std::string>& lines,
                                      const std::string& name, std::size_t& at) {
    Look look;
    for (at = 0; at < lines.size(); ++at) {
        if (nameOf(lines[at]) != name) continue;
        look.found = true;
        look.entry = parse(lines[at]);
        break;
    }
    return look;
}

PlayersFile::Look PlayersFile::find(const std::string& name) {
    std::size_t at = 0;
    return lookIn(lines(), name, at);
}

bool PlayersFile::update(const std::string& name, const Change& change) {
    LedgerLock lock(files_, clock_, waiting_, lockPath_);
    // Taken before the file is read, so that no other holder's change can fall between the read
    // and the write and be lost.
    lock.acquireOrFail();
    return updateLocked(name, change);
}

bool PlayersFile::updateLocked(const std::string& name, const Change& change) {
    std::vector<std::string> all = lines();
    std::size_t at = 0;
    Look look = lookIn(all, name, at);
    // The change runs even when nothing was found or the line is damaged, and may supply an entry
    // then. A new entry must carry `name` itself, since the line is written from the entry.
    if (!change(look) || !look.entry) return false;
    const std::string line = format(*look.entry);
    // A damaged line is replaced where it stands, so the name does not gain a second line.
    if (look.found)
        all[at] = line;
    else
        all.push_back(line);
    std::string text;
    for (const std::string& each : all) text += each + "\n";
    whileDoing("write the players' file", path_, [&] {
        FileGuard replacement(files_, files_.openReplacement(path_));
        files_.write(replacement.handle(), text);
        // Comes last, once the whole text is written, so a failed write leaves the old file in
        // use.
        files_.putInPlace(replacement.handle());
    });
    return true;
}

}  // namespace rattlebone
