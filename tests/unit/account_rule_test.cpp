#include "ledger/account_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "game_rig.h"
#include "ledger/player_ledger.h"

namespace rattlebone::testing {
namespace {

// The check-in starts an account that no play can use again at 250: one
// below the smallest bet, from which no set of a play can be bet, and one
// no play reaches (damage). Every other account is played on as it stands.
TEST(AccountRule, CheckInRestartsAnAccountNoPlayCanUse) {
    const double belowLimit = std::nextafter(AccountRule::kLimit, 0.0);
    struct Case {
        double stored;
        double playedOn;
    } cases[] = {
        {0.0251617431640625, 250},  // as a rounded all-in last bet once left it
        {9.5e-08, 250},             // as a rounded all-in bet of 1.1 once left it
        {0.75, 250},
        {std::nextafter(1.0, 0.0), 250},
        {1, 1},
        {belowLimit, belowLimit},
        {AccountRule::kLimit, 250},
        {-5, 250},
        {HUGE_VAL, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GameRig rig;
        const PlayerRecord before{std::string("SYSOP") + std::string(25, ' '), "06-14-1992", 1,
                                  c.stored};
        const PlayerRecord::Bytes bytes = before.encode();
        std::ofstream(rig.rt.path("crapuser.dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ASSERT_TRUE(rig.parts.ledger.checkIn());
        EXPECT_EQ(rig.parts.ledger.record().account, c.playedOn);
    }
}

}  // namespace
}  // namespace rattlebone::testing
