#include "standings/bulletin_publisher.h"

#include <optional>

#include "call/failure_log.h"
#include "ledger/ledger_files.h"
#include "ledger/ledger_lock.h"
#include "ledger/player_record.h"
#include "platform/file_guard.h"
#include "standings/replacement_set.h"
#include "standings/score_bulletin.h"

namespace rattlebone {

// A node rebuilding the files at the same moment reads the same ledger or
// a later one, and whichever puts its files in place last leaves a
// standing no older than this store's.
void BulletinPublisher::afterStore() {
    if (bulletinFile_.empty() && scoreFile_.empty() && webPage_.file.empty()) return;
    FileService& files = runtime_.files();
    ReplacementSet replacements(files);
    FileService::Identity read;
    {
        FileGuard ledger(files, LedgerFiles::open(files));
        read = whileDoing("read the ledger", LedgerFiles::kFileName,
                          [&] { return files.identity(ledger.handle()); });
        ScoreBulletin(files, runtime_.clock())
            .prepare(replacements, ledger.handle(), bulletinFile_, scoreFile_, webPage_);
    }
    // The play is stored and termination signals wait for its bulletins:
    // the wait for the lock serves nothing else, and gives up, with failure
    // 70, where the store's own would.
    LedgerLock lock(
        files, runtime_.clock(),
        {[this](int handle, double seconds) { return runtime_.waitForLock(handle, seconds); }, {}});
    lock.acquireOrFail();
    if (stillTheLedger(read)) replacements.putInPlace();
    for (const std::string& failed : replacements.extrasFailed())
        FailureLog::noteExtraFailed(runtime_, call_, failed + "; the play is stored");
}

bool BulletinPublisher::stillTheLedger(const FileService::Identity& read) {
    FileService& files = runtime_.files();
    const std::optional<std::string> name = LedgerFiles::find(files);
    if (!name) return false;
    return whileDoing("read the ledger", *name, [&] {
        FileGuard ledger(files, files.openRecordFile(*name, PlayerRecord::kSize));
        return files.identity(ledger.handle()) == read;
    });
}

}  // namespace rattlebone
