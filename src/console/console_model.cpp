/*
 * Holds a grid of coloured character cells and a cursor that prints into it. Text from print,
 * printGlyphs and tabTo reaches the cells through putGlyph, and line advances go through lineFeed,
 * which scrolls at the window's bottom row. A glyph in column 80 only sets wrapPending_, so code
 * that moves the cursor must settle that flag too. Changes to cells or cursor raise version_; a
 * new colour does not, as it affects only later writes.
 */
#include "console/console_model.h"

#include <algorithm>

namespace rattlebone {

ConsoleModel::ConsoleModel() {
    for (auto& row : cells_) row.fill(Cell{});
}

void ConsoleModel::setColour(int fg, int bg) {
    fg_ = fg & 0x0F;
    bg_ = bg & 0x07;
}

void ConsoleModel::setWindow(int top, int bottom) {
    // The bottom is clamped against the already clamped top, so the window has at least one row:
    // 30 and 10 give rows 25 to 25.
    top = std::clamp(top, 1, kRows);
    bottom = std::clamp(bottom, top, kRows);
    top_ = top;
    bottom_ = bottom;
    row_ = top_;
    column_ = 1;
    wrapPending_ = false;
    ++version_;
}

void ConsoleModel::clearWindow() {
    Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    for (int r = top_; r <= bottom_; ++r) cells_[r - 1].fill(blank);
    row_ = top_;
    column_ = 1;
    wrapPending_ = false;
    ++version_;
}

void ConsoleModel::locate(int row, int column) {
    // The limit is the screen, not the window, so the cursor may be placed outside the window.
    if (row > 0) row_ = std::min(row, kRows);
    if (column > 0) column_ = std::min(column, kColumns);
    wrapPending_ = false;
    ++version_;
}

void ConsoleModel::printGlyphs(std::string_view text) {
    for (char c : text) putGlyph(static_cast<unsigned char>(c));
    ++version_;
}

void ConsoleModel::print(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case 7:
                ++bells_;
                break;
            case 13:
                newLine();
                break;
            case 29:
                // With a wrap pending the cursor counts as past column 80 while column_ still says
                // 80, so dropping the wrap is the whole step left.
                if (wrapPending_) {
                    wrapPending_ = false;
                } else if (column_ > 1) {
                    --column_;
                } else if (row_ > top_) {
                    --row_;
                    column_ = kColumns;
                }
                break;
            default:
                putGlyph(byte);
                break;
        }
    }
    ++version_;
}

void ConsoleModel::putGlyph(unsigned char ch) {
    if (wrapPending_) {
        wrapPending_ = false;
        lineFeed();
    }
    cells_[row_ - 1][column_ - 1] =
        Cell{ch, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    if (column_ == kColumns) {
        wrapPending_ = true;
    } else {
        ++column_;
    }
}

void ConsoleModel::newLine() {
    if (wrapPending_) {
        wrapPending_ = false;
        lineFeed();
    } else {
        lineFeed();
    }
    ++version_;
}

void ConsoleModel::lineFeed() {
    column_ = 1;
    // A cursor below the window moves down without scrolling and stops at row 25.
    if (row_ == bottom_) {
        scrollWindow();
    } else if (row_ < kRows) {
        ++row_;
    }
}

void ConsoleModel::scrollWindow() {
    for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
    cells_[bottom_ - 1].fill(
        Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)});
}

void ConsoleModel::tabTo(int n) {
    n = std::clamp(n, 1, kColumns);
    // Going from column 30 to 10 takes a new line and nine blanks.
    if (wrapPending_ || column_ > n) {
        newLine();
    }
    while (column_ < n) putGlyph(' ');
    ++version_;
}

void ConsoleModel::putBack(const ConsoleModel& saved, int top, int bottom) {
    top = std::clamp(top, 1, kRows);
    bottom = std::clamp(bottom, top, kRows);
    for (int r = top; r <= bottom; ++r) cells_[r - 1] = saved.cells_[r - 1];
    row_ = saved.row_;
    column_ = saved.column_;
    wrapPending_ = saved.wrapPending_;
    // The version is not taken from the saved copy: it must keep growing for a renderer to notice
    // the change.
    ++version_;
}

void ConsoleModel::setShortBar(const Row& bar) {
    shortBar_ = bar;
    barRows_ = {cells_[kRows - 2], cells_[kRows - 1]};
    ++version_;
}

const ConsoleModel::Row* ConsoleModel::shortBar() const {
    // Cells are compared with their colours, so rewriting identical contents keeps the bar.
    if (!shortBar_ || cells_[kRows - 2] != barRows_[0] || cells_[kRows - 1] != barRows_[1])
        return nullptr;
    return &*shortBar_;
}

std::string ConsoleModel::rowText(int row) const {
    std::string text(kColumns, ' ');
    for (int c = 0; c < kColumns; ++c) text[c] = static_cast<char>(cells_[row - 1][c].ch);
    return text;
}

}  // namespace rattlebone
