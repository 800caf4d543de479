/*
 * Plays a byte stream into a grid of cells through a small state machine. write takes each byte in
 * turn: text goes to put or control, and an escape sequence is gathered until its final byte hands
 * it to sequence, which moves the cursor, erases or passes colours on to selectGraphics. The
 * state, cursor and colours are members, so a sequence split between two write calls still works.
 * row_ may stand at kMaxRows, one past the last row, where nothing is painted.
 */
#include "terminal/ansi_canvas.h"

#include <algorithm>

namespace rattlebone {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kEndOfFile = 0x1A;
// Parameters kept of one sequence, and the largest value of one: enough for
// any position on a screen, and a run of digits cannot overflow.
constexpr std::size_t kMaxParameters = 16;
constexpr int kMaxParameter = 9999;

}  // namespace

// At least one column, so that columns_ - 1 is a valid index wherever the cursor is clamped.
AnsiCanvas::AnsiCanvas(int columns) : columns_(std::max(columns, 1)) {}

AnsiCanvas::Cell AnsiCanvas::at(int row, int column) const {
    if (row < 0 || row >= height() || column < 0 || column >= columns_) return {};
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// Grows the grid down to the row asked for. Callers check the row against kMaxRows first, and
// adding a row can move the others, so the reference must not be kept across a later call.
std::vector<AnsiCanvas::Cell>& AnsiCanvas::rowAt(int row) {
    while (height() <= row) cells_.emplace_back(static_cast<std::size_t>(columns_));
    return cells_[static_cast<std::size_t>(row)];
}

void AnsiCanvas::write(std::string_view bytes) {
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        switch (state_) {
            // Nothing leaves this state, so the rest of these bytes and any later write are
            // ignored.
            case State::kEnded:
                return;
            case State::kText:
                if (byte == kEscape) {
                    state_ = State::kEscape;
                } else if (byte < 0x20 && byte != 0 && byte != kEndOfFile && byte != 7 &&
                           byte != 8 && byte != 9 && byte != 10 && byte != 13) {
                    // The other control bytes show as the PC's picture glyphs.
                    put(byte);
                } else if (byte < 0x20) {
                    control(byte);
                } else {
                    put(byte);
                }
                break;
            case State::kEscape:
                if (byte == '[') {
                    state_ = State::kSequence;
                    // -1 marks a parameter with no digits, which parameter() replaces with a
                    // fallback; an explicit 0 stays 0. One entry is there from the start, so
                    // back() is valid for the first digit.
                    parameters_.assign(1, -1);
                    privateSequence_ = false;
                } else if (byte < 0x20 || byte > 0x2F) {
                    // The end of a sequence of two bytes or more (ESC ( 0,
                    // say): none of them paints.
                    state_ = State::kText;
                }
                break;
            case State::kSequence:
                if (byte >= '0' && byte <= '9') {
                    int& value = parameters_.back();
                    // The digits 1 and 2 take the value from -1 to 1 to 12. The cap is applied at
                    // every digit, so the product stays far inside an int.
                    value = std::min((value < 0 ? 0 : value) * 10 + (byte - '0'), kMaxParameter);
                } else if (byte == ';') {
                    if (parameters_.size() < kMaxParameters) parameters_.push_back(-1);
                } else if (byte >= 0x3C && byte <= 0x3F) {
                    privateSequence_ = true;
                } else if (byte >= 0x40 && byte <= 0x7E) {
                    state_ = State::kText;
                    if (!privateSequence_) sequence(byte);
                } else if (byte < 0x20) {
                    // A control byte cuts the sequence off and acts.
                    state_ = State::kText;
                    // The state is already kText when control runs: an end-of-file mark sets
                    // kEnded there, and that must not be overwritten.
                    if (byte == kEscape)
                        state_ = State::kEscape;
                    else
                        control(byte);
                }
                // Intermediate bytes (0x20 to 0x2F) and ':' are passed over.
                break;
        }
    }
}

void AnsiCanvas::put(unsigned char glyph) {
    // The wrap waits for the next glyph. With 80 columns, a full line followed by CR LF therefore
    // moves down one row, not two: CR clears the pending wrap before LF steps down.
    if (wrapPending_) {
        wrapPending_ = false;
        column_ = 0;
        lineFeed();
    }
    if (row_ < kMaxRows) {
        // Bold is added only when a glyph is painted, so 1;33 and 33;1 both give 3 + 8 = 11.
        // Colours already in 8 to 15 are left as they are.
        const int foreground = foreground_ + (bold_ && foreground_ < 8 ? 8 : 0);
        rowAt(row_)[static_cast<std::size_t>(column_)] = {
            glyph, static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background_)};
    }
    if (column_ + 1 < columns_)
        ++column_;
    else
        wrapPending_ = true;
}

void AnsiCanvas::control(unsigned char byte) {
    switch (byte) {
        case kEndOfFile:
            state_ = State::kEnded;
            break;
        case '\r':
            column_ = 0;
            wrapPending_ = false;
            break;
        case '\n':
            wrapPending_ = false;
            lineFeed();
            break;
        case '\b':
            wrapPending_ = false;
            column_ = std::max(column_ - 1, 0);
            break;
        case '\t':
            wrapPending_ = false;
            // Tab stops are every eight columns: 3 goes to 8, and 8 to 16. The cells passed over
            // are not painted.
            column_ = std::min((column_ / 8 + 1) * 8, columns_ - 1);
            break;
        default:  // NUL and the bell paint nothing
            break;
    }
}

void AnsiCanvas::lineFeed() {
    // Moves the cursor only, keeping its column; the row joins the grid when something is painted
    // or erased on it.
    row_ = std::min(row_ + 1, kMaxRows);
}

int AnsiCanvas::parameter(std::size_t index, int fallback) const {
    if (index >= parameters_.size() || parameters_[index] < 0) return fallback;
    return parameters_[index];
}

// Both ends are included. Blanks take the current background but the default foreground, and
// erasing on a row not reached yet adds it to the grid.
void AnsiCanvas::erase(int row, int from, int to) {
    if (row >= kMaxRows || from > to) return;
    std::vector<Cell>& cells = rowAt(row);
    for (int column = std::max(from, 0); column <= std::min(to, columns_ - 1); ++column)
        cells[static_cast<std::size_t>(column)] = {' ', 7, static_cast<std::uint8_t>(background_)};
}

void AnsiCanvas::sequence(unsigned char final) {
    // A count that is missing or 0 moves by one.
    const int count = std::max(parameter(0, 1), 1);
    switch (final) {
        case 'm':
            // Returns without touching wrapPending_, so a colour change after the last column does
            // not lose the wrap.
            selectGraphics();
            return;
        case 'H':
        case 'f':
            // Positions count from 1 in the sequence and from 0 here: 12;40 becomes row 11, column
            // 39.
            row_ = std::min(std::max(parameter(0, 1), 1) - 1, kMaxRows);
            column_ = std::min(std::max(parameter(1, 1), 1), columns_) - 1;
            break;
        case 'A':
            row_ = std::max(row_ - count, 0);
            break;
        case 'B':
            row_ = std::min(row_ + count, kMaxRows);
            break;
        case 'C':
            column_ = std::min(column_ + count, columns_ - 1);
            break;
        case 'D':
            column_ = std::max(column_ - count, 0);
            break;
        case 'J':
            if (parameter(0, 0) == 2) {
                // The whole screen, and (as the PC's driver does) the
                // cursor home.
                for (int row = 0; row < height(); ++row) erase(row, 0, columns_ - 1);
                row_ = column_ = 0;
            } else if (parameter(0, 0) == 0) {
                erase(row_, column_, columns_ - 1);
                for (int row = row_ + 1; row < height(); ++row) erase(row, 0, columns_ - 1);
            } else if (parameter(0, 0) == 1) {
                for (int row = 0; row < row_; ++row) erase(row, 0, columns_ - 1);
                erase(row_, 0, column_);
            }
            break;
        case 'K':
            if (parameter(0, 0) == 0) erase(row_, column_, columns_ - 1);
            if (parameter(0, 0) == 1) erase(row_, 0, column_);
            if (parameter(0, 0) == 2) erase(row_, 0, columns_ - 1);
            break;
        case 's':
            savedRow_ = row_;
            savedColumn_ = column_;
            return;
        case 'u':
            // Without an earlier save this is the top left corner.
            row_ = savedRow_;
            column_ = savedColumn_;
            break;
        default:
            return;
    }
    // Reached after moves and erases: the next glyph goes where the cursor now stands.
    wrapPending_ = false;
}

void AnsiCanvas::selectGraphics() {
    // Parameters act from left to right, and an empty one counts as 0, so a bare ESC [ m resets.
    // For 38;5;N the index skips two, and the loop's own step then passes N.
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        const int value = parameter(i, 0);
        if (value == 0) {
            foreground_ = 7;
            background_ = 0;
            bold_ = false;
        } else if (value == 1) {
            bold_ = true;
        } else if (value == 22) {
            bold_ = false;
        } else if (value >= 30 && value <= 37) {
            foreground_ = value - 30;
        } else if (value == 39) {
            foreground_ = 7;
        } else if (value >= 40 && value <= 47) {
            background_ = value - 40;
        } else if (value == 49) {
            background_ = 0;
        } else if (value >= 90 && value <= 97) {
            foreground_ = value - 90 + 8;
        } else if (value >= 100 && value <= 107) {
            background_ = value - 100 + 8;
        } else if (value == 38 || value == 48) {
            // A colour beyond the sixteen (5;N or 2;R;G;B) is passed over
            // whole, so that its numbers are not read as attributes.
            i += parameter(i + 1, 0) == 5 ? 2 : parameter(i + 1, 0) == 2 ? 4 : 0;
        }
    }
}

}  // namespace rattlebone
