#pragma once

#include "call/call_context.h"

namespace rattlebone {

class Terminal;
class KeyTraps;
class ClosingSequence;
class PlayerLedger;

// The caller's way into a play: the ledger's check-in, and for a caller who
// has used up today's plays the refusal screen and the closing sequence,
// which ends the call.
class Admission {
  public:
    static constexpr int kRefusalPauseSteps = 1500;

    Admission(CallContext& call, Terminal& terminal, KeyTraps& traps, ClosingSequence& closing,
              PlayerLedger& ledger)
        : call_(call), terminal_(terminal), traps_(traps), closing_(closing), ledger_(ledger) {}

    // Returns once the caller's record is checked in; does not return for
    // a caller turned away.
    void checkIn();

  private:
    [[noreturn]] void refuse();

    CallContext& call_;
    Terminal& terminal_;
    KeyTraps& traps_;
    ClosingSequence& closing_;
    PlayerLedger& ledger_;
};

}  // namespace rattlebone
