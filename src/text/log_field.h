#pragma once

#include <string>
#include <string_view>

namespace rattlebone {

// The values of a line of the call log, whoever writes it (the door at a
// call's start and end, the ledger tool at each change): key=value fields
// separated by one blank, a text in double quotes.
class LogField {
  public:
    // A text in quotes, with a backslash before a quote or a backslash in
    // it; a control byte is written as \xNN, so that a line stays one line
    // whatever the text holds.
    static std::string quoted(std::string_view text);
    // A name in code page 437 bytes, its padding removed, in quotes as
    // UTF-8 text: every byte as its glyph, so a control byte cannot break
    // the line either.
    static std::string quotedName(std::string_view cp437);
    // A number as the door writes it, without its leading blank.
    static std::string number(double value);
};

}  // namespace rattlebone
