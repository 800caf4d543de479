#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rattlebone {

// One character cell of the local screen: a CP437 byte and a PC colour
// attribute (foreground 0-15, background 0-7).
struct Cell {
    unsigned char ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
};

// The sysop's local 80x25 text screen, with the behaviour of the PC console
// that the door relies on. It does no I/O; a renderer paints it.
//
// - A text window (rows top..bottom) confines printing, scrolling and
//   clearing. Setting it puts the cursor at the window's top left.
// - Printing writes at the cursor in the current colour. Byte 7 rings the
//   bell, 13 goes to the start of the next line, 29 moves one column left;
//   every other byte is a glyph. A character written in column 80 leaves the
//   cursor there with a wrap pending, so the last cell of the screen can be
//   written without scrolling; the next character (or line end) wraps first,
//   and a line end right after column 80 does not add a second line.
// - Moving below the window's bottom row scrolls the window up one row.
// - Rows and columns count from 1.
class ConsoleModel {
  public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;
    using Row = std::array<Cell, kColumns>;

    ConsoleModel();

    void setColour(int fg, int bg);
    int foreground() const { return fg_; }
    int background() const { return bg_; }

    // Sets the text window to rows top..bottom (clamped to the screen) and
    // homes the cursor inside it.
    void setWindow(int top, int bottom);
    int windowTop() const { return top_; }
    int windowBottom() const { return bottom_; }

    // Clears the text window in the current colour; the cursor goes to its
    // top left.
    void clearWindow();

    // Moves the cursor (clamped to the screen); row or column 0 keeps that
    // coordinate.
    void locate(int row, int column);
    void setCursorVisible(bool visible) {
        cursorVisible_ = visible;
        ++version_;
    }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }

    void print(std::string_view text);
    // Prints every byte as its glyph, 7, 13 and 29 included: for texts that
    // come from outside (a caller's name) and must not act on the screen.
    void printGlyphs(std::string_view text);
    void printLine(std::string_view text) {
        print(text);
        newLine();
    }
    void newLine();

    // Moves to column n of the current line, printing blanks on the way; when
    // the cursor is already past n, to column n of the next line. n below 1
    // counts as 1.
    void tabTo(int n);

    // Puts rows top..bottom and the cursor back as `saved` (a copy of this
    // screen taken earlier) has them: for a screen that something else
    // covered for a while. The window and the colour stay as they are.
    void putBack(const ConsoleModel& saved, int top, int bottom);

    const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
    // The characters of one row (CP437) as a text of 80 bytes.
    std::string rowText(int row) const;

    // The status bar of rows 24 and 25 in one row, for a terminal of 24
    // rows: rows 1 to 23 above it, and it in place of rows 24 and 25. It
    // stands while those two rows hold what they held when it was set; once
    // something else is written there, or before it is set, there is none.
    void setShortBar(const Row& bar);
    const Row* shortBar() const;

    // Bells rung so far; a renderer compares it with what it has sounded.
    unsigned bells() const { return bells_; }
    // Grows with every change, so a renderer knows when to repaint.
    std::uint64_t version() const { return version_; }

  private:
    void putGlyph(unsigned char ch);
    void lineFeed();
    void scrollWindow();

    std::array<Row, kRows> cells_{};
    std::optional<Row> shortBar_;
    std::array<Row, 2> barRows_{};  // rows 24 and 25 when the short bar was set
    int fg_ = 7;
    int bg_ = 0;
    int top_ = 1;
    int bottom_ = kRows;
    int row_ = 1;
    int column_ = 1;
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
    unsigned bells_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace rattlebone
