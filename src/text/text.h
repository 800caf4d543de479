#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rattlebone {

// Small text helpers shared by the readers, the game and the sysop's keys.
// Letter case is ASCII only: the door's texts are CP437 bytes.
class Text {
  public:
    static std::string upperCase(std::string_view text);
    // True for a text of ASCII digits only, at least one.
    static bool allDigits(std::string_view text);
    // Without the blanks, tabs and NUL bytes that BBS software pads lines
    // and record fields with, at either end.
    static std::string_view trimPadding(std::string_view text);
    // Without trailing blanks.
    static std::string trimTrailingBlanks(std::string_view text);
    // Blank-padded to `width` on the left or the right; a longer text is
    // kept whole.
    static std::string padLeft(std::string text, std::size_t width);
    static std::string padRight(std::string text, std::size_t width);
};

}  // namespace rattlebone
