// LOCAL games with the built binary at the sysop's terminal: sets played
// by reading the screen, the record the play leaves in crapuser.dat, and
// the daily allowance over several calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kQuestion[] = "Do you want ANSI? (y/n):";

// Starts a LOCAL call in `door`, answers Y and waits for the title.
void answerAndShowTitle(DoorProcess& door) {
    PtyTerminal& term = door.console();
    door.start({"LOCAL"});
    ASSERT_TRUE(door.waitForConsole(kQuestion)) << term.dump();
    term.send("y\r");
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
        return t.contains(kPressEnter) && t.findRow("Version 1.5") == 5;
    })) << term.dump();
}

TEST(LocalGame, SetsPlayedToQuitStoreTheAccountShown) {
    const std::string before = todaysDate();
    PtyTerminal term;
    DoorProcess door(term);
    ASSERT_NO_FATAL_FAILURE(answerAndShowTitle(door));
    expectTitle(term);
    term.send("\r");

    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
        << term.dump();
    expectFreshBoard(term);
    EXPECT_EQ(accountShown(term), 250);

    constexpr int kSets = 3;
    constexpr int kBet = 10;
    std::vector<SetSeen> sets(kSets);
    for (int set = 0; set < kSets; ++set) {
        ASSERT_NO_FATAL_FAILURE(playAnsiSet(door, term, 25 - set, kBet, sets[set]));
        // The next set's board shows the account after this one.
        const double after = accountShown(term);
        const double change = after - sets[set].accountBefore;
        ASSERT_GE(sets[set].odds, 1);
        ASSERT_LE(sets[set].odds, 20);
        switch (sets[set].result) {
            case SetSeen::Result::kWon:
                EXPECT_EQ(change, kBet * sets[set].odds) << "set " << set + 1;
                break;
            case SetSeen::Result::kLost:
                EXPECT_EQ(change, -kBet) << "set " << set + 1;
                break;
            case SetSeen::Result::kUnseen:
                ADD_FAILURE() << "the result of set " << set + 1 << " was never shown";
        }
    }
    const double account = accountShown(term);
    term.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    expectClosingLinesAt(term, 1);

    const std::string ledger = door.directory().read("crapuser.dat");
    ASSERT_EQ(ledger.size(), 50u);
    const std::string after = todaysDate();
    // The 50 bytes as written by hand: the name blank-padded to 30, the
    // date, one play as a little-endian int16, the account as a
    // little-endian IEEE double.
    LedgerEntry expected{ledgerName("SYSOP"), before, 1, account};
    if (ledger.substr(30, 10) == after) expected.date = after;  // midnight passed
    EXPECT_EQ(ledger, ledgerBytes(expected));
    EXPECT_EQ(ledgerEntries(ledger).at(0).account, account);
}

TEST(LocalGame, ThreePlaysADayThenRefused) {
    std::string ledger;  // carried from call to call
    for (int call = 1; call <= 4; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        PtyTerminal term;
        DoorProcess door(term);
        if (call > 1) door.directory().write("crapuser.dat", ledger);
        ASSERT_NO_FATAL_FAILURE(answerAndShowTitle(door));
        term.send("\r");
        if (call <= 3) {
            ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
                return atBetPrompt(t, 25);
            })) << term.dump();
            term.send("q\r");
            EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
            expectClosingLinesAt(term, 1);
            const std::vector<LedgerEntry> entries =
                ledgerEntries(door.directory().read("crapuser.dat"));
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].name, ledgerName("SYSOP"));
            EXPECT_EQ(entries[0].date, todaysDate());
            EXPECT_EQ(entries[0].plays, call);
            EXPECT_EQ(entries[0].account, 250);
            ledger = door.directory().read("crapuser.dat");
            continue;
        }
        // The fourth call sees the title, then the refusal, then the
        // closing lines; the ledger is left as it was.
        constexpr char kRefusal[] =
            "I'm sorry, you have used all of your plays today. Try again tomorrow.";
        ASSERT_TRUE(door.waitForConsole(kRefusal)) << term.dump();
        EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
        EXPECT_EQ(term.rowText(1), kRefusal) << term.dump();
        for (int column : {1, 40, 69}) EXPECT_EQ(colourAt(term, 1, column), 12);
        expectClosingLinesAt(term, 2);
        EXPECT_EQ(door.directory().read("crapuser.dat"), ledger);
        EXPECT_FALSE(door.directory().exists("door.ERR"));
    }
}

}  // namespace
}  // namespace rattlebone::testing
