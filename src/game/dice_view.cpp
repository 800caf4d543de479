/*
 * Draws the craps table, by cursor position in ANSI mode and as successive text lines otherwise,
 * with call_.ansi read at each roll. In ANSI mode drawTable has to come first: it paints the frame
 * and the placeholder values, and showRoll then overwrites just the dice and the Roll field.
 * CrapsGame writes point, odds and bet over their placeholders itself, so its columns and the ones
 * here must agree.
 */
#include "game/dice_view.h"

#include <array>

#include "terminal/art.h"
#include "terminal/board_header.h"
#include "terminal/terminal.h"
#include "text/cp437.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

using Row = Art::Row;

// The board's frame and labels, rows 1-7, 78 columns.
const std::array<Row, 7>& boardRows() {
    // Built on the first call and kept from then on, so BoardHeader::row() is asked once.
    static const std::array<Row, 7> rows = [] {
        const Row side = {{" " + cp437("│") + Art::blanks(75) + cp437("│"), 11}};
        // The blanks fill each row out to the frame: the Roll row is 2 + 35 + 5 + 8 + 15 + 12 + 1
        // = 78 columns. A longer label needs as many blanks fewer, or the right side moves out of
        // line.
        return std::array<Row, 7>{
            BoardHeader::row(),
            side,
            Row{{cp437(" │"), 11},
                {Art::blanks(35) + "Roll:" + Art::blanks(8), 10},
                {"    Account:   ", 14},
                {Art::blanks(12) + cp437("│"), 11}},
            Row{{cp437(" │"), 11},
                {Art::blanks(35) + "Point:" + Art::blanks(7), 14},
                {"    Bet:   ", 10},
                {Art::blanks(16) + cp437("│"), 11}},
            Row{{cp437(" │"), 11},
                {Art::blanks(35) + "Odds:" + Art::blanks(8), 10},
                {"    Rolls:     ", 14},
                {Art::blanks(12) + cp437("│"), 11}},
            side,
            Row{{cp437(" └────────────────────────────────╢"), 11},
                {" Max Bet", 12},
                {" $10,000", 15},
                {cp437(" ╟────────────────────────┘"), 11}},
        };
    }();
    return rows;
}

// The kinds of row a face is made of.
enum class FaceRow { kEmpty, kLeft, kRight, kCentre, kCentreOfFive, kBoth };

// Pip rows 1-3 of faces 1-6.
constexpr std::array<std::array<FaceRow, 3>, 6> kFaces = {{
    {FaceRow::kEmpty, FaceRow::kCentre, FaceRow::kEmpty},
    {FaceRow::kLeft, FaceRow::kEmpty, FaceRow::kRight},
    {FaceRow::kLeft, FaceRow::kCentre, FaceRow::kRight},
    {FaceRow::kBoth, FaceRow::kEmpty, FaceRow::kBoth},
    {FaceRow::kBoth, FaceRow::kCentreOfFive, FaceRow::kBoth},
    {FaceRow::kBoth, FaceRow::kBoth, FaceRow::kBoth},
}};

// A pip row of the board's dice: frame pieces in 15, pip pieces in 10.
Row ansiPipRow(FaceRow kind) {
    const std::string side = cp437("│");
    switch (kind) {
        case FaceRow::kEmpty:
            return {{side + Art::blanks(11) + side, 15}};
        case FaceRow::kLeft:
            return {{side, 15}, {" *", 10}, {Art::blanks(9) + side, 15}};
        case FaceRow::kRight:
            return {{side, 15}, {Art::blanks(9) + "*", 10}, {" " + side, 15}};
        case FaceRow::kCentre:
            return {{side, 15}, {Art::blanks(5) + "*", 10}, {Art::blanks(5) + side, 15}};
        // Looks the same as kCentre; the two differ in which colour the blanks right of the pip
        // are printed in.
        case FaceRow::kCentreOfFive:
            return {{side, 15}, {Art::blanks(5) + "*" + Art::blanks(4), 10}, {" " + side, 15}};
        case FaceRow::kBoth:
            return {{side, 15}, {" *       *", 10}, {" " + side, 15}};
    }
    return {};
}

const char* plainPipRow(FaceRow kind) {
    switch (kind) {
        case FaceRow::kEmpty:
            return "|           |";
        case FaceRow::kLeft:
            return "| *         |";
        case FaceRow::kRight:
            return "|         * |";
        case FaceRow::kCentre:
        case FaceRow::kCentreOfFive:
            return "|     *     |";
        case FaceRow::kBoth:
            return "| *       * |";
    }
    return "";
}

}  // namespace

void DiceView::drawTable(double account, float rollsLeft) {
    terminal_.clearScreen();
    terminal_.at(1, 1);
    for (const Row& row : boardRows()) Art::printLine(terminal_, row);
    terminal_.at(3, 45);
    terminal_.print("--", 11);
    terminal_.at(3, 65);
    terminal_.print(NumberText::ofDouble(account), 15);
    terminal_.at(4, 45);
    terminal_.print("None", 15);
    terminal_.at(4, 65);
    terminal_.print("None", 11);
    terminal_.at(5, 45);
    // CrapsGame later writes the odds from column 44 over the dashes at 45-46, and " to 1" stays
    // behind them.
    terminal_.print("-- to 1", 11);
    terminal_.at(5, 65);
    terminal_.print(NumberText::ofSingle(rollsLeft), 15);
}

void DiceView::showRoll(int first, int second, float total) {
    drawFace(first, kFirstDieColumn);
    drawFace(second, kSecondDieColumn);
    if (call_.ansi) {
        terminal_.at(3, 44);
        // Padded to three, the total fills columns 44-46: it covers the "--" of drawTable, and a 7
        // after a 12 leaves no digit of the 12 behind.
        terminal_.print(Text::padLeft(NumberText::ofSingle(total), 3), 11);
    } else {
        terminal_.pendingLine = "Total: " + NumberText::ofSingle(total);
        terminal_.printLine();
    }
}

void DiceView::drawFace(int value, int column) {
    // A 5 takes kFaces[4]: two pips, one in the middle, two. Outside 1-6 at() throws
    // std::out_of_range, for 0 too, since -1 becomes a huge index.
    const auto& pips = kFaces.at(static_cast<std::size_t>(value - 1));
    if (call_.ansi) {
        terminal_.at(2, column);
        terminal_.print(cp437("┌───────────┐"), 15);
        for (int i = 0; i < 3; ++i) {
            // The three pip rows go on board rows 3-5, between the borders on 2 and 6.
            terminal_.at(3 + i, column);
            Art::print(terminal_, ansiPipRow(pips[static_cast<std::size_t>(i)]));
        }
        terminal_.at(6, column);
        terminal_.print(cp437("└───────────┘"), 15);
        return;
    }
    terminal_.pendingLine = "+-----------+";
    terminal_.printLine();
    for (FaceRow kind : pips) {
        terminal_.pendingLine = plainPipRow(kind);
        terminal_.printLine();
    }
    terminal_.pendingLine = "+-----------+";
    terminal_.printLine();
}

}  // namespace rattlebone
