/*
 * Asks setupterm for the TERM entry, passing `error` so that a failure returns instead of ending
 * the program.
 */
#include "platform/terminal_type.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace rattlebone {

bool terminalTypeKnown(int descriptor) {
    int error = 0;
    if (setupterm(nullptr, descriptor, &error) != OK) return false;
    del_curterm(cur_term);
    return true;
}

}  // namespace rattlebone
