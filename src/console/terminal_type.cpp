#include "console/terminal_type.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace rattlebone {

TerminalType terminalTypeOf(int descriptor) {
    int error = 0;
    if (setupterm(nullptr, descriptor, &error) != OK) return TerminalType::kUnknown;
    // The screen is painted cell by cell at given places: a terminal that
    // cannot move its cursor to a row and column would show it scrambled.
    const char* cup = tigetstr("cup");
    const bool positions = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    return positions ? TerminalType::kDrivable : TerminalType::kCannotPosition;
}

}  // namespace rattlebone
