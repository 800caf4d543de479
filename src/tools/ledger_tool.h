#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/ledger_listing.h"
#include "tools/ledger_session.h"
#include "tools/ledger_tool_options.h"
#include "tools/ledger_tool_status.h"
#include "tools/tool_bulletins.h"

namespace rattlebone {

// `rattlebone ledger SUBCOMMAND ...`: the sysop's view of the players'
// ledger and the changes made to it by hand, run from the command line
// with no call, screen or caller's line.
//
// A view reads the file as it stands; a change takes the lock the door's
// nodes take, for as long as the door waits for it (30 s), and writes as
// the door writes: one record with one positioned write and a sync, a
// whole file by atomic replacement, streamed into it. Termination signals
// wait until a change is written whole, and each change appends its line
// to the call log beside the ledger.
//
// Every command reads the ledger in fixed chunks, so that its memory is
// the same whatever the ledger's size: the views and the check make a
// survey of the file first (LedgerReader::survey), then one pass that
// checks, shows and mends as it goes.
class LedgerTool {
  public:
    // `arguments` follow "ledger" on the command line. What the command
    // shows goes to standard output, problems to standard error.
    static int run(const std::vector<std::string>& arguments);

  private:
    explicit LedgerTool(LedgerToolOptions options);

    LedgerToolStatus dispatch();
    LedgerToolStatus list(bool ranked);
    LedgerToolStatus show();
    LedgerToolStatus set();
    LedgerToolStatus rename();
    LedgerToolStatus bulletins();
    LedgerToolStatus newMonth();
    LedgerToolStatus web();

    ToolBulletins outputs() { return {session_, options_.configPath}; }
    // Runs `body` under the ledger's lock; with --config, a change that is
    // made rewrites the bulletins after it.
    LedgerToolStatus change(const std::function<LedgerToolStatus()>& body, bool rewritesBulletins);

    LedgerToolOptions options_;
    LedgerSession session_;
};

}  // namespace rattlebone
