#include "game/player_ledger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/ledger_files.h"
#include "game/monthly_purge.h"
#include "game/score_bulletin.h"
#include "platform/file_guard.h"
#include "platform/key_traps.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "terminal/closing_sequence.h"
#include "terminal/output_supervisor.h"
#include "terminal/terminal.h"

namespace rattlebone {
namespace {

// Records read at once while the ledger is scanned.
constexpr std::uint64_t kScanChunk = 512;

int openLedger(FileService& files) {
    const std::string name = LedgerFiles::name(files);
    return whileDoing("open the ledger", name,
                      [&] { return files.openRecordFile(name, PlayerRecord::kSize); });
}

std::string ledgerName(const std::string& callerName) {
    return Text::padRight(Text::upperCase(callerName.substr(0, PlayerRecord::kNameSize)),
                          PlayerRecord::kNameSize);
}

}  // namespace

// Holds the ledger's lock from construction to destruction. While another
// node holds it the call goes on being served: signals, hot keys and the
// carrier are seen between tries, so a stuck node delays this one's
// caller but never holds the call beyond its own end.
class PlayerLedger::Lock {
  public:
    explicit Lock(PlayerLedger& ledger)
        : guard_(ledger.runtime_.files(),
                 whileDoing("lock the ledger", PlayerLedger::kLockName, [&] {
                     return ledger.runtime_.files().openRecordFile(PlayerLedger::kLockName, 1);
                 })) {
        RuntimeServices& runtime = ledger.runtime_;
        auto tryLock = [&] {
            return whileDoing("lock the ledger", PlayerLedger::kLockName,
                              [&] { return runtime.files().tryLockExclusive(guard_.handle()); });
        };
        if (tryLock()) return;
        const double start = runtime.clock().elapsedSeconds();
        double pause = kFirstLockRetry;
        for (;;) {
            ledger.supervisor_.pollPoint();
            ledger.supervisor_.checkCarrier();
            if (runtime.clock().elapsedSeconds() - start >= kLockWaitLimit) {
                whileDoing("lock the ledger", PlayerLedger::kLockName, [] {
                    raiseFailure(FailureCode::kPermissionDenied,
                                 "another node has held it for " +
                                     std::to_string(static_cast<int>(kLockWaitLimit)) + " seconds",
                                 PlayerLedger::kLockName);
                });
            }
            runtime.sleepFor(pause);
            pause = std::min(pause * 2, kLongestLockRetry);
            if (tryLock()) return;
        }
    }

  private:
    FileGuard guard_;
};

PlayerLedger::PlayerLedger(RuntimeServices& runtime, CallContext& call,
                           const std::string& bulletinFile, const std::string& scoreFile,
                           const StandingsPage::Target& webPage, Terminal& terminal,
                           KeyTraps& traps, ClosingSequence& closing, OutputSupervisor& supervisor)
    : runtime_(runtime),
      call_(call),
      bulletinFile_(bulletinFile),
      scoreFile_(scoreFile),
      webPage_(webPage),
      terminal_(terminal),
      traps_(traps),
      closing_(closing),
      supervisor_(supervisor) {}

std::optional<std::uint64_t> PlayerLedger::find(int handle, const std::string& name,
                                                std::uint64_t& count, PlayerRecord& found) {
    FileService& files = runtime_.files();
    std::vector<unsigned char> buffer(kScanChunk * PlayerRecord::kSize);
    count = 0;
    for (;;) {
        // Only whole records come back: a tail cut short by a crash is
        // never taken for a player.
        std::uint64_t got = files.readRecords(handle, count + 1, kScanChunk, buffer);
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
        if (got < kScanChunk) return std::nullopt;
    }
}

void PlayerLedger::purgeIfNewMonth() {
    Lock lock(*this);
    MonthlyPurge(runtime_.files(), runtime_.clock(), call_.programName)
        .run(bulletinFile_, scoreFile_);
}

void PlayerLedger::checkIn() {
    terminal_.brightOn = true;
    call_.callerName = ledgerName(call_.callerName);
    // The ledger is closed and its lock released before the refusal screen.
    if (!admit()) refuse();
}

bool PlayerLedger::admit() {
    const std::string today = runtime_.clock().dateText();
    const double allowance = NumberText::valueOf(call_.playsPerDay);
    FileService& files = runtime_.files();
    Lock lock(*this);
    FileGuard ledger(files, openLedger(files));
    std::uint64_t count = 0;
    PlayerRecord found;
    auto number = whileDoing("read the ledger", kFileName,
                             [&] { return find(ledger.handle(), call_.callerName, count, found); });
    if (!number) {
        // A new player: the record reaches the file only when it is stored.
        recordNumber_ = count + 1;
        record_.name = call_.callerName;
        record_.account = kStartingAccount;
        record_.date = today;
        record_.playsToday = 1;
        return true;
    }
    record_ = found;
    recordNumber_ = *number;
    // A damaged account is no account: it restarts like a broke one.
    if (!std::isfinite(record_.account)) record_.account = 0;
    if (record_.date != today) {
        record_.date = today;
        record_.playsToday = 1;
    } else if (record_.playsToday >= allowance) {
        return false;
    } else if (record_.playsToday < std::numeric_limits<std::int16_t>::max()) {
        ++record_.playsToday;
    }
    if (record_.account == 0) record_.account = kStartingAccount;
    return true;
}

void PlayerLedger::refuse() {
    terminal_.clearScreen();
    terminal_.print("I'm sorry, you have used all of your plays today. Try again tomorrow.", 12);
    terminal_.printLine();
    traps_.busyPause(kRefusalPauseSteps);
    call_.endCause = "no plays left";
    closing_.closeDoor();
}

void PlayerLedger::store() {
    FileService& files = runtime_.files();
    Lock lock(*this);
    FileGuard ledger(files, openLedger(files));
    std::uint64_t count = 0;
    PlayerRecord found;
    auto number = whileDoing("read the ledger", kFileName,
                             [&] { return find(ledger.handle(), record_.name, count, found); });
    recordNumber_ = number ? *number : count + 1;
    // From the write on the store is finished whole, bulletins included: a
    // termination signal waits for the next poll point.
    KeyTraps::SignalHold hold(traps_);
    PlayerRecord::Bytes bytes = record_.encode();
    whileDoing("write the ledger", kFileName,
               [&] { files.writeRecord(ledger.handle(), recordNumber_, bytes); });
    stored_ = true;
    // Under the same lock, so that every node's bulletin shows the ledger
    // as one store left it.
    ScoreBulletin(files, runtime_.clock())
        .publish(ledger.handle(), bulletinFile_, scoreFile_, webPage_);
}

}  // namespace rattlebone
