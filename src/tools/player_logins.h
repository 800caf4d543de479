#pragma once

#include <functional>
#include <string>

#include "ledger/players_file.h"
#include "tools/ledger_session.h"
#include "tools/ledger_tool_options.h"
#include "tools/ledger_tool_status.h"

namespace rattlebone {

// The sysop's side of the players who log in (`--telnet --login`), the
// players' file beside the ledger: `players` lists them, `reset-pin NAME`
// has the player register a new password at the next login, `lock NAME`
// refuses the name until `unlock NAME`, which also forgets its wrong
// answers. Each change is made under the ledger's lock, as the door makes
// its own, and is a line in the call log.
class PlayerLogins {
  public:
    // Runs a change under the ledger's lock, as the tool's other changes
    // run.
    using UnderLock = std::function<LedgerToolStatus(const std::function<LedgerToolStatus()>&)>;

    PlayerLogins(LedgerSession& session, const LedgerToolOptions& options)
        : session_(session), options_(options) {}

    LedgerToolStatus run(const UnderLock& underLock);

  private:
    LedgerToolStatus list();
    LedgerToolStatus change();
    PlayersFile players();
    std::string shownFile() const;

    LedgerSession& session_;
    const LedgerToolOptions& options_;
};

}  // namespace rattlebone
