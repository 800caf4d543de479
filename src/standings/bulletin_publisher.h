#pragma once

#include <string>

#include "call/call_context.h"
#include "ledger/store_follow_up.h"
#include "platform/file_service.h"
#include "runtime/runtime_services.h"
#include "standings/standings_page.h"

namespace rattlebone {

// Rewrites the score bulletins and the standings' web page after a play is
// stored, from a fresh reading of the ledger.
//
// The reading and the writing of the new files are done without the
// ledger's lock, so that nodes do not queue behind each other's bulletins;
// only putting the files in place (a sync and a rename each) is done under
// it, and only while the ledger is still the file that was read. Another
// node may have started a new month meanwhile, renaming the ledger and the
// bulletins to last month's names: files made from last month's ledger
// would then stand as the new month's. They are dropped instead, and the
// next store writes the month's own.
//
// The web page is an extra: one that cannot be written is told to the
// sysop (see FailureLog::noteExtraFailed) and the call goes on.
class BulletinPublisher : public StoreFollowUp {
  public:
    // The names are read at each store, so the configuration may be read
    // after this is made; an empty name is a file not kept.
    BulletinPublisher(RuntimeServices& runtime, CallContext& call, const std::string& bulletinFile,
                      const std::string& scoreFile, const StandingsPage::Target& webPage)
        : runtime_(runtime),
          call_(call),
          bulletinFile_(bulletinFile),
          scoreFile_(scoreFile),
          webPage_(webPage) {}

    void afterStore() override;

  private:
    // Whether the ledger's name, looked up again, opens the file `read`.
    // Run under the ledger's lock.
    bool stillTheLedger(const FileService::Identity& read);

    RuntimeServices& runtime_;
    CallContext& call_;
    const std::string& bulletinFile_;
    const std::string& scoreFile_;
    const StandingsPage::Target& webPage_;
};

}  // namespace rattlebone
