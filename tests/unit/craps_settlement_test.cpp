#include <gtest/gtest.h>

#include <string>

#include "game/craps_game.h"
#include "game_rig.h"

namespace rattlebone::testing {
namespace {

const std::string kBroke = "I'm sorry, you have lost all of your money! Try again next play.";

// 24 lost sets of a bet of 1 (a come-out of 2) from an account 24 higher
// bring the play to its last set with the account asked for; every set
// leaves at least 1 on the way.
std::string loseTwentyFourSets(GameRig& rig) {
    std::string keys;
    for (int i = 0; i < 24; ++i) {
        rig.draws({oddsValue(1)});
        rig.roll(1, 1);
        keys += "1\r\r";
    }
    return keys;
}

// How a bet settles when single precision cannot hold the amount typed or
// the account: a bet of the whole account, lost, leaves exactly 0 and the
// broke message; a win pays the single-precision bet x odds; and no loss
// leaves an account between 0 and 1, which no play could bet from.
TEST(CrapsGame, BetsSettleWithNothingLeftBelowTheSmallestBet) {
    struct Case {
        const char* what;
        bool lastSet;
        double account;  // when the bet is placed
        const char* bet;
        int odds;  // 0: the set is lost
        double left;
        const char* shown;  // the account on the next board, when there is one
    } cases[] = {
        // Around 1, on an ordinary set.
        {"all of 1.1 lost", false, 1.1, "1.1", 0, 0, nullptr},
        // 1.1 in single precision is 1.10000002384185791015625.
        {"all of 1.1 won at 13", false, 1.1, "1.1", 13, 1.1 + 13 * 1.10000002384185791015625,
         " 15.40000030994415"},
        {"1.1 of 2.1 lost leaves the 1 that was not bet", false, 2.1, "1.1", 0, 1, " 1"},
        {"the five characters nearest all of 15.40000031, lost", false,
         1.1 + 13 * 1.10000002384185791015625, "15.4", 0, 0, nullptr},
        {"1 of 1.5 lost: the 0.5 left is no bet", false, 1.5, "1", 0, 0, nullptr},
        // On the last set, around 1 and around 2^24 and above.
        {"half of 1.5 lost: the 0.75 left is no bet", true, 1.5, ".75", 0, 0, nullptr},
        {"all of 304198.40016174316 lost", true, 304198.40016174316, "304198.40016174316", 0, 0,
         nullptr},
        // The nearest single-precision value is 304198.40625.
        {"all of 304198.40016174316 won at 2", true, 304198.40016174316, "304198.40016174316", 2,
         304198.40016174316 + 2 * 304198.40625, nullptr},
        {"all of 2^24 + 0.5 lost", true, 16777216.5, "16777216.5", 0, 0, nullptr},
        {"all of 2^24 + 1 lost", true, 16777217, "16777217", 0, 0, nullptr},
        {"all of 33554435 lost", true, 33554435, "33554435", 0, 0, nullptr},
        {"all of 67108956 lost", true, 67108956, "67108956", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRig rig(false, Side::kRemote);
        std::string keys = c.lastSet ? loseTwentyFourSets(rig) : "";
        if (c.lastSet) {
            rig.draws({lastOddsValue(c.odds == 0 ? 2 : c.odds)});
        } else {
            rig.draws({oddsValue(c.odds == 0 ? 1 : c.odds)});
        }
        if (c.odds == 0) {
            rig.roll(6, 6);
        } else {
            rig.roll(5, 6);
        }
        const bool broke = c.left == 0;
        // ENTER at the result; then ENTER at the broke message, or "q" at
        // the next board (the last set has none).
        keys += std::string(c.bet) + "\r\r" + (broke ? "\r" : c.lastSet ? "" : "q\r");
        // A play still asking for a bet when the keys run out ends the call.
        EXPECT_NO_THROW(rig.play(c.lastSet ? c.account + 24 : c.account, keys));
        EXPECT_EQ(rig.parts.ledger.record().account, c.left);
        const std::string file = rig.ledgerBytes();
        EXPECT_EQ(file.size(), 50u);
        if (file.size() == 50) {
            PlayerRecord::Bytes bytes{};
            std::copy(file.begin(), file.end(), bytes.begin());
            EXPECT_EQ(PlayerRecord::decode(bytes).account, c.left);
        }

        const std::string& sent = rig.rt.line().sent;
        EXPECT_EQ(sent.find(kBroke) != std::string::npos, broke);
        if (c.shown != nullptr) {
            const std::size_t board = sent.rfind("Account: ");
            EXPECT_EQ(sent.substr(board, sent.find('\r', board) - board),
                      std::string("Account: ") + c.shown);
        }
        EXPECT_TRUE(rig.rt.scriptedRandom().values.empty());
    }
}

}  // namespace
}  // namespace rattlebone::testing
