#pragma once

#include <limits>

namespace rattlebone {

// What a play needs of an account. Every play begins with ordinary sets,
// which take no bet below 1, and ends with a last set that takes at least
// half of the account; a bet is held in single precision. An account below
// the smallest bet can place no bet when a play begins, and one whose half
// is more than single precision holds can finish none.
class AccountRule {
  public:
    // The smallest bet a play accepts (the ordinary sets' lower limit).
    static constexpr double kSmallestBet = 1;
    // The largest amount a bet can be: the largest single-precision value.
    static constexpr double kLargestBet = std::numeric_limits<float>::max();

    // An account a play can use: a finite one of at least the smallest
    // bet, and no more than twice the largest.
    static bool usable(double account);
};

}  // namespace rattlebone
