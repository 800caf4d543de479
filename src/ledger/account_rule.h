#pragma once

#include <limits>

namespace rattlebone {

// The one rule for an account, for the door, the standings and the sysop's
// tool alike. Every play begins with ordinary sets, which take no bet below
// 1, and ends with a last set that takes at least half of the account; a
// bet is held in single precision. An account below the smallest bet can
// place no bet when a play begins. No play reaches an account of 1E+16,
// the first the door's 16-digit number text writes with an exponent: one
// that large, like a negative one or one that is no finite number, is
// damage.
class AccountRule {
  public:
    // The smallest bet a play accepts (the ordinary sets' lower limit).
    static constexpr double kSmallestBet = 1;
    // The largest amount a bet can be: the largest single-precision value.
    static constexpr double kLargestBet = std::numeric_limits<float>::max();

    // The first account no play reaches.
    static constexpr double kLimit = 1e16;

    // An account the ledger may hold: from 0 (a broke one, which the
    // check-in restarts) to below the limit. Anything else is damage,
    // flagged by `rattlebone ledger check`.
    static bool held(double account) { return account >= 0 && account < kLimit; }
    // An account as the standings rank and show it: damage counts as 0,
    // the broke account the door restarts.
    static double ranked(double account) { return held(account) ? account : 0; }
    // An account a play can use as it stands: one the ledger may hold, of
    // at least the smallest bet. The check-in restarts any other at 250.
    static bool usable(double account) { return held(account) && account >= kSmallestBet; }
};

}  // namespace rattlebone
