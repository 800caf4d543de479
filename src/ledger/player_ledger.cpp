#include "ledger/player_ledger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "ledger/account_rule.h"
#include "ledger/ledger_files.h"
#include "ledger/ledger_lock.h"
#include "ledger/monthly_purge.h"
#include "ledger/play_day.h"
#include "ledger/store_follow_up.h"
#include "platform/file_guard.h"
#include "runtime/key_traps.h"
#include "terminal/output_supervisor.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// Records read at once while the ledger is scanned.
constexpr std::uint64_t kScanChunk = 512;

std::string ledgerName(const std::string& callerName) {
    return Text::padRight(Text::upperCase(callerName.substr(0, PlayerRecord::kNameSize)),
                          PlayerRecord::kNameSize);
}

// The account a play starts from: one that no play can use (below the
// smallest bet, as 0 after a broke play, or damaged) starts again.
double restarted(double account) {
    return AccountRule::usable(account) ? account : PlayerLedger::kStartingAccount;
}

// Counts one play begun on `day` in the record. A record dated a day ahead
// counts as that day's (see PlayDay), and is stored with the day's own
// date, so that the plays it holds are over when the day is.
void countPlay(PlayerRecord& record, const std::string& day) {
    if (!PlayDay::sameDay(record.date, day))
        record.playsToday = 1;
    else if (record.playsToday < std::numeric_limits<std::int16_t>::max())
        ++record.playsToday;
    record.date = day;
}

}  // namespace

// Holds the ledger's lock from construction to destruction; the wait for
// it serves the call (see LedgerLock) and fails the call after 30 s. A
// call that has ended already (a play stored after a hang-up) waits
// without serving it.
class PlayerLedger::Lock {
  public:
    explicit Lock(PlayerLedger& ledger, bool serving = true)
        : lock_(ledger.runtime_.files(), ledger.runtime_.clock(),
                {[&runtime = ledger.runtime_](int handle, double seconds) {
                     return runtime.waitForLock(handle, seconds);
                 },
                 serving ? std::function<void()>([&supervisor = ledger.supervisor_] {
                     supervisor.pollPoint();
                     supervisor.checkCarrier();
                 })
                         : std::function<void()>()}) {
        lock_.acquireOrFail();
    }

  private:
    LedgerLock lock_;
};

PlayerLedger::PlayerLedger(RuntimeServices& runtime, CallContext& call,
                           const std::string& bulletinFile, const std::string& scoreFile,
                           KeyTraps& traps, OutputSupervisor& supervisor, StoreFollowUp& followUp)
    : runtime_(runtime),
      call_(call),
      bulletinFile_(bulletinFile),
      scoreFile_(scoreFile),
      traps_(traps),
      supervisor_(supervisor),
      followUp_(followUp) {}

std::optional<std::uint64_t> PlayerLedger::find(int handle, const std::string& name,
                                                std::uint64_t& count, PlayerRecord& found,
                                                std::uint64_t limit) {
    FileService& files = runtime_.files();
    std::vector<unsigned char> buffer(kScanChunk * PlayerRecord::kSize);
    while (count < limit) {
        const std::uint64_t wanted = std::min<std::uint64_t>(kScanChunk, limit - count);
        // Only whole records come back: a tail cut short by a crash is
        // never taken for a player.
        std::uint64_t got = files.readRecords(handle, count + 1, wanted, buffer);
        for (std::uint64_t i = 0; i < got; ++i) {
            // Only the name field is compared while scanning; the record
            // that matches is the one decoded.
            const unsigned char* bytes = buffer.data() + i * PlayerRecord::kSize;
            if (name.size() != PlayerRecord::kNameSize ||
                std::memcmp(bytes, name.data(), PlayerRecord::kNameSize) != 0)
                continue;
            found = PlayerRecord::decode(
                std::span<const unsigned char, PlayerRecord::kSize>(bytes, PlayerRecord::kSize));
            return count + i + 1;
        }
        count += got;
        if (got < wanted) return std::nullopt;
    }
    return std::nullopt;
}

PlayerLedger::Sighting PlayerLedger::sight(int handle) {
    FileService& files = runtime_.files();
    return {files.identity(handle), files.length(handle) / PlayerRecord::kSize, std::nullopt};
}

std::optional<std::uint64_t> PlayerLedger::locate(int handle, const std::string& name,
                                                  const Sighting& seen, std::uint64_t& count,
                                                  PlayerRecord& found) {
    // Within one file a record never moves and keeps its name (a store
    // writes over the caller's record with the same name, or after the last
    // record), so what was seen in it still holds: the caller's record is
    // where it was seen, or among the records added since. A ledger
    // replaced since (a new month, the sysop's tool) is read whole.
    count = 0;
    if (seen.identity != FileService::Identity{} &&
        runtime_.files().identity(handle) == seen.identity) {
        if (seen.at) {
            PlayerRecord::Bytes bytes{};
            if (runtime_.files().readRecords(handle, *seen.at, 1, bytes) == 1 &&
                std::memcmp(bytes.data(), name.data(), PlayerRecord::kNameSize) == 0) {
                found = PlayerRecord::decode(bytes);
                return seen.at;
            }
        } else {
            count = seen.records;
        }
    }
    return find(handle, name, count, found);
}

void PlayerLedger::purgeIfNewMonth() {
    if (practice_) return;
    Lock lock(*this);
    MonthlyPurge(runtime_.files(), runtime_.clock(), call_.programName)
        .run(bulletinFile_, scoreFile_);
}

bool PlayerLedger::checkIn() {
    call_.callerName = ledgerName(call_.callerName);
    if (practice_) {
        viewForPractice();
        return true;
    }
    // The ledger is closed and its lock released when this returns.
    return admit();
}

void PlayerLedger::viewForPractice() {
    const std::string today = runtime_.clock().dateText();
    FileService& files = runtime_.files();
    std::uint64_t count = 0;
    std::optional<std::uint64_t> number;
    PlayerRecord found;
    // Read as it stands, without the lock (whose file would be made), and
    // never made when it is missing: a write cut in half by another node
    // costs a practice game its starting account at most.
    if (LedgerFiles::find(files)) {
        FileGuard ledger(files, LedgerFiles::open(files));
        number = whileDoing("read the ledger", LedgerFiles::kFileName,
                            [&] { return find(ledger.handle(), call_.callerName, count, found); });
    }
    if (number) {
        record_ = found;
        recordNumber_ = *number;
        if (!PlayDay::sameDay(record_.date, today)) record_.playsToday = 0;
        record_.account = restarted(record_.account);
    } else {
        recordNumber_ = count + 1;
        record_.name = call_.callerName;
        record_.account = kStartingAccount;
        record_.playsToday = 0;
    }
    record_.date = today;
}

bool PlayerLedger::admit() {
    const std::string today = runtime_.clock().dateText();
    const double allowance = NumberText::valueOf(call_.playsPerDay);
    FileService& files = runtime_.files();
    // The ledger is scanned off the lock, as far as it reached when the
    // scan began; under the lock only the record found and the records
    // added since are read (see locate), so that nodes never queue behind
    // a reading of the whole ledger.
    Sighting seen;
    if (LedgerFiles::find(files)) {
        // No ledger is made before the lock is held.
        FileGuard early(files, LedgerFiles::open(files));
        seen = sight(early.handle());
        std::uint64_t scanned = 0;
        PlayerRecord ignored;
        seen.at = whileDoing("read the ledger", LedgerFiles::kFileName, [&] {
            return find(early.handle(), call_.callerName, scanned, ignored, seen.records);
        });
    }
    Lock lock(*this);
    FileGuard ledger(files, LedgerFiles::open(files));
    std::uint64_t count = 0;
    PlayerRecord found;
    auto number = whileDoing("read the ledger", LedgerFiles::kFileName, [&] {
        return locate(ledger.handle(), call_.callerName, seen, count, found);
    });
    // Where the ledger ends now, which file it is, and where the caller's
    // record is: the store looks there and among the records added after.
    Sighting place = sight(ledger.handle());
    place.at = number;
    if (!number) {
        // A new player: the record reaches the file only when it is stored.
        recordNumber_ = count + 1;
        record_.name = call_.callerName;
        record_.account = kStartingAccount;
        record_.date = today;
        record_.playsToday = 1;
    } else {
        // A player turned away keeps the record as the ledger holds it, for
        // the call log.
        record_ = found;
        recordNumber_ = *number;
        if (PlayDay::sameDay(found.date, today) && found.playsToday >= allowance) return false;
        countPlay(record_, today);
        record_.account = restarted(record_.account);
    }
    checkedIn_ = Admission{record_.name, record_.account, today, place};
    return true;
}

PlayerRecord PlayerLedger::withThisPlay(const PlayerRecord& current) const {
    // A record this call did not check in is written as it is.
    if (!checkedIn_ || checkedIn_->name != record_.name) return record_;
    PlayerRecord stored = current;
    countPlay(stored, checkedIn_->day);
    const double base = restarted(current.account);
    // Unchanged since the check-in, the account is this play's own result,
    // written as the caller saw it rather than rounded through the change.
    stored.account = base == checkedIn_->account ? record_.account
                                                 : base + (record_.account - checkedIn_->account);
    return stored;
}

void PlayerLedger::noteProgress(double account) {
    progress_ = account;
}

void PlayerLedger::store() {
    if (practice_) return;
    write(true);
}

bool PlayerLedger::storeBegunPlay() {
    if (practice_ || !progress_ || stored_ || !checkedIn_) return false;
    record_.account = *progress_;
    write(false);
    return true;
}

std::optional<std::uint64_t> PlayerLedger::findForStore(int handle, PlayerRecord& current) {
    // A record this call did not check in is looked for in the whole ledger.
    const Sighting seen =
        checkedIn_ && checkedIn_->name == record_.name ? checkedIn_->place : Sighting{};
    std::uint64_t count = 0;
    std::optional<std::uint64_t> at = locate(handle, record_.name, seen, count, current);
    recordNumber_ = count + 1;
    return at;
}

void PlayerLedger::write(bool serving) {
    FileService& files = runtime_.files();
    // From the write on the store is finished whole, bulletins included: a
    // termination signal waits for the next poll point.
    std::optional<KeyTraps::SignalHold> hold;
    {
        Lock lock(*this, serving);
        FileGuard ledger(files, LedgerFiles::open(files));
        PlayerRecord current;
        std::optional<std::uint64_t> number = whileDoing(
            "read the ledger", LedgerFiles::kFileName, [&] { return findForStore(ledger.handle(), current); });
        if (number) {
            recordNumber_ = *number;
            record_ = withThisPlay(current);
        }
        hold.emplace(traps_);
        PlayerRecord::Bytes bytes = record_.encode();
        whileDoing("write the ledger", LedgerFiles::kFileName,
                   [&] { files.writeRecord(ledger.handle(), recordNumber_, bytes); });
        stored_ = true;
    }
    // Outside the lock: the lock covers one record's read, write and sync,
    // and nodes do not queue behind each other's bulletins.
    followUp_.afterStore();
}

}  // namespace rattlebone
