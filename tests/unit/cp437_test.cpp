#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/cp437.h"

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
