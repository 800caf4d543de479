#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "text/text.h"

namespace rattlebone {

// A board's node number as the door keeps it: a whole number from 0 to
// 65535, written without leading zeros ("007" is "7"). "" for any other
// text, which names no node.
inline std::string nodeNumber(std::string_view text) {
    if (!Text::allDigits(text)) return "";
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
    if (text.size() > 5 || std::stoul(std::string(text)) > 65535) return "";
    return std::string(text);
}

}  // namespace rattlebone
