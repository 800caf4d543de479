/*
 * Feeds byte strings to an AnsiCanvas and compares the grid they leave: where glyphs land, then
 * their colours, then the limits on size and position. The first two tests are tables in which
 * every case gets a fresh canvas, so no cursor or colour carries over. Where only glyphs count,
 * the canvas is reduced to rows of text.
 */
#include "terminal/ansi_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rattlebone::testing {
namespace {

// The canvas's rows as text, trailing blanks removed.
std::vector<std::string> rowsOf(const AnsiCanvas& canvas) {
    std::vector<std::string> rows;
    for (int row = 0; row < canvas.height(); ++row) {
        std::string text;
        for (int column = 0; column < canvas.width(); ++column)
            text += static_cast<char>(canvas.at(row, column).glyph);
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row stays
        // in the list as an empty string.
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
}

AnsiCanvas painted(const std::string& bytes, int columns = AnsiCanvas::kColumns) {
    AnsiCanvas canvas(columns);
    canvas.write(bytes);
    return canvas;
}

TEST(AnsiCanvas, PlacesTextAsTheCursorMoves) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows;
    };
    // The number of rows is compared too: clearing the screen keeps the two rows already reached,
    // hence {"N", ""}. In the case of the four moves, B lands in column 4 of row 1 and C in column
    // 5 of row 2; 4 to the right puts D in column 10, and 3 back from column 11 puts E in column
    // 8. Some literals are split after an escape because a following hex digit, as in "\x1a" "B",
    // would be read as part of it. The string with a NUL needs its length given, or it would end
    // there.
    const Case cases[] = {
        {"CR LF ends a line", "AB\r\nC", {"AB", "C"}},
        {"LF alone keeps the column", "AB\nC", {"AB", "  C"}},
        {"back space and tab", "AB\bC\tD", {"AC      D"}},
        {"a position, 1-based, row first", "\x1b[3;5HX\x1b[HY", {"Y", "", "    X"}},
        {"f positions too; defaults are 1", "\x1b[2;2fZ\x1b[;3fQ", {"  Q", " Z"}},
        {"up, down, right and left",
         "\x1b[3;3HA\x1b[2AB\x1b[BC\x1b[4CD\x1b[3DE",
         {"   B", "    C  E D", "  A"}},
        {"moves stop at the edges",
         "\x1b[5D\x1b[9AX\x1b[200CY",
         {"X" + std::string(78, ' ') + "Y"}},
        {"a position past the width is the last column",
         "\x1b[1;300HZ",
         {std::string(79, ' ') + "Z"}},
        {"clear screen erases and homes", "old\r\ntext\x1b[2JN", {"N", ""}},
        {"erase to the end of the line", "ABCDEF\x1b[1;3H\x1b[K", {"AB"}},
        {"erase to the start and the whole line",
         "ABCDEF\x1b[1;3H\x1b[1K\r\nGH\x1b[2K",
         {"   DEF", ""}},
        {"save and restore the cursor", "A\x1b[s\x1b[3;1HB\x1b[uC", {"AC", "", "B"}},
        {"a long line wraps", std::string(81, 'x'), {std::string(80, 'x'), "x"}},
        {"a full line then CR LF adds no empty row",
         std::string(80, 'y') + "\r\nZ",
         {std::string(80, 'y'), "Z"}},
        {"the end-of-file mark ends the text",
         "A\x1a"
         "B\r\nC",
         {"A"}},
        {"other control bytes are the PC's glyphs; NUL and BEL paint nothing",
         std::string("\x01\x00\x07\x02", 4),
         {"\x01\x02"}},
        {"sequences outside the set are passed over",
         "\x1b[?25lA\x1b[6nB\x1b(0C\x1b"
         "7D\x1b[1 qE",
         {"ABCDE"}},
        {"a control byte cuts a sequence off and acts", "A\x1b[1\r\nB", {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rowsOf(painted(c.bytes)), c.rows);
    }
}

TEST(AnsiCanvas, ColoursFollowTheGraphicsSequences) {
    using Cell = AnsiCanvas::Cell;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Cell> cells;  // row 0 from column 0
    };
    // A colour is the last digit of its ANSI number, plus 8 when bright: bold 36 gives 6 + 8 = 14,
    // and 102 gives 2 + 8 = 10. 39 and 49 reset the colours but not bold, so B is 15 on 0. In
    // 38;5;1 the 1 belongs to the colour; taken as bold it would make A 15 instead of 7.
    const Case cases[] = {
        {"plain text is white on black", "A", {{'A', 7, 0}}},
        {"the door's bold cyan, then a reset",
         "\x1b[1m\x1b[36;40mA\x1b[0mB",
         {{'A', 14, 0}, {'B', 7, 0}}},
        {"colour without bold is the normal one",
         "\x1b[32mA\x1b[1mB\x1b[22mC",
         {{'A', 2, 0}, {'B', 10, 0}, {'C', 2, 0}}},
        {"several in one sequence, and backgrounds",
         "\x1b[1;33;44mA\x1b[39;49mB\x1b[mC",
         {{'A', 11, 4}, {'B', 15, 0}, {'C', 7, 0}}},
        {"bright colours by number", "\x1b[91;102mA", {{'A', 9, 10}}},
        {"256 and true colours are passed over whole",
         "\x1b[38;5;1mA\x1b[48;2;1;1;1;31mB",
         {{'A', 7, 0}, {'B', 1, 0}}},
        {"erasing takes the background", "\x1b[41mAB\x1b[1;1H\x1b[K", {{' ', 7, 1}, {' ', 7, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnsiCanvas canvas = painted(c.bytes);
        // Only the cells listed are compared; the rest of the row may hold anything.
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            const Cell cell = canvas.at(0, static_cast<int>(i));
            EXPECT_EQ(cell.glyph, c.cells[i].glyph) << "column " << i;
            EXPECT_EQ(cell.foreground, c.cells[i].foreground) << "column " << i;
            EXPECT_EQ(cell.background, c.cells[i].background) << "column " << i;
        }
    }
}

// A damaged or hostile file cannot grow the grid without end, nor reach a
// cell outside it.
TEST(AnsiCanvas, StaysWithinItsBounds) {
    // The line feeds carry the cursor below the last row that can be painted, so "lost" is
    // dropped, and rows merely passed over are not added. The position's numbers are too large for
    // a 32-bit int and must not wrap round to a cell inside the grid.
    AnsiCanvas tall =
        painted("top" + std::string(5000, '\n') + "lost\x1b[99999999999;99999999999Hgone");
    EXPECT_EQ(rowsOf(tall), std::vector<std::string>{"top"});
    // X leaves the cursor in column 1 and the move down keeps that column, so Y stands in column 1
    // of the last row.
    AnsiCanvas full = painted(std::string(AnsiCanvas::kMaxRows + 10, '\n') + "\x1b[HX\x1b[999BY");
    EXPECT_EQ(full.height(), AnsiCanvas::kMaxRows);
    EXPECT_EQ(full.at(0, 0).glyph, 'X');
    EXPECT_EQ(full.at(AnsiCanvas::kMaxRows - 1, 1).glyph, 'Y');

    // At 4 columns "abcdef" wraps to "abcd" and "ef"; column 9 is then held to the fourth, where Z
    // replaces the d.
    AnsiCanvas narrow = painted("abcdef\x1b[1;9HZ", 4);
    EXPECT_EQ(rowsOf(narrow), (std::vector<std::string>{"abcZ", "ef"}));
    // A read outside the grid gives a default cell: here a row before the first, a column equal to
    // the width, and a row past the two painted.
    EXPECT_EQ(narrow.at(-1, 0), AnsiCanvas::Cell{});
    EXPECT_EQ(narrow.at(0, 4), AnsiCanvas::Cell{});
    EXPECT_EQ(narrow.at(7, 0), AnsiCanvas::Cell{});
}

}  // namespace
}  // namespace rattlebone::testing
