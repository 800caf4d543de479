// Another node holding the ledger's lock: this node waits for it without
// blocking the call, and gives up after a bounded wait.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "game_rig.h"
#include "ledger/ledger_lock.h"
#include "platform/door_failure.h"

namespace rattlebone::testing {
namespace {

TEST(LedgerLock, WaitsForAnotherNodeToReleaseItServingTheCall) {
    GameRig rig;
    rig.rt.holdLockOn("crapuser.lck", 2.5);
    rig.parts.ledger.checkIn();
    const double took = rig.rt.clock().elapsedSeconds();
    EXPECT_GE(took, 2.5);
    EXPECT_LT(took, 2.5 + 0.01);
    EXPECT_EQ(rig.parts.ledger.record().playsToday, 1);
    // The wait blocks on the lock and wakes four times a second to serve
    // the call: ten waits, not a try every few milliseconds.
    EXPECT_EQ(rig.rt.lockWaits, 10);
    // Released, the lock is free for the next operation at once.
    rig.parts.ledger.store();
    EXPECT_EQ(rig.ledgerBytes().size(), 50u);
}

TEST(LedgerLock, GivesUpAfterTheBoundedWaitNamingTheLockFile) {
    const std::function<void(PlayerLedger&)> steps[] = {
        [](PlayerLedger& ledger) { ledger.purgeIfNewMonth(); },
        [](PlayerLedger& ledger) { ledger.checkIn(); },
        [](PlayerLedger& ledger) { ledger.store(); },
    };
    for (const auto& step : steps) {
        GameRig rig;
        rig.rt.holdLockOn("crapuser.lck", -1);
        try {
            step(rig.parts.ledger);
            ADD_FAILURE() << "the operation went on without the lock";
        } catch (const DoorFailure& failure) {
            EXPECT_EQ(failure.code, FailureCode::kPermissionDenied);
            EXPECT_EQ(failure.path, "crapuser.lck");
        }
        const double took = rig.rt.clock().elapsedSeconds();
        EXPECT_GE(took, LedgerLock::kWaitLimit);
        EXPECT_LT(took, LedgerLock::kWaitLimit + 0.2);
        EXPECT_FALSE(std::filesystem::exists(rig.rt.path("crapuser.dat")));
    }
}

}  // namespace
}  // namespace rattlebone::testing
