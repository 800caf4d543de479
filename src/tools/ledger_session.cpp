/*
 * The steps that the ledger commands share are built here on one place, one file service and one
 * clock. Whatever reads or checks the file first makes sure that a ledger exists, and a step that
 * cannot go on throws a LedgerToolStop carrying the exit status and the sysop's line. Damage found
 * by a view and a failed log line are only notes, so they leave the command's status alone.
 */
#include "tools/ledger_session.h"

#include <cstdio>

#include "ledger/ledger_field.h"
#include "platform/file_guard.h"
#include "tools/ledger_change_log.h"
#include "tools/ledger_tool_stop.h"

namespace rattlebone {
namespace {

constexpr std::size_t kRecordSize = PlayerRecord::kSize;

}  // namespace

// The text goes out as given, with no newline added; the caller ends its own lines.
void LedgerSession::say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
}

// Unlike say, this adds the program's prefix and the newline.
void LedgerSession::complain(const std::string& text) {
    std::fputs(("rattlebone ledger: " + text + "\n").c_str(), stderr);
}

void LedgerSession::requireLedger() {
    if (files.entryKind(place.ledgerName) == FileService::EntryKind::kNone)
        throw LedgerToolStop{LedgerToolStatus::kNoLedger,
                             "no ledger at " + shownLedger() +
                                 " (run this in the door's directory, or give --ledger PATH)"};
}

LedgerSurvey LedgerSession::survey(const LedgerReader::ChunkSink& take) {
    requireLedger();
    return whileDoing("read the ledger", shownLedger(), [&] { return reader().survey(take); });
}

// The check needs the survey's result, so the file is read twice: `inSurvey` sees the chunks of
// the first pass, `inCheck` those of the second.
std::uint64_t LedgerSession::weigh(const LedgerReader::ChunkSink& inSurvey,
                                   const LedgerReader::ChunkSink& inCheck) {
    const LedgerSurvey surveyed = survey(inSurvey);
    return whileDoing("read the ledger", shownLedger(), [&] {
        return reader().check(surveyed, clock.dateText(), {}, {}, inCheck);
    });
}

void LedgerSession::refuseForeign(const LedgerSurvey& survey, const std::string& outcome) const {
    if (survey.isLedger()) return;
    const LedgerExtent& extent = survey.extent;
    std::string why;
    // With no whole record, the tail is all the file has, so its size is the reason given.
    // Otherwise the misshapen records are counted against the written ones, as in "5 of its 8
    // records".
    if (extent.records == 0)
        why = "its " + std::to_string(extent.tail.size()) + " bytes hold no whole record of " +
              std::to_string(kRecordSize);
    else if (survey.written == 1)
        why = "its one record has no date where a ledger's records have one";
    else
        why = std::to_string(survey.misshapen) + " of its " + std::to_string(survey.written) +
              " records have no date where a ledger's records have one";
    throw LedgerToolStop{LedgerToolStatus::kDamaged,
                         place.ledgerPath() + " is not a players' ledger: " + why + outcome};
}

LedgerSession::Found LedgerSession::find(const std::string& name, const std::string& other) {
    requireLedger();
    Found found;
    whileDoing("read the ledger", shownLedger(), [&] {
        reader().readAll([&](std::uint64_t first, std::span<const unsigned char> chunk) {
            LedgerReader::forEachRow(first, chunk, [&](const LedgerRow& row) {
                // The first match is kept, so a later record of the same name does not replace it.
                if (!found.player && row.player.name == name) found.player = row;
                if (!found.other && !other.empty() && row.player.name == other) found.other = row;
            });
        });
    });
    return found;
}

LedgerRow LedgerSession::player(const std::string& name) {
    Found found = find(name);
    // noPlayer does not return, so the optional below holds a row.
    if (!found.player) noPlayer(name);
    return *found.player;
}

void LedgerSession::noPlayer(const std::string& name) const {
    throw LedgerToolStop{LedgerToolStatus::kNoPlayer,
                         "no player " + LedgerField::shown(name) + " in " + shownLedger()};
}

// The whole record is encoded again and written at the row's own number, so `row` must come from a
// read of this ledger.
void LedgerSession::writeRecord(const LedgerRow& row) {
    whileDoing("write the ledger", shownLedger(), [&] {
        FileGuard ledger(files, files.openRecordFile(place.ledgerName, kRecordSize));
        files.writeRecord(ledger.handle(), row.record, row.player.encode());
    });
}

void LedgerSession::noteDamage(std::uint64_t problems) {
    if (problems == 0) return;
    complain("note: the ledger has " + std::to_string(problems) +
             (problems == 1 ? " problem" : " problems") + " ('rattlebone ledger check' lists them)");
}

void LedgerSession::logChange(const std::string& what) {
    LedgerChangeLog log(files, clock, LedgerChangeLog::kFileName);
    const std::string failed = log.append(what);
    // The ledger is already written by now, so a failed log line must not look like a failed
    // change.
    if (!failed.empty()) complain("note: " + failed + " (the change is made)");
}

}  // namespace rattlebone
