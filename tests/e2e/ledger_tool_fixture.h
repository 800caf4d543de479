#pragma once

// What the end-to-end tests of `rattlebone ledger` share: a door's
// directory with a ledger of a few players in it, and the tool run there.

#include <string>
#include <vector>

#include "call_helpers.h"
#include "support/command_run.h"
#include "support/door_process.h"

namespace rattlebone::testing {

// Four players, in this order: JOHN DOE (1234.5), JÄRGEN with the code
// page 437 "ä" (250), ALICE (.5) and BOB (1234.5, tied with JOHN DOE).
std::vector<LedgerEntry> fixturePlayers();
// Their ledger's bytes.
std::string ledgerOf(const std::vector<LedgerEntry>& entries);
// Nine records and a torn tail with one of each fault the check finds.
std::string damagedLedger();
// A configuration whose bulletin lines (6 and 7) name `bulletin` and `score`.
std::string configNaming(const std::string& bulletin, const std::string& score);

// A door's directory holding a ledger.
class LedgerDirectory {
  public:
    explicit LedgerDirectory(const std::string& ledger = ledgerOf(fixturePlayers()));

    const ScratchDirectory& directory() const { return directory_; }
    std::string ledger() const { return directory_.read("crapuser.dat"); }
    // `rattlebone ledger ARGUMENTS...` run in the directory.
    CommandResult run(std::vector<std::string> arguments,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  private:
    ScratchDirectory directory_;
};

}  // namespace rattlebone::testing
