/*
 * Tries the lock once without waiting, then takes turns between serving the call and waiting one
 * short slice, until the lock is held or the limit has passed. The lock file stays open in the
 * guard for the object's whole life, since every try and every wait works on that one handle.
 */
#include "ledger/ledger_lock.h"

#include <algorithm>

namespace rattlebone {

LedgerLock::LedgerLock(FileService& files, Clock& clock, Waiting waiting, const std::string& path)
    : files_(files),
      clock_(clock),
      waiting_(std::move(waiting)),
      path_(path),
      guard_(files, whileDoing("lock the ledger", path,
                               [&] { return files.openRecordFile(path, 1); })) {}

bool LedgerLock::locked(double seconds) {
    return whileDoing("lock the ledger", path_, [&] {
        // Written as a negation so that a NaN, like zero or a negative wait, means a single try.
        if (!(seconds > 0)) return files_.tryLockExclusive(guard_.handle());
        return waiting_.wait ? waiting_.wait(guard_.handle(), seconds)
                             : files_.lockExclusiveWithin(guard_.handle(), seconds);
    });
}

bool LedgerLock::acquire() {
    if (locked(0)) return true;
    const double start = clock_.elapsedSeconds();
    for (;;) {
        if (waiting_.serve) waiting_.serve();
        const double waited = clock_.elapsedSeconds() - start;
        if (waited >= waiting_.limit) return false;
        // The last slice is cut to the time left: with a limit of 30 and 29.9 seconds waited it
        // lasts 0.1 seconds, not 0.25.
        if (locked(std::min(kWaitSlice, waiting_.limit - waited))) return true;
    }
}

void LedgerLock::acquireOrFail() {
    if (acquire()) return;
    whileDoing("lock the ledger", path_, [&] {
        raiseFailure(FailureCode::kPermissionDenied,
                     "another node has held it for " +
                         std::to_string(static_cast<int>(waiting_.limit)) + " seconds",
                     path_);
    });
}

}  // namespace rattlebone
