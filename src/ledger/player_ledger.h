#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "call/call_context.h"
#include "ledger/ledger_files.h"
#include "ledger/player_record.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class KeyTraps;
class OutputSupervisor;
class StoreFollowUp;

// The players' ledger, crapuser.dat (found in any letter case, see
// LedgerFiles): one 50-byte PlayerRecord per player, no header. The file is
// opened, used and closed inside each operation and never held open across
// the game; between check-in and store the caller's record lives only in
// memory.
//
// Several nodes of one BBS may run the door at once against the same file,
// so every operation holds an exclusive lock for its short duration. The
// lock is taken on a lock file beside the ledger rather than on the ledger
// itself, because the monthly purge renames the ledger away: a node waiting
// for a lock on a renamed file would go on to read or write last month's.
class PlayerLedger {
  public:
    static constexpr double kStartingAccount = 250;

    // The score bulletins `bulletinFile` and `scoreFile` name are kept
    // with the ledger at a new month (both read then, so the configuration
    // may be read later); `followUp` runs after every store.
    PlayerLedger(RuntimeServices& runtime, CallContext& call, const std::string& bulletinFile,
                 const std::string& scoreFile, KeyTraps& traps, OutputSupervisor& supervisor,
                 StoreFollowUp& followUp);

    // Makes this call the sysop's practice game: the check-in reads the
    // caller's record without the lock and changes nothing, no caller is
    // turned away for today's plays, and nothing is ever written (no
    // monthly purge, no store, no bulletins or web page). Before any of
    // the operations below.
    void practise() { practice_ = true; }
    bool practice() const { return practice_; }

    // At a new month, keeps last month's ledger and bulletins under dated
    // names and starts the ledger again (see MonthlyPurge).
    void purgeIfNewMonth();

    // Finds or creates the caller's record, counts the play and restarts a
    // broke account (one no play can use: below the smallest bet, or
    // damaged; see AccountRule). False, with the record
    // as the ledger holds it and nothing written, for a caller who has used
    // up today's plays.
    bool checkIn();

    // Writes the play back to the first record that bears the caller's
    // name, looked up again under the lock (where the check-in found it,
    // in one read, unless the ledger changed there), or for a player who
    // has none, after the last whole record. The same player may be playing on
    // another node at once, so the record is not overwritten with the copy
    // the check-in took: this call's play is counted on the record as it
    // now stands, and the change this call made to the account is added to
    // its account. Then, with the lock released, runs the follow-up (the
    // score bulletins, read afresh from the ledger).
    void store();

    // The game's progress, for a call that ends before the play is over:
    // the account as it stands once the first bet is taken, then as each
    // set is decided (before the caller has seen it announced).
    void noteProgress(double account);
    // For a call that ended (a hang-up, the time limit, inactivity, a
    // signal, the sysop) after the play's first bet: stores the play as of
    // the last set decided, without serving the call that is over; false,
    // with nothing written, when no bet was taken or the play is stored.
    bool storeBegunPlay();

    PlayerRecord& record() { return record_; }
    const PlayerRecord& record() const { return record_; }
    // The caller's record number, counted from 1; 0 until the check-in has
    // found or made the caller's record.
    std::uint64_t recordNumber() const { return recordNumber_; }
    // True once the store has written the caller's record.
    bool stored() const { return stored_; }

  private:
    class Lock;

    // What the check-in gave this call: the record's name, the account the
    // play started from, and the day the play counts on.
    // The ledger as it was read: which file, its whole records then, and
    // the caller's record in it, if any.
    struct Sighting {
        FileService::Identity identity;
        std::uint64_t records = 0;
        std::optional<std::uint64_t> at;
    };

    struct Admission {
        std::string name;
        double account = 0;
        std::string day;
        Sighting place;  // the ledger under the check-in's lock
    };

    // The ledger's whole records after record `count`, up to record
    // `limit`, are scanned for the first one named `name`; `count`
    // receives the number of whole records scanned to when none is.
    std::optional<std::uint64_t> find(int handle, const std::string& name, std::uint64_t& count,
                                      PlayerRecord& found,
                                      std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());
    Sighting sight(int handle);
    // The first record named `name`, knowing what `seen` saw of the ledger;
    // `count` as find's.
    std::optional<std::uint64_t> locate(int handle, const std::string& name, const Sighting& seen,
                                        std::uint64_t& count, PlayerRecord& found);
    // Counts the caller's play under the lock; false when none is left.
    bool admit();
    // The practice game's check-in: the caller's record as the ledger holds
    // it (a new player's when there is none), its plays those of today in
    // the ledger, this one not counted.
    void viewForPractice();
    // The record to store over `current`, the caller's record as it stands.
    PlayerRecord withThisPlay(const PlayerRecord& current) const;
    // The caller's record under the lock: where the check-in found it, or
    // among the records added since; the record number to write.
    std::optional<std::uint64_t> findForStore(int handle, PlayerRecord& current);
    // The store; `serving` as the lock's wait (see Lock).
    void write(bool serving);

    RuntimeServices& runtime_;
    CallContext& call_;
    const std::string& bulletinFile_;
    const std::string& scoreFile_;
    KeyTraps& traps_;
    OutputSupervisor& supervisor_;
    StoreFollowUp& followUp_;
    PlayerRecord record_;
    std::uint64_t recordNumber_ = 0;
    bool stored_ = false;
    bool practice_ = false;
    std::optional<Admission> checkedIn_;
    // The account as of the last set the game decided, once a bet is taken.
    std::optional<double> progress_;
};

}  // namespace rattlebone
