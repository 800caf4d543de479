/*
 * Keeps the league's state as small files below one directory, where numbers and tables are
 * replaced whole and the log grows by a line at a time. What keepNumber and keep write, numberIn
 * and kept read back, and a missing file means 0 or no table. Months are found again by the names
 * of their folders. Apart from lock itself, no method here takes or checks the lock, so a caller
 * whose steps must stand together takes it first.
 */
#include "standings/league_state.h"

#include <algorithm>
#include <charconv>

#include "standings/league_packet.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// Makes one level only, and leaves whatever is already at the path alone.
void makeFolder(FileService& files, const std::string& path, Where where) {
    if (files.entryKind(path) == FileService::EntryKind::kNone) files.makeDirectory(path, where);
}

}  // namespace

LeagueState::~LeagueState() {
    if (lockHandle_ >= 0) files_.close(lockHandle_);
}

bool LeagueState::lock(double seconds, Where where) {
    // A second call on the same object succeeds at once, without waiting on its own lock.
    if (lockHandle_ >= 0) return true;
    prepare(where);
    const std::string path = lockFile();
    const int handle = whileDoing("lock the league's state", path,
                                  [&] { return files_.openRecordFile(path, 1, where); });
    if (!whileDoing("lock the league's state", path,
                    [&] { return files_.lockExclusiveWithin(handle, seconds, where); })) {
        files_.close(handle);
        return false;
    }
    // Stored only once the lock is won. After a timeout the handle is already closed and this
    // stays -1, so the destructor does not close it again.
    lockHandle_ = handle;
    return true;
}

void LeagueState::prepare(Where where) {
    whileDoing("make the league's state directory", config_.state, [&] {
        // The state directory comes first because out/ lies inside it.
        makeFolder(files_, config_.state, where);
        makeFolder(files_, outFolder(), where);
        makeFolder(files_, config_.bad, where);
    });
}

std::string LeagueState::thisMonth() {
    return LeagueTable::monthOf(clock_.dateText());
}

std::string LeagueState::now() {
    const std::string date = clock_.dateText();  // MM-DD-YYYY
    // Turns 04-09-2025 into 2025-04-09. With the largest unit first and every field of fixed
    // width, the digits grow with time, which nextSequence relies on.
    return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) + " " +
           clock_.timeText();
}

std::uint64_t LeagueState::numberIn(const std::string& path, Where where) {
    if (files_.entryKind(path) == FileService::EntryKind::kNone) return 0;
    const int handle = files_.openTextInput(path, where);
    const std::string text = files_.atEnd(handle) ? "" : files_.readLine(handle, where);
    files_.close(handle);
    std::uint64_t number = 0;
    // An empty file, text that does not start with a digit, or a number too large for 64 bits
    // leaves the 0 in place. For nextSequence such a file counts as no earlier packet, and the
    // clock's number takes over.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

void LeagueState::keepNumber(const std::string& path, std::uint64_t number, Where where) {
    whileDoing("keep the league's state", path,
               [&] { files_.replaceFile(path, std::to_string(number) + "\n", where); });
}

std::uint64_t LeagueState::nextSequence(Where where) {
    const std::string path = config_.state + "/sequence";
    std::string stamp;
    for (char c : now())
        if (c >= '0' && c <= '9') stamp += c;
    std::uint64_t clockNumber = 0;
    std::from_chars(stamp.data(), stamp.data() + stamp.size(), clockNumber);
    // At 2025-04-09 13:05:00 the clock gives 20250409130500. A second packet in that same second
    // finds this number kept and takes 20250409130501. If the clock is set back, one past the kept
    // number wins, so the numbers still rise. A failure to keep the number throws before it is
    // handed out.
    const std::uint64_t next = std::max(numberIn(path, where) + 1, clockNumber);
    keepNumber(path, next, where);
    return next;
}

std::string LeagueState::monthFolder(const std::string& month, bool make, Where where) {
    const std::string folder = config_.state + "/" + month;
    if (make) makeFolder(files_, folder, where);
    return folder;
}

std::optional<LeagueTable> LeagueState::kept(const std::string& path, Where where) {
    if (files_.entryKind(path) == FileService::EntryKind::kNone) return std::nullopt;
    std::string text;
    std::uint64_t size = 0;
    // This reason stands when readWhole returns false; fromJson puts its own in its place when it
    // refuses the text.
    std::string why = "it is larger than a league packet may be";
    std::optional<LeagueTable> table;
    if (files_.readWhole(path, LeaguePacket::kMaxBytes, text, size, where))
        table = LeagueTable::fromJson(text, why);
    if (!table) {
        try {
            raiseFailure(FailureCode::kBadFileMode, "it does not read back: " + why,
                         files_.shownPath(path), where);
        } catch (DoorFailure& failure) {
            failure.describe("read the league's state");
            failure.advice = "move the file aside; the next packet for its month puts it back";
            throw;
        }
    }
    return table;
}

// The JSON leaves out `to`, so a table read back by kept has that field at its default.
void LeagueState::keep(const std::string& path, const LeagueTable& table, Where where) {
    whileDoing("keep the league's state", path,
               [&] { files_.replaceFile(path, table.json() + "\n", where); });
}

std::optional<std::string> LeagueState::newestMonth(Where where) {
    if (files_.entryKind(config_.state) == FileService::EntryKind::kNone) return std::nullopt;
    std::vector<std::string> names = files_.namesIn(config_.state, where);
    // Walks from the end and stops at the first hit, which is the newest month only if namesIn
    // gives its names in ascending order; YYYY-MM sorts as text the way it does in time. Other
    // entries, such as out, fail isMonth, and a month's folder without a league.json is passed
    // over.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        if (LeagueTable::isMonth(*name) &&
            files_.entryKind(leagueFile(*name)) != FileService::EntryKind::kNone)
            return *name;
    return std::nullopt;
}

std::optional<LeagueTable> LeagueState::newestLeague(Where where) {
    const auto month = newestMonth(where);
    // A damaged newest league raises the failure from kept; an older month is not used in its
    // stead.
    return month ? kept(leagueFile(*month), where) : std::nullopt;
}

// The file is opened and closed for each line, and the handle is closed on the failing path too
// before the failure goes on.
void LeagueState::log(const std::string& what, Where where) {
    const int handle = whileDoing("write the league's log", config_.log,
                                  [&] { return files_.openAppend(config_.log, where); });
    try {
        files_.write(handle, now() + " " + what + "\n", where);
    } catch (...) {
        files_.close(handle);
        throw;
    }
    files_.close(handle);
}

}  // namespace rattlebone
