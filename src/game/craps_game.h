#pragma once

#include "call/call_context.h"
#include "ledger/player_record.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class Terminal;
class LineEditor;
class DiceView;
class InstructionsPage;
class PlayerLedger;

// One play of craps: up to 25 sets, each a bet, drawn odds and the dice
// deciding it by the come-out and point rules. A win adds bet x odds to the
// account (the bet in single precision), a loss takes the amount typed. The
// last set asks for at least half of the account and pays higher odds. The
// play ends after the 25th set, on "Q", or when a loss leaves nothing: less
// than the smallest bet counts as nothing and is taken too.
class CrapsGame {
  public:
    static constexpr float kSets = 25;
    static constexpr float kMaxBet = 10000;

    CrapsGame(RuntimeServices& runtime, CallContext& call, Terminal& terminal, LineEditor& editor,
              DiceView& dice, InstructionsPage& instructions, PlayerLedger& ledger);

    // Plays on the record's account, changed in place; when the play is
    // over stores the record through the ledger, clears the screen and
    // returns.
    void play(PlayerRecord& record);
    // Rolls two dice, has them shown and sets `total`.
    void rollDice();

    // Game state of the play in progress (whole numbers held as floats,
    // as the table's single-precision values).
    float rollsLeft = 0;  // sets still to play; the set played at 1 is the last
    float maxBet = 0;
    float bet = 0;
    float odds = 0;
    float total = 0;
    float point = 0;

  private:
    enum class BetAnswer { kBet, kQuit, kInstructions };

    void showTable(double account);
    BetAnswer takeOrdinaryBet(double account);
    void takeLastBet(double account);
    void showBet();
    void showOdds();
    // Rolls the set out: true when it is won.
    bool decideSet();
    // The account once the set is decided.
    double settle(double account, bool won) const;
    void announce(bool won);
    // floor(random x range) + low, drawn again until it lies in low..high.
    float draw(float range, float low, float high);

    RuntimeServices& runtime_;
    CallContext& call_;
    Terminal& terminal_;
    LineEditor& editor_;
    DiceView& dice_;
    InstructionsPage& instructions_;
    PlayerLedger& ledger_;
    // The accepted bet as typed, in double precision, which a loss takes.
    double staked_ = 0;
};

}  // namespace rattlebone
