#pragma once

#include <string>

#include "ledger/store_follow_up.h"
#include "runtime/runtime_services.h"
#include "standings/standings_page.h"

namespace rattlebone {

// Rewrites the score bulletins and the standings' web page after a play is
// stored, from a fresh reading of the ledger.
class BulletinPublisher : public StoreFollowUp {
  public:
    // The names are read at each store, so the configuration may be read
    // after this is made; an empty name is a file not kept.
    BulletinPublisher(RuntimeServices& runtime, const std::string& bulletinFile,
                      const std::string& scoreFile, const StandingsPage::Target& webPage)
        : runtime_(runtime), bulletinFile_(bulletinFile), scoreFile_(scoreFile), webPage_(webPage) {}

    void afterStore() override;

  private:
    RuntimeServices& runtime_;
    const std::string& bulletinFile_;
    const std::string& scoreFile_;
    const StandingsPage::Target& webPage_;
};

}  // namespace rattlebone
