#include "standings/bulletin_publisher.h"

#include "ledger/ledger_files.h"
#include "platform/file_guard.h"
#include "standings/score_bulletin.h"

namespace rattlebone {

// The ledger is read afresh after this call's record is on the disk, so the
// bulletins hold it; a node rebuilding them at the same moment reads the
// same ledger or a later one, and whichever replaces the files last leaves
// a standing no older than this store's.
void BulletinPublisher::afterStore() {
    if (bulletinFile_.empty() && scoreFile_.empty() && webPage_.file.empty()) return;
    FileService& files = runtime_.files();
    FileGuard ledger(files, LedgerFiles::open(files));
    ScoreBulletin(files, runtime_.clock())
        .publish(ledger.handle(), bulletinFile_, scoreFile_, webPage_);
}

}  // namespace rattlebone
