#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/cp437.h"

namespace rattlebone {
namespace {

TEST(Cp437, EveryByteSurvivesARoundTripThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string utf8 = Cp437::toUtf8(all);
    EXPECT_EQ(Cp437::fromUtf8(utf8), all);
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Cp437::fromUtf8(Cp437::toUtf8(one)), one) << "byte " << b;
    }
}

TEST(Cp437, ArtLiteralsBecomeSingleBytes) {
    struct Case {
        const char* utf8;
        const char* bytes;
    };
    const Case cases[] = {
        {"┌─┐", "\xDA\xC4\xBF"},   {"│ │", "\xB3 \xB3"},    {"└─┘", "\xC0\xC4\xD9"},
        {"╔═╗", "\xC9\xCD\xBB"},   {"║", "\xBA"},           {"╚═╝", "\xC8\xCD\xBC"},
        {"█▄▀", "\xDB\xDC\xDF"},   {"░▒▓", "\xB0\xB1\xB2"}, {"├┼┤┬┴", "\xC3\xC5\xB4\xC2\xC1"},
        {"Craps ■", "Craps \xFE"}, {"é", "\x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437(c.utf8), c.bytes) << c.utf8;
        EXPECT_EQ(Cp437::toUtf8(c.bytes), c.utf8);
    }
}

TEST(Cp437, UnmappableOrMalformedTextThrows) {
    EXPECT_THROW(cp437("€"), std::invalid_argument);
    EXPECT_THROW(cp437("日"), std::invalid_argument);
    EXPECT_THROW(cp437("ok \xC3"), std::invalid_argument);  // cut short
    EXPECT_THROW(cp437("\x80"), std::invalid_argument);     // a stray continuation byte
}

// A character cut short by the end of the text is refused, and the bytes
// after the end are never read: in the view of a longer text they would
// complete it, and an exactly sized buffer has nothing there at all.
TEST(Cp437, CharacterCutShortAtTheVeryEndThrowsWithoutReadingPastIt) {
    const std::string text = "ok \xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80";  // é ░ and an emoji
    for (std::size_t cut : {4u, 6u, 7u, 9u, 10u, 11u}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(Cp437::fromUtf8(std::string_view(text).substr(0, cut)), std::invalid_argument);
        std::unique_ptr<char[]> exact(new char[cut]);
        std::memcpy(exact.get(), text.data(), cut);
        EXPECT_THROW(Cp437::fromUtf8(std::string_view(exact.get(), cut)), std::invalid_argument);
    }
    EXPECT_EQ(Cp437::fromUtf8(std::string_view(text).substr(0, 8)), "ok \x82\xB0");
}

TEST(Cp437, TerminalUtf8KeepsTheLowHalfAndTurnsTheHighHalfIntoGlyphs) {
    std::string low;
    for (int b = 0; b < 0x80; ++b) low.push_back(static_cast<char>(b));
    EXPECT_EQ(Cp437::toUtf8Terminal(low), low);  // control bytes and ESC included
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string out = Cp437::toUtf8Terminal(byte);
        EXPECT_GE(out.size(), 2u) << b;
        EXPECT_EQ(Cp437::fromUtf8(out), byte) << b;
    }
    EXPECT_EQ(Cp437::toUtf8Terminal("\xC9\xCD\xBB\x1b[1m\xB0"),
              "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\x1b[1m\xE2\x96\x91");
}

}  // namespace
}  // namespace rattlebone
