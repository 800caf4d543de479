#pragma once

#include <functional>
#include <string>

#include "ledger/ledger_files.h"
#include "platform/clock.h"
#include "platform/file_guard.h"
#include "platform/file_service.h"

namespace rattlebone {

// The ledger's lock, crapuser.lck beside it, as every node and the sysop's
// tools take it: held from a successful acquire until the object goes.
//
// The wait is bounded and blocked in the kernel, which hands the lock over
// the moment its holder lets go; it wakes every kWaitSlice (or at once for
// a signal) to run `serve`, so that a call goes on being served meanwhile
// (signals, hot keys, the carrier) and a stuck node delays a caller but
// never holds the call beyond its own end.
class LedgerLock {
  public:
    static constexpr double kWaitLimit = 30;
    static constexpr double kWaitSlice = 0.25;

    struct Waiting {
        // Waits for the lock on the open handle for at most the seconds
        // given: true once it is held. Empty: the file service's own wait.
        std::function<bool(int handle, double seconds)> wait;
        // Run between the slices of the wait; empty for nothing.
        std::function<void()> serve;
        double limit = kWaitLimit;
    };

    // Opens the lock file (created empty when missing; raises when it
    // cannot be, or is no regular file).
    LedgerLock(FileService& files, Clock& clock, Waiting waiting,
               const std::string& path = LedgerFiles::kLockName);

    // Takes the lock, waiting while another holds it: false once the limit
    // has passed with the lock still held.
    bool acquire();
    // Takes it or raises failure 70, "another node has held it for 30
    // seconds", naming the lock file.
    void acquireOrFail();

  private:
    bool locked(double seconds);

    FileService& files_;
    Clock& clock_;
    Waiting waiting_;
    std::string path_;
    FileGuard guard_;
};

}  // namespace rattlebone
