#include "console/ascii_fallback.h"

#include <array>
#include <string_view>

namespace rattlebone {
namespace {

// Sixteen bytes per row; printable ASCII (0x20-0x7E) is left to itself.
constexpr std::string_view kAscii[16] = {
    " oO****o#o#mfdd*",  // 00 faces, suits, bullets, gender and music signs
    "><|!PS-|^v><L-^v",  // 10 triangles, arrows, pilcrow, section sign
    "",
    "",
    "",
    "",
    "",
    "",
    "CueaaaaceeeiiiAA",  // 80 accented letters
    "EaAooouuyOUcLYPf",  // 90 accented letters, currency signs
    "aiounNao?--//!<>",  // A0 accented letters, fractions, guillemets
    ".:#|++++++|+++++",  // B0 shades, lines and joints
    "++++-++++++++-++",  // C0
    "+++++++++++#####",  // D0 joints, blocks
    "aBGpSsutFOOd8fen",  // E0 Greek letters, infinity, intersection
    "=+><()/~o..vn2# ",  // F0 relations, signs, square, no-break space
};

constexpr bool wholeRows() {
    for (int row = 0; row < 16; ++row)
        if (kAscii[row].size() != ((row >= 2 && row < 8) ? 0 : 16)) return false;
    return true;
}
static_assert(wholeRows());

// The VT100 alternate-character-set letters of the bytes that have one.
constexpr std::array<char, 256> kLineDrawing = [] {
    std::array<char, 256> table{};
    constexpr std::string_view kBoxes =
        "aaaxuuukkuxkjjjk"   // B0 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
        "mvwtqnttmlvwtqnv"   // C0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
        "vwwmmllnnjl00000";  // D0 ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    static_assert(kBoxes.size() == 0xE0 - 0xB0);
    for (std::size_t i = 0; i < kBoxes.size(); ++i) table[0xB0 + i] = kBoxes[i];
    table[0x04] = '`';  // ♦ diamond
    table[0x07] = '~';  // • bullet
    table[0x10] = '+';  // ► right arrow
    table[0x11] = ',';  // ◄ left arrow
    table[0x18] = '-';  // ↑ up arrow
    table[0x19] = '.';  // ↓ down arrow
    table[0x1A] = '+';  // → right arrow
    table[0x1B] = ',';  // ← left arrow
    table[0x1E] = '-';  // ▲ up arrow
    table[0x1F] = '.';  // ▼ down arrow
    table[0x9C] = '}';  // £ pound sign
    table[0xE3] = '{';  // π pi
    table[0xF1] = 'g';  // ± plus or minus
    table[0xF2] = 'z';  // ≥ greater than or equal
    table[0xF3] = 'y';  // ≤ less than or equal
    table[0xF8] = 'f';  // ° degree
    table[0xF9] = '~';  // ∙ bullet
    table[0xFA] = '~';  // · middle dot
    table[0xFE] = '0';  // ■ square
    return table;
}();

}  // namespace

char AsciiFallback::lineDrawing(unsigned char byte) {
    return kLineDrawing[byte];
}

char AsciiFallback::ascii(unsigned char byte) {
    if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
    if (byte == 0x7F) return '^';  // ⌂ house
    return kAscii[byte >> 4][byte & 0x0F];
}

}  // namespace rattlebone
