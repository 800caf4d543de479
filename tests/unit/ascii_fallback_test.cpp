/*
 * Checks the two substitutes for a CP437 byte: a printable ASCII character, which every byte has,
 * and a letter of the VT100 line-drawing set, which is 0 where there is none. One test sweeps all
 * 256 bytes; the others take named glyphs, which cp437() turns into code page bytes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/ascii_fallback.h"
#include "text/cp437.h"

namespace rattlebone {
namespace {

TEST(AsciiFallback, EveryByteHasAPrintableStandInThatIsBlankOnlyForBlanks) {
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char standIn = AsciiFallback::ascii(byte);
        EXPECT_TRUE(standIn >= 0x20 && standIn < 0x7F) << "byte " << b;
        const bool blank = b == 0x00 || b == 0x20 || b == 0xFF;
        // Comparing the two truths checks both directions: a visible glyph shown as a blank fails
        // just as a blank shown as a mark does.
        EXPECT_EQ(standIn == ' ', blank) << "byte " << b;
        if (b > 0x20 && b < 0x7F) {
            EXPECT_EQ(standIn, static_cast<char>(b));
        }
    }
    EXPECT_EQ(AsciiFallback::ascii(0x84), 'a');  // ä
    EXPECT_EQ(AsciiFallback::ascii(0x9A), 'U');  // Ü
    EXPECT_EQ(AsciiFallback::ascii(0xAF), '>');  // »
}

TEST(AsciiFallback, BoxesMapToTheSingleLinesOfTheLineDrawingSet) {
    // Grouped by the shape the terminal's set has for them; single, double
    // and mixed lines alike.
    struct Group {
        const char* glyphs;
        char letter;  // VT100 alternate character set
        char ascii;
    };
    const Group groups[] = {
        {"─═", 'q', '-'},   {"│║", 'x', '|'},   {"┌╔╒╓", 'l', '+'}, {"┐╗╕╖", 'k', '+'},
        {"└╚╘╙", 'm', '+'}, {"┘╝╛╜", 'j', '+'}, {"├╠╞╟", 't', '+'}, {"┤╣╡╢", 'u', '+'},
        {"┬╦╤╥", 'w', '+'}, {"┴╩╧╨", 'v', '+'}, {"┼╬╪╫", 'n', '+'},
    };
    // Gathers the bytes tried, so that the last loop notices one missing from the table: 2 + 2 + 9
    // times 4 glyphs make the 40 bytes from B3 to DA.
    std::set<unsigned char> seen;
    for (const Group& group : groups) {
        for (char c : cp437(group.glyphs)) {
            // A plain char may be signed, and box bytes would then be negative and never match B3
            // to DA.
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_EQ(AsciiFallback::lineDrawing(byte), group.letter) << "byte " << int{byte};
            EXPECT_EQ(AsciiFallback::ascii(byte), group.ascii) << "byte " << int{byte};
            seen.insert(byte);
        }
    }
    // The groups hold every box-drawing byte of the code page.
    for (int b = 0xB3; b <= 0xDA; ++b) EXPECT_TRUE(seen.contains(b)) << "byte " << b;
}

TEST(AsciiFallback, ShadesBlocksAndLettersInTheLineDrawingSet) {
    for (char c : cp437("░▒▓")) {
        EXPECT_EQ(AsciiFallback::lineDrawing(static_cast<unsigned char>(c)), 'a');  // checkerboard
    }
    // Half blocks share the full block's substitutes, so which half was filled is lost.
    for (char c : cp437("█▄▌▐▀■")) {
        EXPECT_EQ(AsciiFallback::lineDrawing(static_cast<unsigned char>(c)), '0');  // block
        EXPECT_EQ(AsciiFallback::ascii(static_cast<unsigned char>(c)), '#');
    }
    EXPECT_EQ(AsciiFallback::lineDrawing(0xF8), 'f');  // °
    EXPECT_EQ(AsciiFallback::lineDrawing(0xF1), 'g');  // ±
    // Letters and text have no line-drawing form.
    for (unsigned char byte : {'A', 'q', ' ', '#'}) EXPECT_EQ(AsciiFallback::lineDrawing(byte), 0);
    for (char c : cp437("äÜ«»"))
        EXPECT_EQ(AsciiFallback::lineDrawing(static_cast<unsigned char>(c)), 0);
}

}  // namespace
}  // namespace rattlebone
