/*
 * Draws the title as rows of coloured text and then waits for the caller. Two helpers build the
 * rows as plain data, and show() sends them to the terminal, pausing between the rows of the
 * picture. The rows carry no screen position: each lands where it does because the screen is
 * cleared first and the rows before it have been printed, so their order and number fix the
 * layout.
 */
#include "game/title_screen.h"

#include <string>
#include <vector>

#include "call/program_version.h"
#include "runtime/key_traps.h"
#include "terminal/art.h"
#include "terminal/line_editor.h"
#include "terminal/terminal.h"
#include "text/cp437.h"

namespace rattlebone {
namespace {

using Piece = Art::Piece;
using Row = Art::Row;

// Rows 1-7: the product name in block letters, in two lines (rows 1-3 and
// rows 4-6), the version, the credits and two small marks.
std::vector<Row> bannerRows() {
    // Columns are set by the blanks and characters alone, so a piece that changes its length
    // shifts the rest of its row. The version text ends its row, so its length moves nothing else.
    return {
        {{cp437("   ┬─────┐ ┌─────┐ ──┬── ──┬── ┬      ┌────┐ ┬       ┌─────┐ ┬─────┐ ┌────┐"),
          14}},
        {{cp437("   ├───┬─┘ ├─────┤   │     │   │      ├────┘ ├─────┐ │     │ │     │ ├────┘"),
          10}},
        {{cp437("   ┴   └── ┴     ┴   ┴     ┴   └───── └──    └─────┘ └─────┘ ┴     ┴ └──"), 9}},
        {{Art::blanks(25) + cp437("─┐ ┌─┐ ┌┬┐ ┬   ┌─┐ ┬─ ┌─┐ ┌─┐"), 9}},
        {{Art::blanks(25) + cp437(" │ ├─┤ │││ ├─┐ │ │ │  ├─┘ ├─┘"), 10},
         {"  Version " + std::string(kProgramVersion), 11}},
        {{Art::blanks(25) + cp437("└┘ ┴ ┴ ┴ ┴ └─┘ └─┘ ┴  └── └──") + Art::blanks(9), 14},
         {cp437("■■"), 15}},
        {{"       A door of dice and daring for your BBS, by Morvantelish", 11},
         {cp437(" «"), 15},
         {cp437("░░"), 10},
         {cp437("»"), 15}},
    };
}

// Rows 9-19: two dice with drop shadows inside a shaded frame, each row
// 54 columns from 25 blanks on.
std::vector<Row> pictureRows() {
    const std::string left = Art::blanks(25);
    // Serves as both the top and the bottom row. The side pieces between them swap ▒░ and ░▒ from
    // row to row, and as there are nine such rows, an odd number, the pattern meets both edges
    // without a break.
    const Piece edge{left + cp437("▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒"), 14, true};
    // After the blanks each row's pieces add up to 29 columns: the first row below the edge has 2
    // + 12 + 12 + 3.
    return {
        {edge},
        {{left + cp437("░▒"), 14, true},
         {cp437(" ┌─────────┐"), 15},
         {cp437(" ▄▄▄▄▄▄     "), 11, true},
         {cp437(" ▒░"), 14, true}},
        {{left + cp437("▒░"), 14, true},
         {cp437(" │"), 15},
         {" *     *", 10},
         {cp437(" │"), 15},
         {cp437(" ▄▄▄▄▄▄▄  "), 11, true},
         {cp437("   ░▒"), 14, true}},
        {{left + cp437("░▒"), 14, true},
         {cp437(" │"), 15},
         {"    *   ", 10},
         {cp437(" │"), 15},
         {cp437(" ▄▄▄▄▄▄▄▄  "), 11, true},
         {cp437("  ▒░"), 14, true}},
        {{left + cp437("▒░"), 14, true},
         {cp437(" │"), 15},
         {" *     *", 10},
         {cp437(" │"), 15},
         {cp437(" ▄▄▄▄▄▄▄▄▄  "), 11, true},
         {cp437(" ░▒"), 14, true}},
        {{left + cp437("░▒"), 14, true},
         {cp437(" └─────────┘┌─────────┐ "), 15},
         {cp437(" ▒░"), 14, true}},
        {{left + cp437("▒░"), 14, true},
         {cp437("  ▀▀▀▀▀▀▀▀▀"), 11, true},
         {cp437(" │"), 15},
         {" *   ", 12},
         {cp437("    │ "), 15},
         {cp437(" ░▒"), 14, true}},
        {{left + cp437("░▒"), 14, true},
         {cp437("   ▀▀▀▀▀▀▀▀"), 11, true},
         {cp437(" │         │"), 15},
         {cp437("  ▒░"), 14, true}},
        {{left + cp437("▒░"), 14, true},
         {cp437("    ▀▀▀▀▀▀▀"), 11, true},
         {cp437(" │   "), 15},
         {"    *", 12},
         {cp437(" │"), 15},
         {cp437("  ░▒"), 14, true}},
        {{left + cp437("░▒"), 14, true},
         {cp437("     ▀▀▀▀▀▀"), 11, true},
         {cp437(" └─────────┘ "), 15},
         {cp437(" ▒░"), 14, true}},
        {edge},
    };
}

}  // namespace

void TitleScreen::show() {
    terminal_.clearScreen();
    for (const Row& row : bannerRows()) Art::printLine(terminal_, row);
    // Leaves row 8 empty between the banner's seven rows and the picture's eleven.
    terminal_.printLine();
    for (const Row& row : pictureRows()) {
        Art::printLine(terminal_, row);
        traps_.busyPause(kRowPauseSteps);
    }
    terminal_.printLine();
    // With the eleven pauses after the picture's rows this makes twelve, 1200 steps in all before
    // the prompt.
    traps_.busyPause(kRowPauseSteps);
    editor_.waitForEnter();
}

}  // namespace rattlebone
