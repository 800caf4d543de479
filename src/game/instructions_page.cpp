/*
 * Shows the rules as a fixed page of coloured lines and holds it until ENTER. The table is not put
 * back afterwards: CrapsGame draws it anew when a bet prompt returns kInstructions, with no set
 * counted off.
 */
#include "game/instructions_page.h"

#include <array>

#include "terminal/art.h"
#include "terminal/line_editor.h"
#include "terminal/terminal.h"

namespace rattlebone {
namespace {

// One piece a line; an empty line has none.
const std::array<Art::Row, 18>& page() {
    // The numbers in the text are typed by hand and must follow CrapsGame: 24 ordinary sets and a
    // last one from kSets, odds from draw(20, 1, 20) and draw(9, 2, 10), the limit from kMaxBet.
    static const std::array<Art::Row, 18> lines = {{
        {},
        {{"  -- Rattlebonejamboree Instructions --", 10}},
        {},
        {{"     The rules of Rattlebonejamboree are the standard craps rules. If you", 11}},
        {{"  roll a 7 or an 11 on the first roll, you win. If you roll a 2, 3, or 12,", 11}},
        {{"  you lose. If you roll any other number, that number becomes your point.", 11}},
        {{"  You then roll the dice until you either roll your point or you roll a 7. If", 11}},
        {{"  you roll the point, then you win. If you roll a 7, you lose.", 11}},
        {},
        {{"     In addition, Rattlebonejamboree has another feature thrown in. That", 10}},
        {{"  feature is the varying odds. If you win, you are awarded your bet", 10}},
        {{"  multiplied by the odds. Odds on the first 24 sets of rolls are between 1", 10}},
        {{"  and 20. If you lose, you only lose your bet. Max bet is $10,000.", 10}},
        {},
        {{"     On the last roll, you must bet at least half of your account. Here the", 11}},
        {{"  odds are 2 to 10, promising a big payoff if you win, a substantial cut if", 11}},
        {{"  you lose.", 11}},
        {},
    }};
    return lines;
}

}  // namespace

void InstructionsPage::show() {
    terminal_.clearScreen();
    for (const Art::Row& line : page()) Art::printLine(terminal_, line);
    editor_.waitForEnter();
}

}  // namespace rattlebone
