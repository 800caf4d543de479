#include "game/instructions_page.h"

#include <array>

#include "terminal/line_editor.h"
#include "terminal/terminal.h"

namespace rattlebone {
namespace {

struct Line {
    const char* text;  // nullptr: an empty row
    int colour;
};

constexpr std::array<Line, 18> kPage = {{
    {nullptr, 0},
    {"  -- Rattlebonejamboree Instructions --", 10},
    {nullptr, 0},
    {"     The rules of Rattlebonejamboree are the standard craps rules. If you", 11},
    {"  roll a 7 or an 11 on the first roll, you win. If you roll a 2, 3, or 12,", 11},
    {"  you lose. If you roll any other number, that number becomes your point.", 11},
    {"  You then roll the dice until you either roll your point or you roll a 7. If", 11},
    {"  you roll the point, then you win. If you roll a 7, you lose.", 11},
    {nullptr, 0},
    {"     In addition, Rattlebonejamboree has another feature thrown in. That", 10},
    {"  feature is the varying odds. If you win, you are awarded your bet", 10},
    {"  multiplied by the odds. Odds on the first 24 sets of rolls are between 1", 10},
    {"  and 20. If you lose, you only lose your bet. Max bet is $10,000.", 10},
    {nullptr, 0},
    {"     On the last roll, you must bet at least half of your account. Here the", 11},
    {"  odds are 2 to 10, promising a big payoff if you win, a substantial cut if", 11},
    {"  you lose.", 11},
    {nullptr, 0},
}};

}  // namespace

void InstructionsPage::show() {
    terminal_.clearScreen();
    for (const Line& line : kPage) {
        if (line.text != nullptr) terminal_.print(line.text, line.colour);
        terminal_.printLine();
    }
    editor_.waitForEnter();
}

}  // namespace rattlebone
