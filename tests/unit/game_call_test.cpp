#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "door/door_call.h"
#include "game_rig.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

std::string ledgerOf(const ScriptedRuntime& rt) {
    std::ifstream in(rt.path("crapuser.dat"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sysopRecord(const std::string& date, char plays, const std::string& account) {
    return "SYSOP" + std::string(25, ' ') + date + std::string(1, plays) + std::string(1, '\0') +
           account;
}

// 325 and 250 as little-endian doubles.
const std::string k325("\x00\x00\x00\x00\x00\x50\x74\x40", 8);
const std::string k250("\x00\x00\x00\x00\x00\x40\x6F\x40", 8);

void expectClosingLines(ScriptedRuntime& rt) {
    EXPECT_EQ(rt.screenRow(1), "Closing Rattlebone");
    EXPECT_EQ(rt.console().cell(1, 1).fg, 11);
    EXPECT_EQ(rt.console().cell(1, 9).fg, 14);
    EXPECT_EQ(rt.screenRow(2), "Now Returning to BBS");
    EXPECT_EQ(rt.console().cell(2, 1).fg, 10);
}

TEST(GameCall, LocalPlaysAreCountedUntilTheFourthCallIsRefused) {
    ScriptedRuntime rt("LOCAL");
    auto& dice = rt.scriptedRandom().values;

    // First call: ANSI, the title, three sets (a come-out win, a point won
    // after a roll again, the instructions then a come-out loss), then Q.
    for (float v : {oddsValue(2), dieValue(3), dieValue(4),               // +20
                    oddsValue(3), dieValue(2), dieValue(4), dieValue(1),  // point 6
                    dieValue(1), dieValue(3), dieValue(3),                // 2, then 6: +60
                    oddsValue(1), dieValue(6), dieValue(6)})              // 12: -5
        dice.push_back(v);
    rt.typeLocal(
        "y\r\r"
        "10\r\r"
        "20\r\r\r\r"
        "i\r\r5\r\r");
    // The quit comes later, so the board stands as the fourth bet is asked.
    rt.typeLocal("Q\r", 100);
    std::string rollsAtQuit;
    rt.at(99, [&] { rollsAtQuit = rt.console().rowText(5).substr(54, 13); });
    {
        DoorCall call(rt);
        bool sawBoard = false;
        rt.whenScreenShows("Rattlebonejamboree 1.5 by Morvantelish", [&] { sawBoard = true; });
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_TRUE(sawBoard);
        EXPECT_TRUE(dice.empty());
        EXPECT_EQ(rollsAtQuit, "Rolls:     22");
    }
    EXPECT_EQ(ledgerOf(rt), sysopRecord("06-15-1992", 1, k325));
    expectClosingLines(rt);

    // Second call, in plain mode: quit at once; the play still counts.
    rt.typeLocal("n\r\rq\r");
    {
        bool sawPlainTable = false;
        rt.whenScreenShows("Max Bet: 10,000", [&] { sawPlainTable = true; });
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_TRUE(sawPlainTable);
    }
    EXPECT_EQ(ledgerOf(rt), sysopRecord("06-15-1992", 2, k325));

    // Third call.
    rt.typeLocal("y\r\rq\r");
    {
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    }
    EXPECT_EQ(ledgerOf(rt), sysopRecord("06-15-1992", 3, k325));

    // Fourth call: the title, then the refusal; the ledger is unchanged.
    rt.typeLocal("y\r\r");
    bool sawTitle = false;
    rt.whenScreenShows("Version 1.5", [&] { sawTitle = true; });
    const int pausesBefore = rt.pauseSteps;
    {
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    }
    EXPECT_TRUE(sawTitle);
    EXPECT_EQ(rt.pauseSteps - pausesBefore, 1200 + 1500);
    EXPECT_EQ(rt.screenRow(1),
              "I'm sorry, you have used all of your plays today. Try again tomorrow.");
    EXPECT_EQ(rt.console().cell(1, 1).fg, 12);
    EXPECT_EQ(rt.screenRow(2), "Closing Rattlebone");
    EXPECT_EQ(rt.screenRow(3), "Now Returning to BBS");
    EXPECT_EQ(ledgerOf(rt), sysopRecord("06-15-1992", 3, k325));

    // Next day: a play again, the account kept.
    rt.scriptedClock().setStart(6, 16, 1992, 10, 0, 0);
    rt.typeLocal("y\r\rq\r");
    {
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    }
    EXPECT_EQ(ledgerOf(rt), sysopRecord("06-16-1992", 1, k325));

    // A new month: the ledger is purged before the ANSI question, and the
    // player starts again at 250. June's ledger is kept under its month.
    const std::string june = ledgerOf(rt);
    rt.scriptedClock().setStart(7, 1, 1992, 10, 0, 0);
    bool purgedBeforeQuestion = false;
    rt.whenScreenShows("Do you want ANSI?", [&] {
        purgedBeforeQuestion = !std::filesystem::exists(rt.path("crapuser.dat"));
    });
    rt.typeLocal("y\r\rq\r");
    {
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    }
    EXPECT_TRUE(purgedBeforeQuestion);
    EXPECT_EQ(ledgerOf(rt), sysopRecord("07-01-1992", 1, k250));
    EXPECT_EQ(rt.fileBytes("crapuser-1992-06.dat"), june);
}

TEST(GameCall, ACallThatEndsBeforeThePlayIsOverLeavesTheLedgerAlone) {
    ScriptedRuntime rt("LOCAL");
    const std::string before = sysopRecord("06-15-1992", 1, k325);
    std::ofstream(rt.path("crapuser.dat"), std::ios::binary) << before;
    // F10 at the first bet prompt sends the caller back to the BBS.
    rt.typeLocal("y\r\r");
    rt.whenScreenShows("Enter bet, or <", [&] { rt.pressF(10); });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_TRUE(rt.screenContains("Closing Rattlebone"));
    // A LOCAL call's board is "DOS".
    EXPECT_TRUE(rt.screenContains("Returning you to DOS"));
    EXPECT_EQ(ledgerOf(rt), before);
}

}  // namespace
}  // namespace rattlebone::testing
