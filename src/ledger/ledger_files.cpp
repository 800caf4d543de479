#include "ledger/ledger_files.h"

#include <algorithm>

#include "ledger/player_record.h"

namespace rattlebone {

std::optional<std::string> LedgerFiles::find(FileService& files) {
    // The ledger's own name is looked at first: the directory (which may
    // hold many files of the BBS's) is listed only when it is not there.
    if (files.entryKind(kFileName) == FileService::EntryKind::kRegularFile) return kFileName;
    const std::vector<std::string> spellings = files.spellingsOf(kFileName);
    if (spellings.empty()) {
        // A directory that cannot be listed still opens by name.
        if (files.entryKind(kFileName) != FileService::EntryKind::kNone)
            return kFileName;
        return std::nullopt;
    }
    if (std::find(spellings.begin(), spellings.end(), kFileName) != spellings.end())
        return kFileName;
    return spellings.front();
}

std::string LedgerFiles::name(FileService& files) {
    return find(files).value_or(kFileName);
}

int LedgerFiles::open(FileService& files) {
    const std::string ledger = name(files);
    return whileDoing("open the ledger", ledger,
                      [&] { return files.openRecordFile(ledger, PlayerRecord::kSize); });
}

}  // namespace rattlebone
