#pragma once

#include <string>
#include <vector>

namespace rattlebone {

// What the sysop's terminal shows in place of the local screen while it is
// smaller than 80x24 (the screen's 80x25 with its status bar on one row,
// see ConsoleModel::shortBar): a few lines that say so, centred and fitted
// to the window (words wrapped, and the lines that do not fit left out, the
// first line being the one that matters).
class SizeNotice {
  public:
    static constexpr int kRows = 24;
    static constexpr int kColumns = 80;

    struct Line {
        int row = 0;  // 0-based, as the terminal counts
        int column = 0;
        std::string text;
        bool first = false;  // the request to enlarge the window
    };

    // True when a terminal of `rows` by `columns` cannot show the screen.
    static bool needed(int rows, int columns);
    static std::vector<Line> layout(int rows, int columns);
};

}  // namespace rattlebone
