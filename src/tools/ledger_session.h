#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "ledger/ledger_reader.h"
#include "platform/posix_clock.h"
#include "platform/posix_file_service.h"
#include "tools/ledger_place.h"

namespace rattlebone {

// What the commands of `rattlebone ledger` share: the ledger's place, the
// files beside it and the clock, and the steps every command takes, each
// reading the ledger in fixed chunks. A step that cannot go on ends the
// command with a LedgerToolStop.
struct LedgerSession {
    explicit LedgerSession(LedgerPlace where) : place(std::move(where)), files(place.directory) {}

    // What the command shows, on standard output; a problem or a note, on
    // standard error.
    static void say(const std::string& text);
    static void complain(const std::string& text);


    // The ledger as the sysop is told of it.
    std::string shownLedger() const { return place.shown(place.ledgerName); }
    // Ends the command when there is no ledger to read.
    void requireLedger();
    LedgerReader reader() { return LedgerReader(files, place.ledgerName); }
    // The survey of the file, for a check to follow.
    LedgerSurvey survey(const LedgerReader::ChunkSink& take = {});
    // The views' passes, the survey and the check, each chunk handed to
    // `inSurvey` in the one and `inCheck` in the other: the problems found.
    std::uint64_t weigh(const LedgerReader::ChunkSink& inSurvey,
                        const LedgerReader::ChunkSink& inCheck);
    // Ends a check or a repair of a file that is no ledger (status 65),
    // `outcome` closing the line.
    void refuseForeign(const LedgerSurvey& survey, const std::string& outcome) const;

    // The first records of the names `name` and `other` ("" for none), in
    // one pass.
    struct Found {
        std::optional<LedgerRow> player;
        std::optional<LedgerRow> other;
    };
    Found find(const std::string& name, const std::string& other = {});
    // The first record of the player `name`; ends the command when none.
    LedgerRow player(const std::string& name);
    [[noreturn]] void noPlayer(const std::string& name) const;
    void writeRecord(const LedgerRow& row);

    // A view's word on a ledger with problems.
    static void noteDamage(std::uint64_t problems);
    // A change's line in the call log beside the ledger; a log that cannot
    // be written is a note.
    void logChange(const std::string& what);

    LedgerPlace place;
    PosixFileService files;
    PosixClock clock;
};

}  // namespace rattlebone
