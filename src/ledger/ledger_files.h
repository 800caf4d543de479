#pragma once

#include <optional>
#include <string>

#include "platform/file_service.h"

namespace rattlebone {

// The ledger's file in the door's directory, whatever the letter case of
// its name: a ledger carried over from a board that wrote its file names in
// upper case (CRAPUSER.DAT) is the same ledger, and is never shadowed by a
// new empty crapuser.dat beside it.
class LedgerFiles {
  public:
    static constexpr const char* kFileName = "crapuser.dat";
    // The lock every change to the ledger holds, a file beside it (see
    // PlayerLedger).
    static constexpr const char* kLockName = "crapuser.lck";
    // What a sysop does when the ledger cannot be made or written.
    static constexpr const char* kWritableAdvice =
        "the door's directory must be writable by the user the board runs the door as (the "
        "ledger, its lock file, door.ERR and the call log are kept there)";

    // The ledger's name as it is on disk: crapuser.dat itself when it is
    // there, else the first of its other spellings in byte order (upper
    // case before lower); none when there is no ledger.
    static std::optional<std::string> find(FileService& files);
    // The name to open: the ledger found, or crapuser.dat for a new one.
    static std::string name(FileService& files);
    // Opens the ledger (`name`) as a record file, creating it empty when
    // there is none.
    static int open(FileService& files);
};

}  // namespace rattlebone
