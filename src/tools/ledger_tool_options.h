#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/ledger_listing.h"

namespace rattlebone {

// The command line of `rattlebone ledger SUBCOMMAND ...`.
struct LedgerToolOptions {
    enum class Command {
        kHelp,
        kList,
        kTop,
        kShow,
        kSet,
        kDelete,
        kRename,
        kCheck,
        kRepair,
        kBulletins,
        kNewMonth,
        kWeb,
        kPlayers,
        kResetPin,
        kLock,
        kUnlock,
    };

    Command command = Command::kHelp;
    // The names given, in the ledger's form (code page 437, upper case,
    // 30 characters): one for show, set, delete, reset-pin, lock and
    // unlock, OLD and NEW for rename.
    std::vector<std::string> names;
    std::size_t count = 10;  // top N
    std::string page;        // web FILE
    std::optional<double> account;
    std::optional<int> plays;
    std::optional<std::string> date;
    LedgerListing::Format format = LedgerListing::Format::kTable;
    std::string ledgerPath;  // --ledger, "" for the door's directory
    std::string configPath;  // --config, "" when none
    std::string leagueFile;  // --league, for web: "" when none
    // How long a change waits for the door's lock. --lock-wait SECONDS is
    // there for the tests, which hold the lock; it is left out of --help.
    double lockWait = 30;
    // Why the command line is malformed; "" when it is not.
    std::string error;

    // `arguments` are those after "ledger".
    static LedgerToolOptions parse(const std::vector<std::string>& arguments);
    static std::string helpText();
    static std::string usageHint() { return "see 'rattlebone ledger --help'"; }
};

}  // namespace rattlebone
