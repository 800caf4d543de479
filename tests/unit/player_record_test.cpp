/*
 * Checks the conversion between a player record and its 50 bytes on disk against layouts written
 * out by hand, in both directions. The hand-written bytes matter because a round trip alone would
 * also pass if both directions shared one mistake.
 */
#include "ledger/player_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace rattlebone::testing {
namespace {

// A text of the wrong length fails the test, yet the copy stays within both buffers and the rest
// is zero.
PlayerRecord::Bytes bytesOf(const std::string& text) {
    PlayerRecord::Bytes bytes{};
    EXPECT_EQ(text.size(), PlayerRecord::kSize);
    for (std::size_t i = 0; i < bytes.size() && i < text.size(); ++i)
        bytes[i] = static_cast<unsigned char>(text[i]);
    return bytes;
}

struct Fixture {
    PlayerRecord record;
    std::string bytes;  // the 50 bytes on disk, written out by hand
};

TEST(PlayerRecord, EncodesAndDecodesTheFiftyByteLayout) {
    // Numbers are stored low byte first, so 300 becomes 2C 01. The strings are given their length
    // of 10 because they contain zero bytes, at which a plain literal would be cut.
    const Fixture fixtures[] = {
        // 300 plays = 0x012C; 250.5 = 0x406F500000000000.
        {{"JOHN Q PUBLIC                 ", "06-15-1992", 300, 250.5},
         std::string("JOHN Q PUBLIC                 06-15-1992") +
             std::string("\x2C\x01\x00\x00\x00\x00\x00\x50\x6F\x40", 10)},
        // -2 plays = 0xFFFE; -1.0 = 0xBFF0000000000000.
        {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "12-31-2099", -2, -1.0},
         std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ012312-31-2099") +
             std::string("\xFE\xFF\x00\x00\x00\x00\x00\x00\xF0\xBF", 10)},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.record.name);
        EXPECT_EQ(f.record.encode(), bytesOf(f.bytes));
        EXPECT_EQ(PlayerRecord::decode(bytesOf(f.bytes)), f.record);
    }
}

TEST(PlayerRecord, PadsShortFieldsWithBlanksAndCutsLongOnes) {
    // The name takes 28 blanks and the eight-character date two, so the plays still start at byte
    // 40.
    PlayerRecord record{"AL", "1-2-93", 1, 0};
    std::string expected = std::string("AL") + std::string(28, ' ') + "1-2-93    " +
                           std::string("\x01\x00", 2) + std::string(8, '\0');
    EXPECT_EQ(record.encode(), bytesOf(expected));
    record.name = std::string(40, 'N');
    record.date = "06-15-1992XYZ";
    PlayerRecord back = PlayerRecord::decode(record.encode());
    EXPECT_EQ(back.name, std::string(30, 'N'));
    EXPECT_EQ(back.date, "06-15-1992");
}

TEST(PlayerRecord, KeepsAnyAccountBitPatternThroughTheCodec) {
    // The ledger, not the codec, decides what a damaged account means.
    PlayerRecord record{std::string(30, ' '), "06-15-1992", 1, std::nan("")};
    // NaN is unequal even to itself, so isnan is asked instead of a comparison.
    EXPECT_TRUE(std::isnan(PlayerRecord::decode(record.encode()).account));
    record.account = 0.1 + 0.2;  // not representable exactly: every bit must survive
    EXPECT_EQ(PlayerRecord::decode(record.encode()).account, 0.1 + 0.2);
}

// A record never filled in has zero bytes in its text fields too, not the blanks that pad a short
// name.
TEST(PlayerRecord, StartsAsAllZeroBytes) {
    EXPECT_EQ(PlayerRecord{}.encode(), PlayerRecord::Bytes{});
}

}  // namespace
}  // namespace rattlebone::testing
