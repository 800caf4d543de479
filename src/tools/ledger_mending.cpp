/*
 * Checks, repairs and deletes records in passes over the whole ledger. Both changing commands
 * write the surviving records to a replacement file, put it in place as the last step on the file,
 * and only then report and log the change. If a step before that fails, or there is nothing to
 * change, the ledger stays as it was.
 */
#include "tools/ledger_mending.h"

#include <optional>
#include <vector>

#include "ledger/ledger_field.h"
#include "platform/file_guard.h"
#include "text/log_field.h"
#include "tools/ledger_change_log.h"

namespace rattlebone {
namespace {

using Status = LedgerToolStatus;

constexpr std::size_t kRecordSize = PlayerRecord::kSize;

// "MM-DD-YYYY" and "HH:MM:SS" as "YYYYMMDD-HHMMSS".
std::string stamp(const std::string& date, const std::string& time) {
    // "05-14-2026" and "10:00:00" give "20260514-100000": year, month and day come from offsets 6,
    // 0 and 3, so the backups' names sort by time.
    std::string text = date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2) + "-";
    for (char c : time)
        if (c != ':') text += c;
    return text;
}

std::string recordsText(std::uint64_t records) {
    return std::to_string(records) + (records == 1 ? " record" : " records");
}

}  // namespace

LedgerToolStatus LedgerMending::check() {
    LedgerSession& s = session_;
    const LedgerSurvey survey = s.survey();
    s.refuseForeign(survey, "");
    // Each finding is printed as the reader meets it, so the problems come before the line that
    // counts them.
    const std::uint64_t count = whileDoing("read the ledger", s.shownLedger(), [&] {
        return s.reader().check(survey, s.clock.dateText(), [](const LedgerFinding& finding) {
            LedgerSession::say(finding.problem + "\n");
        });
    });
    const std::string counted = s.place.ledgerPath() + ": " + recordsText(survey.extent.records);
    if (count == 0) {
        LedgerSession::say(counted + ", nothing wrong\n");
        return Status::kDone;
    }
    LedgerSession::say(counted + ", " + std::to_string(count) +
                       (count == 1 ? " problem" : " problems") +
                       " ('rattlebone ledger repair' mends them)\n");
    return Status::kDamaged;
}

LedgerToolStatus LedgerMending::repair() {
    LedgerSession& s = session_;
    const LedgerSurvey survey = s.survey();
    s.refuseForeign(survey, "; nothing was changed");
    // The mended file goes into its replacement as the check goes, and is
    // put in place once the file as it was is kept.
    std::uint64_t count = 0;
    // These outlive the lambda because the message and the log line after it need them.
    std::uint64_t kept = 0;
    std::string backup;
    whileDoing("write the ledger", s.shownLedger(), [&] {
        FileGuard replacement(s.files, s.files.openReplacement(s.place.ledgerName));
        count = s.reader().check(
            survey, s.clock.dateText(),
            [](const LedgerFinding& finding) {
                LedgerSession::say(finding.problem + ": " + finding.mend + "\n");
            },
            [&](std::string_view bytes) {
                // Adds the whole records in this piece; the division leaves out a part shorter
                // than a record.
                s.files.write(replacement.handle(), bytes);
                kept += bytes.size() / kRecordSize;
            });
        // Nothing to mend: the replacement is dropped with its handle.
        if (count == 0) return;
        // The file as it was, under a name of its own that no repair reuses.
        const std::string base =
            s.place.ledgerName + ".bak-" + stamp(s.clock.dateText(), s.clock.timeText());
        // The plain name is tried first. While the name is taken the loop goes on to "-2", "-3"
        // and so on, so two repairs within one second keep separate copies.
        backup = base;
        whileDoing("keep a copy of the ledger", s.place.shown(base), [&] {
            for (int copy = 2; !s.files.copyIfFree(s.place.ledgerName, backup); ++copy)
                backup = base + "-" + std::to_string(copy);
        });
        // Must come after the copy: from here on the ledger's name leads to the mended file, and a
        // copy would no longer hold the old one.
        s.files.putInPlace(replacement.handle());
    });
    if (count == 0) {
        LedgerSession::say(s.place.ledgerPath() + ": nothing wrong, nothing to mend\n");
        return Status::kDone;
    }
    LedgerSession::say("kept the ledger as it was in " + s.place.path(backup) + "\n");
    s.logChange("repair problems=" + std::to_string(count) + " " +
                LedgerChangeLog::change("records", std::to_string(survey.extent.records),
                                        std::to_string(kept)) +
                " kept=" + LogField::quoted(backup));
    return Status::kDone;
}

// Streams the ledger without the records of `name`, remembering their numbers and the first one's
// content for the messages and the log.
LedgerToolStatus LedgerMending::remove(const std::string& name) {
    LedgerSession& s = session_;
    s.requireLedger();
    std::vector<std::uint64_t> dropped;
    std::optional<LedgerRow> first;
    std::uint64_t records = 0;
    whileDoing("write the ledger", s.shownLedger(), [&] {
        FileGuard replacement(s.files, s.files.openReplacement(s.place.ledgerName));
        std::string kept;
        const LedgerExtent extent =
            s.reader().readAll([&](std::uint64_t at, std::span<const unsigned char> chunk) {
                // Relies on each chunk holding whole records, since a full record is read at each
                // step; a torn end comes separately in `extent.tail`.
                for (std::size_t i = 0; i * kRecordSize < chunk.size(); ++i) {
                    const unsigned char* bytes = chunk.data() + i * kRecordSize;
                    const char* text = reinterpret_cast<const char*>(bytes);
                    // Compares the field's full width, padding included, so a `name` of another
                    // length matches no record.
                    if (std::string_view(text, PlayerRecord::kNameSize) != name) {
                        kept.append(text, kRecordSize);
                        continue;
                    }
                    // Only the first match is decoded, because the log line gives one record and
                    // its account.
                    if (!first)
                        first = LedgerRow{at + i, PlayerRecord::decode(
                                                      std::span<const unsigned char, kRecordSize>(
                                                          bytes, kRecordSize))};
                    // `at` is the number of the chunk's first record: with `at` 101 and `i` 2 this
                    // is record 103.
                    dropped.push_back(at + i);
                }
                // Writing the survivors chunk by chunk keeps no more than one chunk of them in
                // memory.
                s.files.write(replacement.handle(), kept);
                kept.clear();
            });
        records = extent.records;
        // A torn last record stays as it is.
        s.files.write(replacement.handle(), extent.tail);
        // No record of the name: the replacement is dropped, the ledger
        // left as it was.
        if (first) s.files.putInPlace(replacement.handle());
    });
    // `first` is dereferenced below, so this call must not return.
    if (!first) s.noPlayer(name);
    for (std::uint64_t record : dropped)
        LedgerSession::say("deleted record " + std::to_string(record) + ", " +
                           LedgerField::shown(name) + "\n");
    // With 10 records and two dropped, the line ends "dropped=2 records=10->8".
    s.logChange("delete record=" + std::to_string(first->record) +
                " name=" + LogField::quotedName(name) +
                " account=" + LogField::number(first->player.account) +
                " dropped=" + std::to_string(dropped.size()) + " " +
                LedgerChangeLog::change("records", std::to_string(records),
                                        std::to_string(records - dropped.size())));
    return Status::kDone;
}

}  // namespace rattlebone
