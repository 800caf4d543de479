/*
 * Settles which spelling of the ledger's file name to use, so that a ledger already there under
 * another spelling is found; name() falls back to kFileName when there is none.
 */
#include "game/ledger_files.h"

#include <algorithm>

#include "game/player_ledger.h"

namespace rattlebone {

std::optional<std::string> LedgerFiles::find(FileService& files) {
    const std::vector<std::string> spellings = files.spellingsOf(PlayerLedger::kFileName);
    if (spellings.empty()) {
        // A directory that cannot be listed still opens by name.
        if (files.entryKind(PlayerLedger::kFileName) != FileService::EntryKind::kNone)
            return PlayerLedger::kFileName;
        return std::nullopt;
    }
    // The exact name wins wherever it stands in the list.
    if (std::find(spellings.begin(), spellings.end(), PlayerLedger::kFileName) != spellings.end())
        return PlayerLedger::kFileName;
    return spellings.front();
}

std::string LedgerFiles::name(FileService& files) {
    return find(files).value_or(PlayerLedger::kFileName);
}

}  // namespace rattlebone
