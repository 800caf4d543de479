#include "game/craps_game.h"

#include <array>
#include <cmath>
#include <string>

#include "game/dice_view.h"
#include "game/instructions_page.h"
#include "ledger/account_rule.h"
#include "ledger/player_ledger.h"
#include "terminal/line_editor.h"
#include "terminal/terminal.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

struct Message {
    const char* text;
    int colour;
};

// Indexed by rollsLeft MOD 5, taken before the set is counted off.
constexpr std::array<Message, 5> kWinMessages = {{
    {"You win, but let's see about next time. . .", 11},
    {"Good Job! Now let's see how fast you can lose it.", 10},
    {"Okay you lucky dog, you won this roll.", 12},
    {"You've won! Happy earnings!", 14},
    {"Congrats, gambler. May your luck continue! ", 15},
}};
constexpr std::array<Message, 5> kLossMessages = {{
    {"Hah! You lost. Hand over the money or I'll have to introduce you to Bubba.", 14},
    {"I'm so sorry, you have lost this roll. Better luck next time.", 10},
    {"Thank you, thank you, thank you. I can always use the extra cash!", 11},
    {"Whoops. You lost your bet.", 15},
    {"Gimme the money, you lost this roll.", 12},
}};

// Single precision holds every whole amount up to 2^24.
constexpr double kWholeAmountsHeld = 16777216;

// The bet as the game keeps it in single precision, for the board and the
// winnings: the value nearest the amount typed, except that an amount above
// 2^24 (where single precision no longer holds every whole amount) that
// would round up past the account is taken at the value just below, so that
// a win never pays on more than the account. The amount is at most
// AccountRule::kLargestBet, which single precision holds.
float betKept(double amount, double account) {
    auto bet = static_cast<float>(amount);
    if (amount > kWholeAmountsHeld && static_cast<double>(bet) > account)
        bet = std::nextafter(bet, 0.0f);
    return bet;
}

}  // namespace

CrapsGame::CrapsGame(RuntimeServices& runtime, CallContext& call, Terminal& terminal,
                     LineEditor& editor, DiceView& dice, InstructionsPage& instructions,
                     PlayerLedger& ledger)
    : runtime_(runtime),
      call_(call),
      terminal_(terminal),
      editor_(editor),
      dice_(dice),
      instructions_(instructions),
      ledger_(ledger) {}

void CrapsGame::play(PlayerRecord& record) {
    rollsLeft = kSets;
    maxBet = kMaxBet;
    while (rollsLeft != 0) {
        showTable(record.account);
        if (rollsLeft > 1) {
            BetAnswer answer = takeOrdinaryBet(record.account);
            if (answer == BetAnswer::kQuit) break;
            if (answer == BetAnswer::kInstructions) continue;
            odds = draw(20, 1, 20);
        } else {
            takeLastBet(record.account);
            odds = draw(9, 2, 10);
        }
        // From the first bet on the play counts, whatever ends the call.
        ledger_.noteProgress(record.account);
        showOdds();
        bool won = decideSet();
        const double settled = settle(record.account, won);
        // Decided by the dice, the set is the caller's even if the call
        // ends before it is announced.
        ledger_.noteProgress(settled);
        announce(won);
        // The account changes only now that the result has been seen.
        rollsLeft -= 1;
        record.account = settled;
        if (won || record.account > 0) continue;
        terminal_.clearScreen();
        terminal_.print("I'm sorry, you have lost all of your money! Try again next play.", 12);
        terminal_.printLine();
        terminal_.printLine();
        editor_.waitForEnter();
        break;
    }
    // The ledger writes its own in-memory record: this one.
    if (&record != &ledger_.record()) ledger_.record() = record;
    ledger_.store();
    terminal_.clearScreen();
}

void CrapsGame::showTable(double account) {
    if (call_.ansi) {
        dice_.drawTable(account, rollsLeft);
        return;
    }
    terminal_.clearScreen();
    terminal_.pendingLine = "Account: " + NumberText::ofDouble(account);
    terminal_.printLine();
    terminal_.pendingLine = "Rolls:   " + NumberText::ofSingle(rollsLeft);
    terminal_.printLine();
    terminal_.pendingLine = "Max Bet: 10,000";
    terminal_.printLine();
    terminal_.printLine();
    terminal_.printLine();
}

CrapsGame::BetAnswer CrapsGame::takeOrdinaryBet(double account) {
    for (;;) {
        terminal_.at(9, 3);
        terminal_.print("Enter bet, or <", 10);
        terminal_.print("I", 15);
        terminal_.print("> for Instructions, or <", 10);
        terminal_.print("Q", 11);
        terminal_.print("> to Quit: ", 10);
        terminal_.print("", 15);
        editor_.maxInputLength = 5;
        editor_.readLine();
        const std::string answer = Text::upperCase(editor_.inputLine);
        if (answer == "Q") return BetAnswer::kQuit;
        terminal_.at(9, 3);
        terminal_.pendingLine = std::string(60, ' ');
        terminal_.printLine();
        if (answer == "I") {
            instructions_.show();
            return BetAnswer::kInstructions;
        }
        double value = NumberText::valueOf(editor_.inputLine);
        if (value > maxBet || value > account || value < AccountRule::kSmallestBet) continue;
        staked_ = value;
        bet = betKept(value, account);
        showBet();
        return BetAnswer::kBet;
    }
}

void CrapsGame::takeLastBet(double account) {
    for (;;) {
        terminal_.at(9, 3);
        terminal_.print("Enter bet (must be half of your account): ", 10);
        terminal_.print("", 15);
        // No length is set: the limit is what the last completed line left.
        editor_.readLine();
        terminal_.at(9, 3);
        terminal_.pendingLine = std::string(65, ' ');
        terminal_.printLine();
        double value = NumberText::valueOf(editor_.inputLine);
        // Half of the account is kept exact: 251 admits 125.5, not 125. An
        // amount beyond single precision is too large for any bet.
        if (value > account || value < account / 2 || value > AccountRule::kLargestBet) continue;
        staked_ = value;
        bet = betKept(value, account);
        showBet();
        return;
    }
}

void CrapsGame::showBet() {
    if (!call_.ansi) return;
    terminal_.at(4, 65);
    terminal_.print(Text::padLeft(NumberText::ofSingle(bet), 4), 11);
}

void CrapsGame::showOdds() {
    std::string text = NumberText::ofSingle(odds);
    if (call_.ansi) {
        if (text.size() == 2) text.insert(0, 1, ' ');
        terminal_.at(5, 44);
        terminal_.print(text, 11);
        return;
    }
    terminal_.pendingLine = "Odds: " + text;
    terminal_.printLine();
}

bool CrapsGame::decideSet() {
    rollDice();
    if (total == 7 || total == 11) return true;
    if (total < 4 || total == 12) return false;
    point = total;
    if (call_.ansi) {
        terminal_.at(4, 44);
        terminal_.print(Text::padLeft(NumberText::ofSingle(point) + "  ", 5), 15);
    } else {
        terminal_.pendingLine = "Point: " + NumberText::ofSingle(point);
        terminal_.printLine();
    }
    for (;;) {
        terminal_.at(9, 1);
        editor_.waitForEnter();
        terminal_.at(9, 1);
        terminal_.pendingLine = std::string(65, ' ');
        terminal_.printLine();
        rollDice();
        if (total == 7) return false;
        if (total == point) return true;
    }
}

double CrapsGame::settle(double account, bool won) const {
    if (won) return account + static_cast<double>(bet) * static_cast<double>(odds);
    // A loss takes the amount typed, so that a bet of the whole account
    // leaves exactly 0 whatever single precision made of it; and what a
    // loss leaves below the smallest bet, which no play can use, goes with
    // it.
    const double left = account - staked_;
    return left >= AccountRule::kSmallestBet ? left : 0;
}

void CrapsGame::announce(bool won) {
    auto remainder = static_cast<std::size_t>(std::fmod(rollsLeft, 5.0f));
    const Message& message = won ? kWinMessages[remainder] : kLossMessages[remainder];
    terminal_.at(10, 3);
    terminal_.print(message.text, message.colour);
    terminal_.printLine();
    terminal_.printLine();
    editor_.waitForEnter();
}

float CrapsGame::draw(float range, float low, float high) {
    for (;;) {
        float value = std::floor(runtime_.random().next() * range) + low;
        if (value >= low && value <= high) return value;
    }
}

void CrapsGame::rollDice() {
    float first = draw(6, 1, 6);
    float second = draw(6, 1, 6);
    total = first + second;
    dice_.showRoll(static_cast<int>(first), static_cast<int>(second), total);
}

}  // namespace rattlebone
