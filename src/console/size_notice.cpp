/*
 * Decides whether a terminal is too small for the screen and lays out a centred notice for it. The
 * layout wraps each paragraph to the width, keeps as many lines as there are rows, then gives each
 * its zero-based position.
 */
#include "console/size_notice.h"

#include <algorithm>
#include <sstream>


namespace rattlebone {
namespace {

// `text` broken at blanks into lines of at most `width` characters; a word
// longer than that is cut.
std::vector<std::string> wrapped(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word;
    std::string line;
    const auto limit = static_cast<std::size_t>(width);
    while (words >> word) {
        if (word.size() > limit) word.resize(limit);
        // The 1 is the joining blank. At width 10, "The game" plus "goes" would need 13, so "goes"
        // starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

bool SizeNotice::needed(int rows, int columns) {
    return rows < kRows || columns < kColumns;
}

std::vector<SizeNotice::Line> SizeNotice::layout(int rows, int columns) {
    std::vector<Line> lines;
    // A negative width would turn into a huge limit in wrapped().
    if (rows <= 0 || columns <= 0) return lines;
    const std::string size = std::to_string(kColumns) + "x" + std::to_string(kRows);
    const std::string paragraphs[] = {
        "Please enlarge the window to " + size,
        "(it is " + std::to_string(columns) + "x" + std::to_string(rows) + " now)",
        "The game goes on meanwhile.",
    };
    for (const std::string& paragraph : paragraphs) {
        const bool first = &paragraph == &paragraphs[0];
        for (std::string& text : wrapped(paragraph, columns)) {
            // This leaves only the inner loop, but later paragraphs stop here too, so the notice
            // loses its end first.
            if (static_cast<int>(lines.size()) == rows) break;
            lines.push_back(Line{0, 0, std::move(text), first});
        }
    }
    // Not negative, since lines never outnumber rows; 3 lines on 10 rows start at row 3.
    const int top = (rows - static_cast<int>(lines.size())) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].row = top + static_cast<int>(i);
        lines[i].column = std::max(0, (columns - static_cast<int>(lines[i].text.size())) / 2);
    }
    return lines;
}

}  // namespace rattlebone
