#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rattlebone {

// Code page 437, the PC's character set. Texts inside the door are CP437
// bytes; source literals are written as UTF-8 so that box-drawing art stays
// readable, and the sysop's terminal is painted in Unicode.
class Cp437 {
  public:
    // The glyph of a CP437 byte (0-31 and 127 are the PC's picture glyphs).
    static char32_t toUnicode(unsigned char byte);

    // The CP437 byte for a code point, if the code page has it. ASCII maps
    // to itself.
    static std::optional<unsigned char> fromUnicode(char32_t cp);

    // Turns a UTF-8 text into CP437 bytes. Every character must exist in the
    // code page: the helper is for the door's own texts, and an unmappable
    // character is a programming error (it throws std::invalid_argument).
    static std::string fromUtf8(std::string_view utf8);

    // Turns CP437 bytes into UTF-8, every byte as its glyph: control bytes
    // 1-31 and 127 become their picture glyphs, byte 0 becomes U+0000.
    // fromUtf8 reads the result back to the same bytes.
    static std::string toUtf8(std::string_view cp437);

    // Turns CP437 bytes into UTF-8 for a terminal that speaks it: bytes 0 to
    // 127 (control bytes and escape sequences included) go out as they are,
    // bytes 128 to 255 as their glyphs.
    static std::string toUtf8Terminal(std::string_view cp437);

    // Appends the UTF-8 form of a code point.
    static void appendUtf8(std::string& out, char32_t cp);
};

// Shorthand for the door's readable art: cp437("┌──┐") gives the CP437 bytes.
inline std::string cp437(std::string_view utf8) {
    return Cp437::fromUtf8(utf8);
}

}  // namespace rattlebone
