#include "game/craps_game.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_rig.h"
#include "text/number_text.h"

namespace rattlebone::testing {
namespace {

const std::string kPrompt = "Enter bet, or <";
const std::string kLastPrompt = "Enter bet (must be half of your account): ";
const std::string kBroke = "I'm sorry, you have lost all of your money! Try again next play.";

const char* const kWins[5] = {
    "You win, but let's see about next time. . .",
    "Good Job! Now let's see how fast you can lose it.",
    "Okay you lucky dog, you won this roll.",
    "You've won! Happy earnings!",
    "Congrats, gambler. May your luck continue! ",
};
const char* const kLosses[5] = {
    "Hah! You lost. Hand over the money or I'll have to introduce you to Bubba.",
    "I'm so sorry, you have lost this roll. Better luck next time.",
    "Thank you, thank you, thank you. I can always use the extra cash!",
    "Whoops. You lost your bet.",
    "Gimme the money, you lost this roll.",
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Queues 24 won sets of a bet of 1 at odds 1, which bring the play to its
// last set with the account 24 higher.
void winTwentyFourSets(GameRig& rig) {
    for (int i = 0; i < 24; ++i) {
        rig.draws({oddsValue(1)});
        rig.roll(3, 4);
    }
}
const std::string kTwentyFourBets = repeat("1\r\r", 24);

TEST(CrapsGame, ComeOutRollDecidesTheSet) {
    struct Case {
        int first, second;
        bool won;
    } cases[] = {{3, 4, true}, {5, 6, true}, {1, 1, false}, {1, 2, false}, {6, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
        GameRig rig(false, Side::kRemote);
        rig.draws({oddsValue(3)});
        rig.roll(c.first, c.second);
        PlayerRecord& record = rig.play(250, "10\r\rq\r");
        EXPECT_EQ(record.account, c.won ? 280 : 240);
        const std::string& sent = rig.rt.line().sent;
        EXPECT_EQ(countOf(sent, "Total: "), 1u);
        EXPECT_EQ(countOf(sent, "Point: "), 0u);
        EXPECT_NE(sent.find(c.won ? kWins[0] : kLosses[0]), std::string::npos);
        // One set played: the table at the quit shows 24 left.
        EXPECT_EQ(countOf(sent, "Rolls:    25\r\n"), 1u);
        EXPECT_EQ(countOf(sent, "Rolls:    24\r\n"), 1u);
    }
}

TEST(CrapsGame, PointIsWonByThePointAndLostBySevenOthersRollAgain) {
    struct Case {
        int point;
        std::vector<std::pair<int, int>> rolls;  // the come-out first
        bool won;
    } cases[] = {
        {6, {{2, 4}, {1, 1}, {1, 2}, {5, 6}, {6, 6}, {3, 3}}, true},
        {6, {{2, 4}, {1, 1}, {1, 2}, {5, 6}, {6, 6}, {3, 4}}, false},
        {4, {{1, 3}, {2, 2}}, true},
        {10, {{4, 6}, {2, 3}, {1, 6}}, false},
        {5, {{1, 4}, {2, 2}, {4, 4}, {3, 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        GameRig rig(false, Side::kRemote);
        rig.draws({oddsValue(2)});
        for (auto [a, b] : c.rolls) rig.roll(a, b);
        // One ENTER before each point roll, one at the result.
        std::string keys = "10\r" + repeat("\r", static_cast<int>(c.rolls.size()) - 1) + "\rq\r";
        PlayerRecord& record = rig.play(250, keys);
        EXPECT_EQ(record.account, c.won ? 270 : 240);
        EXPECT_TRUE(rig.rt.scriptedRandom().values.empty());
        const std::string& sent = rig.rt.line().sent;
        EXPECT_EQ(countOf(sent, "Total: "), c.rolls.size());
        EXPECT_NE(sent.find("Point: " + NumberText::ofSingle(static_cast<float>(c.point))),
                  std::string::npos);
    }
}

TEST(CrapsGame, OrdinaryBetLimits) {
    struct Case {
        const char* answer;
        double account;
        double bet;         // 0: refused
        const char* field;  // the bet as shown at row 4, column 65
    } cases[] = {
        {"0", 250, 0, nullptr},
        {"-5", 250, 0, nullptr},
        {"", 250, 0, nullptr},
        {"abc", 250, 0, nullptr},
        {".5", 250, 0, nullptr},
        {"1", 250, 1, "   1"},
        {"2.5", 250, 2.5, " 2.5"},
        {"50", 250, 50, "  50"},
        {"10000", 20000, 10000, " 10000"},
        {"10001", 20000, 0, nullptr},
        {"251", 250, 0, nullptr},
        {"250", 250, 250, " 250"},
        {"7x", 250, 7, "   7"},
        {"000507", 20000, 50, "  50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer '") + c.answer + "'");
        GameRig rig(true, Side::kRemote);
        rig.draws({oddsValue(1)});
        rig.roll(3, 4);
        // A refused answer is asked again: the ENTER then counts as an
        // empty answer, also refused, and "q" ends the play.
        PlayerRecord& record = rig.play(c.account, std::string(c.answer) + "\r\rq\r");
        EXPECT_EQ(record.account, c.account + c.bet);
        const std::string& sent = rig.rt.line().sent;
        EXPECT_EQ(countOf(sent, kPrompt), c.bet != 0 ? 2u : 3u);
        if (c.field != nullptr) {
            EXPECT_NE(sent.find(std::string("\x1b[4;65H\x1b[36;40m") + c.field + "\x1b["),
                      std::string::npos);
        } else {
            EXPECT_EQ(rig.rt.scriptedRandom().values.size(), 3u);
        }
    }
}

// A caller on a terminal of today at the bet prompt: cursor keys, a
// function key and a late cursor-position report leave no trace, and
// Backspace (DEL) corrects the typo.
TEST(CrapsGame, CallersEscapeSequencesAndDelAtTheBetPrompt) {
    GameRig rig(true, Side::kRemote);
    rig.draws({oddsValue(1)});
    rig.roll(3, 4);
    rig.rt.line().sent.clear();
    rig.rt.callerSends("\x1b[A\x1bOP\x1b[24;80R15\x7f\r\rq\r");
    PlayerRecord& record = rig.play(250, "");
    EXPECT_EQ(record.account, 251);
    const std::string& sent = rig.rt.line().sent;
    // After the prompt only the echo's colour and the echo: nothing of the
    // caller's sequences.
    const std::string quit = "to Quit: ";
    const std::size_t prompt = sent.find(quit);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(sent.substr(prompt + quit.size(), 15), "\x1b[37;40m15\b \b\r\n");
    EXPECT_EQ(sent.find("80R"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[4;65H\x1b[36;40m   1\x1b["), std::string::npos);
}

TEST(CrapsGame, LowerCaseQuitAndInstructions) {
    GameRig rig(true, Side::kRemote);
    PlayerRecord& record = rig.play(250, "i\r\rI\r\rq\r");
    EXPECT_EQ(record.account, 250);
    const std::string& sent = rig.rt.line().sent;
    // No set is played: each board shows all 25 left.
    EXPECT_EQ(countOf(sent, "\x1b[5;65H\x1b[37;40m 25"), 3u);
    EXPECT_EQ(countOf(sent, "  -- Rattlebonejamboree Instructions --"), 2u);
    // The board is drawn again after each visit to the instructions.
    EXPECT_EQ(countOf(sent, " Rattlebonejamboree 1.5"), 3u);
    EXPECT_EQ(rig.rt.scriptedRandom().values.size(), 0u);
}

TEST(CrapsGame, MessageFollowsSetsLeftModuloFive) {
    // 25 won sets: remainders 0, 4, 3, 2, 1, 0, ... with the last set at 1.
    GameRig rig(true, Side::kRemote);
    winTwentyFourSets(rig);
    rig.draws({lastOddsValue(10)});
    rig.roll(5, 6);
    PlayerRecord& record = rig.play(250, kTwentyFourBets + "137\r\r");
    EXPECT_EQ(record.account, 274 + 137 * 10);
    // The last set is played with 1 left on the board, and the play ends
    // by itself after it: no "Q" is typed.
    const std::string& sent = rig.rt.line().sent;
    EXPECT_NE(sent.find("\x1b[5;65H\x1b[37;40m 1\x1b["), std::string::npos);
    const char* const colours[5] = {"\x1b[36;40m", "\x1b[32;40m", "\x1b[31;40m", "\x1b[33;40m",
                                    "\x1b[37;40m"};
    std::size_t at = 0;
    for (int left = 25; left >= 1; --left) {
        SCOPED_TRACE(left);
        std::string shown = std::string("\x1b[10;3H") + colours[left % 5] + kWins[left % 5];
        at = sent.find(shown, at);
        ASSERT_NE(at, std::string::npos);
        ++at;
    }
    EXPECT_EQ(countOf(sent, kPrompt), 24u);
    EXPECT_EQ(countOf(sent, kLastPrompt), 1u);

    // Five lost sets use the loss messages in the same order.
    GameRig losing(true, Side::kRemote);
    for (int i = 0; i < 5; ++i) {
        losing.draws({oddsValue(1)});
        losing.roll(1, 1);
    }
    losing.play(250, repeat("1\r\r", 5) + "q\r");
    const std::string& lost = losing.rt.line().sent;
    const char* const lossColours[5] = {"\x1b[33;40m", "\x1b[32;40m", "\x1b[36;40m", "\x1b[37;40m",
                                        "\x1b[31;40m"};
    at = 0;
    for (int left = 25; left >= 21; --left) {
        SCOPED_TRACE(left);
        at = lost.find(std::string("\x1b[10;3H") + lossColours[left % 5] + kLosses[left % 5], at);
        ASSERT_NE(at, std::string::npos);
        ++at;
    }
}

TEST(CrapsGame, LastSetBoundAndOdds) {
    const std::string kTwoToThe128 = "340282366920938463463374607431768211456";
    const std::string kTwoToThe127 = "170141183460469231731687303715884105728";
    // Half of the account is kept exact: 251 admits 125.5 but not 125.
    struct Case {
        double account;  // at the last set
        std::vector<std::string> refused;
        std::string accepted;
        std::vector<float> odds;  // draws for the last set's odds
        double bet, paid;
    } cases[] = {
        {251, {"125", "252", "Q", "", "125.49"}, "125.5", {lastOddsValue(2)}, 125.5, 2},
        {251, {}, "251", {lastOddsValue(10)}, 251, 10},
        {30000, {"14999"}, "15000", {lastOddsValue(3)}, 15000, 3},
        {30000, {}, "20000", {1.0f, lastOddsValue(7)}, 20000, 7},
        {251, {}, "0000000126", {-0.2f, lastOddsValue(5)}, 126, 5},
        // A bet is held in single precision: 2^128 is beyond it, 2^127 is not.
        {0x1p128, {kTwoToThe128}, kTwoToThe127, {lastOddsValue(2)}, 0x1p127, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted);
        GameRig rig(false, Side::kRemote);
        winTwentyFourSets(rig);
        for (float v : c.odds) rig.draws({v});
        rig.roll(6, 5);
        std::string keys = kTwentyFourBets;
        for (const std::string& r : c.refused) keys += r + "\r";
        keys += c.accepted + "\r\r";
        PlayerRecord& record = rig.play(c.account - 24, keys);
        EXPECT_EQ(record.account, c.account + c.bet * c.paid);
        const std::string& sent = rig.rt.line().sent;
        EXPECT_EQ(countOf(sent, kLastPrompt), c.refused.size() + 1);
        EXPECT_NE(sent.find("Odds: " + NumberText::ofSingle(static_cast<float>(c.paid))),
                  std::string::npos);
        EXPECT_TRUE(rig.rt.scriptedRandom().values.empty());
    }
}

TEST(CrapsGame, BrokeEndsThePlayAndLosingTheLastSetWithMoneyLeftDoesNot) {
    struct Case {
        const char* what;
        bool lastSet;
        std::string bet;
        double stored;
        bool broke;
    } cases[] = {
        {"all in on the last set", true, "274", 0, true},
        {"half on the last set", true, "137", 137, false},
        {"all in on the first set", false, "250", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRig rig(false, Side::kRemote);
        if (c.lastSet) winTwentyFourSets(rig);
        rig.draws({c.lastSet ? lastOddsValue(2) : oddsValue(2)});
        rig.roll(6, 6);
        // After the set nothing more is typed: a further prompt would hang.
        std::string keys =
            (c.lastSet ? kTwentyFourBets : "") + c.bet + "\r\r" + (c.broke ? "\r" : "");
        PlayerRecord& record = rig.play(250, keys);
        EXPECT_EQ(record.account, c.stored);
        const std::string& sent = rig.rt.line().sent;
        EXPECT_EQ(sent.find(kBroke) != std::string::npos, c.broke);
        EXPECT_NE(sent.find(c.lastSet ? kLosses[1] : kLosses[0]), std::string::npos);
        const std::string file = rig.ledgerBytes();
        ASSERT_EQ(file.size(), 50u);
        PlayerRecord::Bytes bytes{};
        std::copy(file.begin(), file.end(), bytes.begin());
        EXPECT_EQ(PlayerRecord::decode(bytes).account, c.stored);
    }
}

// Single precision cannot hold every account above 2^24: an all-in last
// bet that would round above the account is taken at the value just below
// it, so that a win never pays on more than the account.
TEST(CrapsGame, LastBetNeverExceedsTheAccount) {
    struct Case {
        double account;  // at the last set, all of it bet and won at 2
        const char* bet;
        double kept;
    } cases[] = {
        {67108956, "67108956", 67108952},  // would round up to 67108960
        {33554435, "33554435", 33554432},  // would round up to 33554436
        {16777217, "16777217", 16777216},  // rounds down to 16777216
        {67108960, "67108960", 67108960},  // held exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bet);
        GameRig rig(true, Side::kRemote);
        winTwentyFourSets(rig);
        rig.draws({lastOddsValue(2)});
        rig.roll(5, 6);
        PlayerRecord& record = rig.play(c.account - 24, kTwentyFourBets + c.bet + "\r\r");
        EXPECT_EQ(record.account, c.account + 2 * c.kept);
        // The board shows the bet as kept.
        const std::string field = NumberText::ofSingle(static_cast<float>(c.kept));
        EXPECT_NE(rig.rt.line().sent.find("\x1b[4;65H\x1b[36;40m" + field + "\x1b["),
                  std::string::npos);
    }
}

TEST(CrapsGame, AccountChangesOnlyAfterEnterAtTheResult) {
    GameRig rig(false);
    rig.draws({oddsValue(4)});
    rig.roll(5, 6);
    rig.rt.typeLocal("10\r");
    rig.rt.typeLocal("\r", 50);  // ENTER at the result, well after it is shown
    rig.rt.typeLocal("q\r", 60);
    PlayerRecord& record = rig.parts.ledger.record();
    record.account = 250;
    double whileShown = -1;
    rig.rt.at(40, [&] {
        EXPECT_TRUE(rig.rt.screenContains(kWins[0]));
        whileShown = record.account;
    });
    rig.parts.game.play(record);
    EXPECT_EQ(whileShown, 250);
    EXPECT_EQ(record.account, 290);
}

TEST(CrapsGame, OutOfRangeDrawsAreDrawnAgainAndWinningsAreExact) {
    GameRig rig(false, Side::kRemote);
    // Odds of 21 and 0, a die of 7 and one of 0 are drawn again.
    rig.draws({1.0f, -0.01f, oddsValue(3), 1.0f, dieValue(3), -0.1f, dieValue(4)});
    PlayerRecord& record = rig.play(16777216.5, "2.5\r\rq\r");
    // In single precision this sum would be rounded away.
    EXPECT_EQ(record.account, 16777216.5 + 7.5);
    EXPECT_NE(rig.rt.line().sent.find("Odds:  3"), std::string::npos);
    EXPECT_NE(rig.rt.line().sent.find("Total:  7"), std::string::npos);
}

TEST(CrapsGame, AccountBelowOneAdmitsNoOrdinaryBet) {
    GameRig rig(false, Side::kRemote);
    PlayerRecord& record = rig.play(0.5, "1\r0.5\r.5\rq\r");
    EXPECT_EQ(record.account, 0.5);
    EXPECT_EQ(countOf(rig.rt.line().sent, kPrompt), 4u);
}

TEST(CrapsGame, QuittingAtTheFirstPromptStoresTheCountedPlay) {
    GameRig rig(true);
    rig.parts.ledger.checkIn();
    rig.rt.typeLocal("q\r");
    rig.parts.game.play(rig.parts.ledger.record());
    const std::string file = rig.ledgerBytes();
    ASSERT_EQ(file.size(), 50u);
    PlayerRecord::Bytes bytes{};
    std::copy(file.begin(), file.end(), bytes.begin());
    EXPECT_EQ(PlayerRecord::decode(bytes),
              (PlayerRecord{"SYSOP" + std::string(25, ' '), "06-15-1992", 1, 250}));
    // The play ends on a cleared screen.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(rig.rt.screenRow(row), "") << row;
}

}  // namespace
}  // namespace rattlebone::testing
