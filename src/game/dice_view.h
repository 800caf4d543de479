#pragma once

#include <string>

#include "call/call_context.h"

namespace rattlebone {

class Terminal;

// What the player sees of the table. In ANSI mode: a framed board on rows
// 1-7 with labelled value fields, and the two dice drawn as 13-column boxes
// inside it. In plain mode: each die as five text lines, one under the
// other, and a total line.
class DiceView {
  public:
    // Columns at which the two dice are drawn on the board.
    static constexpr int kFirstDieColumn = 5;
    static constexpr int kSecondDieColumn = 19;

    DiceView(CallContext& call, Terminal& terminal) : call_(call), terminal_(terminal) {}

    // ANSI mode only: clears the screen and draws the board with its
    // initial field texts, the account and the sets left among them.
    void drawTable(double account, float rollsLeft);
    // Both faces, then the total.
    void showRoll(int first, int second, float total);
    // One face (1-6): at `column` on rows 2-6 of the board, or in plain
    // mode as five lines (the column is then not used).
    void drawFace(int value, int column);

  private:
    CallContext& call_;
    Terminal& terminal_;
};

}  // namespace rattlebone
