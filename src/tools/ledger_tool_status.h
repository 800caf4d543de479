#pragma once

namespace rattlebone {

// What `rattlebone ledger` hands back (the values of sysexits.h where one
// fits, so that scripts and cron can tell the cases apart).
enum class LedgerToolStatus : int {
    kDone = 0,          // done; for check: nothing wrong
    kUsage = 64,        // a bad argument
    kDamaged = 65,      // check found something wrong with the ledger
    kNoLedger = 66,     // no ledger, or no configuration file, where one was named
    kNoPlayer = 67,     // no player of that name
    kNameTaken = 73,    // rename: the new name has a record already
    kFileFailure = 74,  // a file could not be read or written
    kLockHeld = 75,     // the ledger's lock was held for the whole wait
    kBadConfig = 78,    // the configuration is short, or names the ledger as a bulletin
};

}  // namespace rattlebone
