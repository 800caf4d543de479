// The ledger as nodes share it: two new players checked in together, a
// store after another node's purge, and a large ledger scanned in chunks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_rig.h"
#include "ledger/player_ledger.h"
#include "ledger_files.h"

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

// The store of a new player holds the lock for the records added since its
// check-in, not for the whole ledger: it reads them alone, and finds the
// caller there when another node has added the same player meanwhile.
TEST(PlayerLedger, StoreReadsOnlyTheRecordsAddedSinceTheCheckIn) {
    GameRig node1;
    std::vector<PlayerRecord> many;
    for (int i = 0; i < 20000; ++i) many.push_back(rec("P" + std::to_string(i), kToday, 1, i));
    writeFile(node1.rt.path("crapuser.dat"), bytesOf(many));
    node1.parts.context.callerName = "Newbie";
    node1.parts.ledger.checkIn();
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
    node1.parts.ledger.record().account = 260;
    const auto readsBefore = node1.rt.fileService().readCalls();
    node1.parts.ledger.store();
    // A few reads (where the check-in left her, the records added since):
    // a scan of the ledger from its start takes 40 reads of 512 records.
    EXPECT_LE(node1.rt.fileService().readCalls() - readsBefore, 4u);
    std::vector<PlayerRecord> expected = many;
    expected.push_back(rec("OTHER", kToday, 1, 300));
    // Her two plays on one record: node 2's 300 and this play's 10 won.
    expected.push_back(rec("NEWBIE", kToday, 2, 310));
    EXPECT_EQ(readWholeFile(node1.rt.path("crapuser.dat")), bytesOf(expected));
}

}  // namespace
}  // namespace rattlebone::testing
