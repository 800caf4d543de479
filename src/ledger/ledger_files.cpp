/*
 * Resolves the ledger's fixed name to the spelling that is on disk and opens that file, so that
 * looking, naming and opening all rest on one search.
 */
#include "ledger/ledger_files.h"

#include <cerrno>

#include "ledger/player_record.h"
#include "platform/file_spellings.h"

namespace rattlebone {

std::optional<std::string> LedgerFiles::find(FileService& files) {
    return FileSpellings::find(files, kFileName);
}

std::string LedgerFiles::name(FileService& files) {
    return find(files).value_or(kFileName);
}

int LedgerFiles::open(FileService& files) {
    const std::string ledger = name(files);
    try {
        return whileDoing("open the ledger", ledger,
                          [&] { return files.openRecordFile(ledger, PlayerRecord::kSize); });
    } catch (DoorFailure& failure) {
        // Only a refused permission or a read-only file system gets the advice. The failure is
        // caught by reference, so the bare throw sends the changed object on.
        if (failure.error == EACCES || failure.error == EROFS)
            failure.advice = kWritableAdvice;
        throw;
    }
}

}  // namespace rattlebone
