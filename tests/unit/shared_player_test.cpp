// One player on two nodes at once: each call's store counts its own play
// and adds its own change of the account to the record as the other node
// left it, whichever quits first.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "game_rig.h"
#include "ledger_files.h"

namespace rattlebone::testing {
namespace {

using ledger::bytesOf;
using ledger::rec;

constexpr const char* kToday = "06-15-1992";  // the scripted clock's date

// A LOCAL call (the player SYSOP) of another node on the same directory.
struct Node {
    explicit Node(const ScriptedRuntime& first) : rt("LOCAL", first.directory()) {}
    ScriptedRuntime rt;
    ExitStatus run() { return DoorCall(rt).run(); }
};

// The caller bets 100 at odds 19 and wins on a come-out 7: 268 becomes 2168.
void winOnce(ScriptedRuntime& rt) {
    for (float v : {oddsValue(19), dieValue(3), dieValue(4)})
        rt.scriptedRandom().values.push_back(v);
    rt.typeLocal("y\r\r100\r\r");
}

PlayerRecord sysopRecord(const ScriptedRuntime& rt) {
    std::vector<PlayerRecord> records = ledger::recordsIn(rt.fileBytes("crapuser.dat"));
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? PlayerRecord{} : records[0];
}

// B checks in and waits at the first bet; A, on another node, plays the
// same player from 268 to 2168 and quits; then B quits. B's store keeps
// A's play and A's winnings, and counts B's play too.
TEST(SharedPlayer, TheIdleNodeQuittingLastUndoesNothing) {
    ScriptedRuntime b;
    ledger::write(b.path("crapuser.dat"), bytesOf({rec("SYSOP", kToday, 1, 268)}));
    Node a(b);
    ExitStatus aEnded = ExitStatus::kFailure;
    b.typeLocal("y\r\r");
    b.whenScreenShows("to Quit", [&] {
        winOnce(a.rt);
        a.rt.whenScreenShows("2168", [&] { a.rt.typeLocal("q\r"); });
        aEnded = a.run();
        EXPECT_EQ(sysopRecord(b), rec("SYSOP", kToday, 2, 2168));
        b.typeLocal("q\r");
    });
    EXPECT_EQ(DoorCall(b).run(), ExitStatus::kOrderly);
    EXPECT_EQ(aEnded, ExitStatus::kOrderly);
    EXPECT_EQ(sysopRecord(b), rec("SYSOP", kToday, 3, 2168));
}

// A plays from 268 to 2168; before A quits, B checks in the same player,
// plays nothing and quits. A's store then adds A's winnings to the record
// B stored, and counts A's play on B's.
TEST(SharedPlayer, ThePlayingNodeQuittingLastKeepsTheOthersPlay) {
    ScriptedRuntime a;
    ledger::write(a.path("crapuser.dat"), bytesOf({rec("SYSOP", kToday, 1, 268)}));
    Node b(a);
    ExitStatus bEnded = ExitStatus::kFailure;
    winOnce(a);
    a.whenScreenShows("2168", [&] {
        b.rt.typeLocal("y\r\rq\r");
        bEnded = b.run();
        EXPECT_EQ(sysopRecord(a), rec("SYSOP", kToday, 2, 268));
        a.typeLocal("q\r");
    });
    EXPECT_EQ(DoorCall(a).run(), ExitStatus::kOrderly);
    EXPECT_EQ(bEnded, ExitStatus::kOrderly);
    EXPECT_EQ(sysopRecord(a), rec("SYSOP", kToday, 3, 2168));
}

// Both nodes change the account, in either order of the stores: the record
// ends with both changes and both plays, and a new player checked in on
// both nodes is one record.
TEST(SharedPlayer, BothChangesAndBothPlaysWhicheverStoresFirst) {
    struct Case {
        const char* what;
        std::vector<PlayerRecord> before;
        bool firstStoresFirst;
        PlayerRecord after;
    };
    const Case cases[] = {
        {"first node stores first",
         {rec("ALICE", kToday, 1, 300)},
         true,
         rec("ALICE", kToday, 3, 350)},
        {"second node stores first",
         {rec("ALICE", kToday, 1, 300)},
         false,
         rec("ALICE", kToday, 3, 350)},
        {"last played yesterday",
         {rec("ALICE", "06-14-1992", 3, 300)},
         false,
         rec("ALICE", kToday, 2, 350)},
        {"a broke player restarts once",
         {rec("ALICE", kToday, 1, 0)},
         true,
         rec("ALICE", kToday, 3, 300)},
        {"a new player", {}, true, rec("ALICE", kToday, 2, 300)},
        {"a new player, second node first", {}, false, rec("ALICE", kToday, 2, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRig rig;
        CallParts other(rig.rt);
        other.context.playsPerDay = "3";
        ledger::write(rig.rt.path("crapuser.dat"), bytesOf(c.before));
        PlayerLedger& first = rig.parts.ledger;
        PlayerLedger& second = other.ledger;
        rig.parts.context.callerName = "Alice";
        other.context.callerName = "alice";
        first.checkIn();
        second.checkIn();
        // One wins 100, the other loses 50, each on its own copy.
        first.record().account += 100;
        second.record().account -= 50;
        (c.firstStoresFirst ? first : second).store();
        (c.firstStoresFirst ? second : first).store();
        EXPECT_EQ(ledger::recordsIn(rig.rt.fileBytes("crapuser.dat")),
                  std::vector<PlayerRecord>{c.after});
    }
}

}  // namespace
}  // namespace rattlebone::testing
