#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rattlebone {

// An ANSI screen file (code page 437 bytes with escape sequences) played
// into a grid of character cells, as a PC's ANSI driver would paint it:
// colours, bold and reset (SGR), cursor positioning and movement, erasing,
// CR, LF, back space and tab. Rows are added as the text reaches them; a
// line longer than the width wraps. An end-of-file mark (^Z) ends the text
// there, and sequences outside this set are read and left out.
class AnsiCanvas {
  public:
    static constexpr int kColumns = 80;
    // Text below this row is dropped: no screen file is taller, and a
    // damaged one cannot grow the grid without end.
    static constexpr int kMaxRows = 1000;

    // Colours are numbered as in the sequences (0 black, 1 red, 2 green,
    // 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white), 8 to 15 the bright
    // ones: bold makes a foreground bright.
    struct Cell {
        unsigned char glyph = ' ';  // the CP437 byte
        std::uint8_t foreground = 7;
        std::uint8_t background = 0;

        bool operator==(const Cell&) const = default;
    };

    explicit AnsiCanvas(int columns = kColumns);

    void write(std::string_view bytes);

    int width() const { return columns_; }
    // Rows reached so far (some may hold blanks only).
    int height() const { return static_cast<int>(cells_.size()); }
    // The cell at a row and column counted from 0; a blank one outside.
    Cell at(int row, int column) const;

  private:
    enum class State { kText, kEscape, kSequence, kEnded };

    void put(unsigned char glyph);
    void control(unsigned char byte);
    void sequence(unsigned char final);
    void selectGraphics();
    int parameter(std::size_t index, int fallback) const;
    void lineFeed();
    void erase(int row, int from, int to);
    std::vector<Cell>& rowAt(int row);

    int columns_;
    std::vector<std::vector<Cell>> cells_;
    State state_ = State::kText;
    int row_ = 0, column_ = 0;
    int savedRow_ = 0, savedColumn_ = 0;
    bool wrapPending_ = false;  // the last column was written: the next glyph starts a line
    int foreground_ = 7, background_ = 0;
    bool bold_ = false;
    // The sequence being read.
    std::vector<int> parameters_;
    bool privateSequence_ = false;
};

}  // namespace rattlebone
