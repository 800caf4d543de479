#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_service.h"
#include "tools/ledger_tool_status.h"

namespace rattlebone {

// `rattlebone ledger web FILE [--ledger PATH] [--config CONFIG]`: the
// sysop's command that writes the standings' web page FILE, and its JSON
// file beside it, from the ledger now, without a play. The ledger is
// crapuser.dat in the current directory unless PATH names another; the
// board's name is line 1 of CONFIG (none without it). The ledger's lock,
// crapuser.lck beside it, is held while the ledger is read, as a play
// holds it, and waited for as long as a node waits.
class LedgerWebCommand {
  public:
    // Runs the words after `ledger`. `message` receives the line for the
    // sysop: what was written, or (for any status but kDone) what is wrong,
    // without the program's name. The statuses are the ledger tool's.
    static LedgerToolStatus run(const std::vector<std::string>& words, FileService& files,
                                Clock& clock, std::string& message);

    static std::string usageLine();
};

}  // namespace rattlebone
