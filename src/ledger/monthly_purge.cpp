/*
 * Compares the month of the ledger's first record with the clock's and, when it is earlier,
 * renames the bulletins and the ledger to names that carry that month. A start by hand skips the
 * comparison, but both ways end in the same steps: find a copy number that is free for all the
 * files, rename them, log the result. No marker is stored to say that a month was started: with
 * the old ledger renamed, the next run finds none, or one begun since, and leaves it alone.
 */
#include "ledger/monthly_purge.h"

#include "call/failure_log.h"
#include "ledger/ledger_files.h"
#include "ledger/player_record.h"
#include "platform/file_guard.h"

namespace rattlebone {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Expects digits only, which monthOf has checked; it passes four at most, so the value cannot
// overflow.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The month must be 1 to 12, as it indexes the table. February has 29 days in 2024 and 2000, but
// 28 in 2026 and 1900.
int daysIn(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "MM-DD-YYYY" as the month "YYYY-MM".
std::string monthText(const std::string& date) {
    return date.substr(6, 4) + "-" + date.substr(0, 2);
}

}  // namespace

std::optional<int> MonthlyPurge::monthOf(std::string_view date) {
    // The length is tested first, so every fixed position used below lies within the text.
    if (date.size() != 10 || date[2] != '-' || date[5] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!isDigit(date[i])) return std::nullopt;
    const int month = number(date.substr(0, 2));
    const int day = number(date.substr(3, 2));
    const int year = number(date.substr(6, 4));
    // The order matters: the month's range is settled before daysIn uses it as an index.
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > daysIn(month, year))
        return std::nullopt;
    // One running number makes December and January neighbours: 12-2026 gives 2026 × 12 + 11 =
    // 24323, and 01-2027 gives 24324.
    return year * 12 + month - 1;
}

std::string MonthlyPurge::datedName(const std::string& path, std::string_view month, int copy) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    // A dot that starts the name (a hidden file) begins no extension.
    std::size_t dot = path.rfind('.');
    // A dot in a directory's name is no extension either: "door.d/scores" becomes
    // "door.d/scores-2026-12", while copy 2 of "bbs/score.txt" becomes "bbs/score-2026-12.2.txt".
    if (dot == std::string::npos || dot <= nameAt) dot = path.size();
    std::string mark = "-" + std::string(month);
    if (copy > 1) mark += "." + std::to_string(copy);
    return path.substr(0, dot) + mark + path.substr(dot);
}

std::optional<std::string> MonthlyPurge::firstDate(const std::string& ledger) {
    // The guard closes the file when this returns, before any rename.
    FileGuard file(files_, whileDoing("open the ledger", ledger, [&] {
                       return files_.openRecordFile(ledger, PlayerRecord::kSize);
                   }));
    PlayerRecord::Bytes bytes{};
    if (whileDoing("read the ledger", ledger,
                   [&] { return files_.readRecords(file.handle(), 1, 1, bytes); }) != 1)
        return std::nullopt;
    return PlayerRecord::decode(bytes).date;
}

// A number is free only when all the paths are free under it: if just the ledger's plain dated
// name is taken, the bulletins go on to copy 2 with it. Looking reserves nothing, so the rename
// must still cope with a name taken in between. The list must not be empty, as its last path names
// the failure.
int MonthlyPurge::freeCopy(const std::vector<std::string>& paths, std::string_view month) {
    for (int copy = 1; copy <= kMostCopies; ++copy) {
        bool free = true;
        for (const std::string& path : paths)
            free = free &&
                   files_.entryKind(datedName(path, month, copy)) == FileService::EntryKind::kNone;
        if (free) return copy;
    }
    whileDoing("keep last month's ledger", paths.back(), [&] {
        raiseFailure(FailureCode::kPathFileAccess,
                     "every dated name for " + std::string(month) + " is taken",
                     datedName(paths.back(), month, 1));
    });
    return 0;
}

void MonthlyPurge::run(const std::string& bulletinFile, const std::string& scoreFile) {
    const std::optional<std::string> ledger = LedgerFiles::find(files_);
    if (!ledger) return;
    const std::optional<std::string> date = firstDate(*ledger);
    if (!date) return;
    const std::optional<int> ledgerMonth = monthOf(*date);
    const std::optional<int> thisMonth = monthOf(clock_.dateText());
    // A clock text that is no valid date also stops the purge, as there is then nothing to compare
    // with.
    if (!ledgerMonth || !thisMonth || *ledgerMonth >= *thisMonth) return;
    // The month comes from record 1, not from the calendar: an October ledger first opened in
    // December is kept under October.
    keep(*ledger, bulletinFile, scoreFile, monthText(*date));
}

MonthlyPurge::Kept MonthlyPurge::startNow(const std::string& ledger,
                                          const std::string& bulletinFile,
                                          const std::string& scoreFile) {
    const std::optional<std::string> date = firstDate(ledger);
    // monthText cuts by position without checking, so a damaged date must not reach it; the
    // clock's date stands in.
    const bool dated = date && monthOf(*date);
    return keep(ledger, bulletinFile, scoreFile, monthText(dated ? *date : clock_.dateText()));
}

MonthlyPurge::Kept MonthlyPurge::keep(const std::string& ledger, const std::string& bulletinFile,
                                      const std::string& scoreFile, const std::string& month) {
    // The bulletins go first and the ledger last: should the door die in
    // between, the next call finds the old ledger and keeps it then.
    // A name that is a symbolic link (a ledger shared by the nodes through
    // links) is kept where the link leads, beside the file itself.
    auto fileOf = [&](const std::string& name) {
        return files_.entryKind(name) == FileService::EntryKind::kOther ? files_.targetPath(name)
                                                                        : name;
    };
    std::vector<std::string> moving;
    for (const std::string& name : {bulletinFile, scoreFile}) {
        const std::string bulletin = name.empty() ? name : fileOf(name);
        // When both settings lead to one file it is listed once, or the second rename would look
        // for a file that has already moved. The comparison uses the names after links are
        // followed, so two links to the same bulletin count as one.
        if (!bulletin.empty() && (moving.empty() || moving.back() != bulletin) &&
            files_.entryKind(bulletin) == FileService::EntryKind::kRegularFile)
            moving.push_back(bulletin);
    }
    const std::string ledgerFile = fileOf(ledger);
    // The ledger must be the last entry: the loop below stops one short of it, and freeCopy names
    // the last path when it fails.
    moving.push_back(ledgerFile);
    int copy = freeCopy(moving, month);
    Kept kept;
    for (std::size_t i = 0; i + 1 < moving.size(); ++i) {
        const std::string dated = datedName(moving[i], month, copy);
        // A name taken since it was looked at leaves the bulletin to be
        // replaced by the next store, as before any month was kept.
        if (whileDoing("keep last month's score bulletin", moving[i],
                       [&] { return files_.renameIfFree(moving[i], dated); }))
            kept.bulletins.emplace_back(moving[i], dated);
    }
    std::string ledgerKept = datedName(ledgerFile, month, copy);
    // The ledger cannot be left behind as a bulletin can, so a name taken meanwhile sends it back
    // for another number. Only its own path is asked about then, because the bulletins may already
    // have moved; they can stay at copy 1 while the ledger takes copy 2. The loop ends with a
    // rename or with a failure raised on the way.
    while (!whileDoing("keep last month's ledger", ledgerFile,
                       [&] { return files_.renameIfFree(ledgerFile, ledgerKept); })) {
        std::vector<std::string> only{ledgerFile};
        copy = freeCopy(only, month);
        ledgerKept = datedName(ledgerFile, month, copy);
    }
    // The link now leads to no file, and no ledger is made through a link
    // when it is opened: the month's empty one is made where it leads.
    if (ledgerFile != ledger)
        whileDoing("write the ledger", ledgerFile, [&] { files_.replaceFile(ledgerFile, ""); });
    kept.ledger = {ledgerFile, ledgerKept};
    note(kept);
    return kept;
}

void MonthlyPurge::note(const Kept& kept) {
    std::string line = programName_ + " NEW MONTH on " + clock_.dateText() + " at " +
                       clock_.timeText() + ": last month's ledger kept as " + kept.ledger.second;
    // There are two bulletins at most, since keep considers just two names; with none, the line
    // ends after the ledger.
    if (kept.bulletins.size() == 1) line += ", the score bulletin as " + kept.bulletins[0].second;
    if (kept.bulletins.size() == 2)
        line += ", the score bulletins as " + kept.bulletins[0].second + " and " +
                kept.bulletins[1].second;
    whileDoing("write the failure log", FailureLog::kFileName,
               [&] { FailureLog::append(files_, line); });
}

}  // namespace rattlebone
