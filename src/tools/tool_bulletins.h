#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/path_clash.h"
#include "tools/ledger_session.h"

namespace rattlebone {

// The score bulletins as the ledger tool writes them: their names from the
// configuration (--config) or a LOCAL game's, refused when they would land
// on a file the door keeps, and their rewrite from the ledger.
class ToolBulletins {
  public:
    ToolBulletins(LedgerSession& session, const std::string& configPath)
        : session_(session), configPath_(configPath) {}

    // The bulletins' names: the configuration's lines 6 and 7, or the
    // defaults. Stops with status 64 when one lands on a kept file.
    std::pair<std::string, std::string> names();
    // The files no output may land on: the place's, and with --config the
    // configuration and its drop file.
    std::vector<NamedPath> keptFiles();
    // Rewrites the bulletins from the ledger, and says what it wrote.
    void publish(const std::pair<std::string, std::string>& names);

  private:
    LedgerSession& session_;
    const std::string& configPath_;
};

}  // namespace rattlebone
