#pragma once

// Checks of the game's screens: the caller's terminal emulated from the
// bytes sent, compared with the sysop's cells, and colours by spans.

#include <vterm.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game_rig.h"

namespace rattlebone::testing::screens {

// The caller's terminal: the bytes the door sent, run through a terminal
// emulator (CP437 turned into Unicode first, control bytes kept).
class CallerScreen {
  public:
    explicit CallerScreen(const std::string& sent) : vt_(vterm_new(25, 80), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
        std::string utf8;
        for (unsigned char c : sent) {
            if (c < 0x80)
                utf8.push_back(static_cast<char>(c));
            else
                Cp437::appendUtf8(utf8, Cp437::toUnicode(c));
        }
        vterm_input_write(vt_.get(), utf8.data(), utf8.size());
    }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    char32_t glyph(int row, int column) const {
        VTermScreenCell c = cell(row, column);
        return c.chars[0] == 0 ? U' ' : c.chars[0];
    }

  private:
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
};

// The ANSI colour index that shows a PC text colour (0-7).
inline int ansiIndex(int pcColour) {
    static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[pcColour & 7];
}

// Every non-blank cell of rows first..last: the same glyph on both screens,
// and the caller's colour and bold attribute matching the local colour
// (bright colours 9-15 are bold on the caller's side). Screens that are not
// positioned by cursor moves (the title, the instructions) stand on the same
// rows too: each clear homes the caller's cursor as it does the sysop's.
inline void expectCallerSeesLocalScreen(ScriptedRuntime& rt, int first, int last) {
    CallerScreen caller(rt.line().sent);
    for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const Cell& local = rt.console().cell(row, column);
            char32_t glyph = Cp437::toUnicode(local.ch);
            ASSERT_EQ(caller.glyph(row, column), glyph) << row << "," << column;
            if (local.ch == ' ') continue;
            VTermScreenCell c = caller.cell(row, column);
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg)) << row << "," << column;
            EXPECT_EQ(c.fg.indexed.idx, ansiIndex(local.fg)) << row << "," << column;
            EXPECT_EQ(c.attrs.bold != 0, local.fg >= 8) << row << "," << column;
        }
    }
}

// Colours of a row as spans: (width, colour), from column 1 on.
using Spans = std::vector<std::pair<int, int>>;

inline void expectColours(ScriptedRuntime& rt, int row, int column, const Spans& spans,
                          bool skipBlanks = false) {
    for (auto [width, colour] : spans) {
        for (int i = 0; i < width; ++i, ++column) {
            const Cell& cell = rt.console().cell(row, column);
            if (skipBlanks && cell.ch == ' ') continue;
            EXPECT_EQ(cell.fg, colour) << "row " << row << ", column " << column;
        }
    }
}

inline std::string overlay(std::string row, int column, const std::string& text) {
    // UTF-8 aware enough for the board: work in CP437 columns.
    std::string bytes = cp437(row);
    bytes.resize(std::max(bytes.size(), static_cast<std::size_t>(column - 1 + text.size())), ' ');
    bytes.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return Cp437::toUtf8(bytes);
}

inline std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

}  // namespace rattlebone::testing::screens
