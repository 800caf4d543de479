// `rattlebone ledger` and the door's lock on the ledger, crapuser.lck:
// every change waits for a play in progress on another node to let go,
// and gives up with status 75, changing nothing, when the lock is held
// for the whole wait. Views never wait.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ledger_tool_fixture.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// The lock a node of the door holds while it stores a play (a whole-file
// open-file-description write lock), held until release() or the end.
class HeldLock {
  public:
    explicit HeldLock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &lock) != 0)
            throw std::runtime_error("cannot lock " + path.string());
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

struct WaitCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << c.name;
}

const WaitCase kChanges[] = {
    {"Set", {"set", "bob", "--plays", "0"}},
    {"Delete", {"delete", "bob"}},
    {"Rename", {"rename", "bob", "robert"}},
    {"Repair", {"repair"}},
    {"Bulletins", {"bulletins"}},
    {"NewMonth", {"new-month"}},
};

class LedgerLock : public ::testing::TestWithParam<WaitCase> {};

TEST_P(LedgerLock, AChangeWaitsForTheLockThenGoesOn) {
    // A ledger with something to repair, so that every change changes it.
    const std::string before = ledgerOf(fixturePlayers()) + "torn";
    LedgerDirectory door(before);
    HeldLock node(door.directory() / "crapuser.lck");
    CommandRun tool(door.directory().path());
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.begin(), "ledger");
    tool.start(arguments);
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(tool.running());
    EXPECT_EQ(door.ledger(), before);
    EXPECT_FALSE(door.directory().exists("RATLBONE.BBS"));
    node.release();
    EXPECT_EQ(tool.wait(5s), ProcessEnd::exited(0)) << tool.err();
    EXPECT_EQ(tool.err(), "");
    // The ledger is mended, or (for the bulletins) the bulletins are written.
    EXPECT_TRUE(door.ledger() != before || door.directory().exists("RATLBONE.BBS"));
}

INSTANTIATE_TEST_SUITE_P(Ledger, LedgerLock, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

std::string heldMessage(const LedgerDirectory& door, const std::string& seconds) {
    return "rattlebone ledger: cannot lock the ledger " +
           (door.directory() / "crapuser.lck").string() + ": it was held for " + seconds +
           " (a play in progress, or a node that hangs); nothing was changed\n";
}

TEST(LedgerLock, HeldForTheWholeWaitIsStatus75AndNoChange) {
    LedgerDirectory door;
    HeldLock node(door.directory() / "crapuser.lck");
    const auto start = Steady::now();
    const CommandResult result = door.run({"delete", "bob", "--lock-wait", "0.3"});
    const auto waited = Steady::now() - start;
    EXPECT_EQ(result.end, ProcessEnd::exited(75));
    EXPECT_EQ(result.err, heldMessage(door, "0.3 seconds"));
    EXPECT_EQ(result.out, "");
    EXPECT_GE(waited, 300ms);
    EXPECT_EQ(door.ledger(), ledgerOf(fixturePlayers()));
}

TEST(LedgerLock, TheDoorsWaitOfThirtySecondsByDefault) {
    LedgerDirectory door;
    HeldLock node(door.directory() / "crapuser.lck");
    const auto start = Steady::now();
    const CommandResult result = door.run({"set", "bob", "--plays", "0"}, 50s);
    const auto waited = Steady::now() - start;
    EXPECT_EQ(result.end, ProcessEnd::exited(75));
    EXPECT_EQ(result.err, heldMessage(door, "30 seconds"));
    EXPECT_GE(waited, 30s);
    EXPECT_EQ(door.ledger(), ledgerOf(fixturePlayers()));
}

TEST(LedgerLock, ViewsDoNotWait) {
    LedgerDirectory door(damagedLedger());
    HeldLock node(door.directory() / "crapuser.lck");
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"list"}, {"top"}, {"show", "bob"}, {"check"}}) {
        const CommandResult result = door.run(arguments, 3s);
        EXPECT_EQ(result.end.kind, ProcessEnd::Kind::kExited) << arguments[0];
    }
}

TEST(LedgerLock, ATerminationSignalEndsTheWait) {
    LedgerDirectory door;
    HeldLock node(door.directory() / "crapuser.lck");
    CommandRun tool(door.directory().path());
    tool.start({"ledger", "delete", "bob"});
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(tool.running());
    const auto start = Steady::now();
    tool.signal(SIGTERM);
    EXPECT_EQ(tool.wait(2s), ProcessEnd::signalled(SIGTERM));
    EXPECT_LT(Steady::now() - start, 1s);
    EXPECT_EQ(door.ledger(), ledgerOf(fixturePlayers()));
}

}  // namespace
}  // namespace rattlebone::testing
