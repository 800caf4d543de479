// Another node holding the ledger's lock while the built door waits for it:
// the door still ends at once when the BBS or the caller ends the call, and
// gives up with a failure that names the lock file when the lock is held
// for good.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/remote_door.h"
#include "support/held_lock.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

std::string lockPath(const RemoteDoor& call) {
    return (call.directory().path() / "crapuser.lck").string();
}

// Starts the call with the lock held; true once the door is waiting for it
// (the start-up is done, and the first question never comes).
bool waitingForTheLock(RemoteDoor& call) {
    call.start();
    return !call.lineShows("Do you want ANSI?", 700ms) && call.door.running();
}

struct LockFault {
    const char* name;
    std::function<void(RemoteDoor&)> apply;
    ProcessEnd end;
};

const LockFault kLockFaults[] = {
    {"Sigterm", [](RemoteDoor& call) { call.door.signal(SIGTERM); }, ProcessEnd::exited(143)},
    {"Sighup", [](RemoteDoor& call) { call.door.signal(SIGHUP); }, ProcessEnd::exited(3)},
    {"CallerHangsUp", [](RemoteDoor& call) { call.line.hangUp(); }, ProcessEnd::exited(3)},
};

void PrintTo(const LockFault& fault, std::ostream* out) {
    *out << fault.name;
}

class LedgerLockWait : public ::testing::TestWithParam<LockFault> {};

TEST_P(LedgerLockWait, EndsWithinASecond) {
    const LockFault& fault = GetParam();
    RemoteDoor call;
    HeldLock other(lockPath(call));
    ASSERT_TRUE(waitingForTheLock(call)) << call.console.dump() << call.line.dump();
    fault.apply(call);
    EXPECT_EQ(call.door.waitExit(1s), fault.end) << call.console.dump();
    EXPECT_EQ(call.ledger(), call.ledgerBefore);
    EXPECT_FALSE(call.directory().exists("door.ERR"));
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, LedgerLockWait, ::testing::ValuesIn(kLockFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LedgerLockWait, GivesUpAfterThirtySecondsNamingTheLockFile) {
    RemoteDoor call;
    call.door.captureStandardError();
    HeldLock other(lockPath(call));
    ASSERT_TRUE(waitingForTheLock(call));
    EXPECT_EQ(call.door.waitExit(35s), ProcessEnd::exited(1)) << call.console.dump();
    EXPECT_TRUE(call.console.contains("Permission denied")) << call.console.dump();
    EXPECT_EQ(call.door.standardError(),
              "rattlebone: cannot lock the ledger crapuser.lck: another node has held it for 30 "
              "seconds\n");
    EXPECT_TRUE(call.directory().read("door.ERR").find("ERROR 70 ") != std::string::npos)
        << call.directory().read("door.ERR");
    EXPECT_EQ(call.ledger(), call.ledgerBefore);
}

}  // namespace
}  // namespace rattlebone::testing
