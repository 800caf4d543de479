#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "call/program_version.h"
#include "terminal/art.h"

namespace rattlebone {

// The head of the game board and of the score bulletins: the game's name
// and version and its author, set into the top edge of the frame.
class BoardHeader {
  public:
    // The frame's width in columns, from column 2 on.
    static constexpr std::size_t kWidth = 78;

    // The framed row: the edge after the words runs on to kWidth columns.
    static Art::Row row(std::string_view version = kProgramVersion);
    // The words alone, for plain text.
    static std::string plainText(std::string_view version = kProgramVersion);
};

}  // namespace rattlebone
