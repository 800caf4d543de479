#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_service.h"

namespace rattlebone {

// The boards that may send their callers to the door over rlogin (--boards
// FILE): one line per board, "TAG ADDRESS [ADDRESS...]", the board's tag
// (letters and digits, at most kTagLimit of them, kept in upper case) and
// the IPv4 and IPv6 addresses it connects from. Blanks or tabs separate
// the words; a '#' begins a comment to the end of its line; blank lines are
// skipped. A board may have several lines; an address belongs to one board
// only.
class BoardList {
  public:
    static constexpr std::size_t kTagLimit = 8;

    // Reads FILE; a line that is not of that form raises a failure that
    // names the line and what is wrong with it.
    static BoardList read(FileService& files, const std::string& path);

    // Takes one line of the file; what is wrong with it, or "" when it is
    // taken (a comment or a blank line is taken as nothing).
    std::string addLine(std::string_view line);

    // The tag of the board that connects from `address` (as
    // canonicalAddress() spells it), or none when no board does.
    std::optional<std::string> tagFor(const std::string& address) const;

    bool empty() const { return tags_.empty(); }

  private:
    std::map<std::string, std::string> tags_;  // address -> tag
};

}  // namespace rattlebone
