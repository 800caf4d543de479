// The ledger as nodes share it: two new players checked in together, a
// store after another node's purge, and a large ledger scanned in chunks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_rig.h"
#include "ledger/player_ledger.h"
#include "ledger/ledger_files.h"
#include "ledger_files.h"
#include "support/forwarding_files.h"

namespace rattlebone::testing {
namespace {

using ledger::bytesOf;
using ledger::rec;

constexpr const char* kToday = "06-15-1992";  // the scripted clock's date

void writeFile(const std::string& path, const std::string& bytes) {
    ledger::write(path, bytes);
}

TEST(PlayerLedger, NewPlayersCheckedInTogetherOnTwoNodesAreBothKept) {
    GameRig node1;
    CallParts node2(node1.rt);
    writeFile(node1.rt.path("crapuser.dat"), bytesOf({rec("ANN", kToday, 1, 10)}));
    node1.parts.context.callerName = "First";
    node2.context.callerName = "Second";
    node2.context.playsPerDay = "3";
    // Both are checked in while the ledger holds neither.
    node1.parts.ledger.checkIn();
    node2.ledger.checkIn();
    node1.parts.ledger.record().account = 111;
    node2.ledger.record().account = 222;
    node2.ledger.store();
    node1.parts.ledger.store();
    EXPECT_EQ(readWholeFile(node1.rt.path("crapuser.dat")),
              bytesOf({rec("ANN", kToday, 1, 10), rec("SECOND", kToday, 1, 222),
                       rec("FIRST", kToday, 1, 111)}));
}

TEST(PlayerLedger, StoreAfterAnotherNodesPurgeWritesNoGap) {
    GameRig node1;
    writeFile(node1.rt.path("crapuser.dat"),
              bytesOf({rec("ANN", kToday, 1, 10), rec("BOB", kToday, 1, 20),
                       rec("SYSOP", kToday, 1, 30)}));
    node1.parts.ledger.checkIn();
    EXPECT_EQ(node1.parts.ledger.record(), rec("SYSOP", kToday, 2, 30));  // the third record
    // The month turns while the player plays; another node starts a call.
    node1.rt.scriptedClock().setStart(7, 1, 1992, 0, 0, 5);
    CallParts node2(node1.rt);
    node2.ledger.purgeIfNewMonth();
    EXPECT_FALSE(std::filesystem::exists(node1.rt.path("crapuser.dat")));
    node1.parts.ledger.store();
    EXPECT_EQ(readWholeFile(node1.rt.path("crapuser.dat")), bytesOf({rec("SYSOP", kToday, 2, 30)}));
}

TEST(PlayerLedger, ScansALargeLedgerInFewReads) {
    GameRig rig;
    std::vector<PlayerRecord> many;
    for (int i = 0; i < 5000; ++i) many.push_back(rec("P" + std::to_string(i), kToday, 1, i));
    writeFile(rig.rt.path("crapuser.dat"), bytesOf(many));
    rig.parts.context.callerName = "P4999";
    auto readsBefore = rig.rt.fileService().readCalls();
    rig.parts.ledger.checkIn();
    // The last record is the caller's: found, not made anew.
    EXPECT_EQ(rig.parts.ledger.record(), rec("P4999", kToday, 2, 4999));
    EXPECT_LT(rig.rt.fileService().readCalls() - readsBefore, 50u);
}

// Counts the ledger's records read while the ledger's lock is held.
class ReadsUnderTheLock final : public ForwardingFiles {
  public:
    using ForwardingFiles::ForwardingFiles;
    std::uint64_t records = 0;

    int openRecordFile(const std::string& p, int n, Where w) override {
        const int handle = inner_.openRecordFile(p, n, w);
        if (p == LedgerFiles::kLockName) lock_ = handle;
        return handle;
    }
    bool tryLockExclusive(int h, Where w) override {
        return held(h, inner_.tryLockExclusive(h, w));
    }
    bool lockExclusiveWithin(int h, double seconds, Where w) override {
        return held(h, inner_.lockExclusiveWithin(h, seconds, w));
    }
    std::uint64_t readRecords(int h, std::uint64_t f, std::uint64_t c, std::span<unsigned char> b,
                              Where w) override {
        const std::uint64_t got = inner_.readRecords(h, f, c, b, w);
        if (held_) records += got;
        return got;
    }
    void close(int h) override {
        if (h == lock_) held_ = false;
        inner_.close(h);
    }

  private:
    bool held(int h, bool locked) {
        held_ = held_ || (locked && h == lock_);
        return locked;
    }
    int lock_ = -1;
    bool held_ = false;
};

// The lock is held for the caller's record and the records added since it
// was last seen, never for a reading of the whole ledger: at the check-in
// (the ledger is scanned before the lock is taken) and at the store of a
// new player (another node has added her meanwhile, and is found).
TEST(PlayerLedger, TheLockIsHeldForTheRecordsAddedSinceNotTheLedger) {
    GameRig node1;
    ReadsUnderTheLock watched(node1.rt.fileService());
    node1.rt.routeFiles(&watched);
    std::vector<PlayerRecord> many;
    for (int i = 0; i < 20000; ++i) many.push_back(rec("P" + std::to_string(i), kToday, 1, i));
    writeFile(node1.rt.path("crapuser.dat"), bytesOf(many));
    node1.parts.context.callerName = "Newbie";
    node1.parts.ledger.checkIn();
    EXPECT_EQ(watched.records, 0u);
    // Meanwhile two players are added on node 2, the same new player among
    // them (a second call of hers).
    for (const char* name : {"Other", "Newbie"}) {
        CallParts node2(node1.rt);
        node2.context.callerName = name;
        node2.context.playsPerDay = "3";
        node2.ledger.checkIn();
        node2.ledger.record().account = 300;
        node2.ledger.store();
    }
    watched.records = 0;
    node1.parts.ledger.record().account = 260;
    node1.parts.ledger.store();
    EXPECT_EQ(watched.records, 2u);
    std::vector<PlayerRecord> expected = many;
    expected.push_back(rec("OTHER", kToday, 1, 300));
    // Her two plays on one record: node 2's 300 and this play's 10 won.
    expected.push_back(rec("NEWBIE", kToday, 2, 310));
    EXPECT_EQ(readWholeFile(node1.rt.path("crapuser.dat")), bytesOf(expected));

    // A returning player far down the ledger: her record alone.
    GameRig node3;
    ReadsUnderTheLock third(node3.rt.fileService());
    node3.rt.routeFiles(&third);
    writeFile(node3.rt.path("crapuser.dat"), bytesOf(expected));
    node3.parts.context.callerName = "P19999";
    node3.parts.ledger.checkIn();
    EXPECT_EQ(third.records, 1u);
    EXPECT_EQ(node3.parts.ledger.record(), rec("P19999", kToday, 2, 19999));
}

}  // namespace
}  // namespace rattlebone::testing
