#include "ledger/account_rule.h"

namespace rattlebone {

bool AccountRule::usable(double account) {
    // NaN fails both comparisons and infinity the second, so a damaged
    // account is never usable.
    return account >= kSmallestBet && account / 2 <= kLargestBet;
}

}  // namespace rattlebone
