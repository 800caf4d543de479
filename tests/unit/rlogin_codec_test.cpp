/*
 * Feeds scripted reads to an RloginCodec and checks the caller data it passes on, the state it
 * reaches and the replies it queues. Each case starts a fresh codec, because the codec carries its
 * place in the handshake, and in a half-seen message, from one read to the next. The handshake has
 * to be complete before bytes count as data, so the window-size cases send it first.
 */
#include "line/rlogin_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rattlebone::testing {
namespace {

using namespace std::string_literals;
using State = RloginCodec::State;

// The s suffix keeps the embedded NULs; as a plain C string this would end at its first byte and
// be empty. A NUL leads, then three fields each end in one.
const std::string kHandshake = "\0ROLLO-PASS\0ROLLO\0ansi/38400\0"s;
// A window-size message: 25 rows, 80 columns, no pixel sizes.
const std::string kWindowSize = "\xff\xffss\x00\x19\x00\x50\x00\x00\x00\x00"s;

// Every read through one codec, and the data it gave.
std::string decodeAll(RloginCodec& codec, const std::vector<std::string>& reads) {
    // One string serves every read, so the expected values hold only if decode appends to it.
    std::string data;
    for (const std::string& read : reads) codec.decode(read, data);
    return data;
}

TEST(RloginCodec, TakesTheHandshakeApartAndAnswersOnce) {
    // Whole, one byte a read, and cut inside a field and at its NULs.
    const std::vector<std::vector<std::string>> ways = {
        {kHandshake + "Y\r"},
        {"\0ROL"s, "LO-PASS\0"s, "ROLLO"s, "\0ansi/38400"s, "\0Y\r"s},
    };
    std::vector<std::string> bytes;
    for (char c : kHandshake + "Y\r") bytes.emplace_back(1, c);
    for (const auto& reads : std::vector<std::vector<std::string>>{ways[0], ways[1], bytes}) {
        RloginCodec codec;
        EXPECT_EQ(decodeAll(codec, reads), "Y\r");
        ASSERT_EQ(codec.state(), State::kOpen);
        EXPECT_EQ(codec.clientUser(), "ROLLO-PASS");
        EXPECT_EQ(codec.serverUser(), "ROLLO");
        EXPECT_EQ(codec.terminal(), "ansi/38400");
        // The answer is one NUL byte, not an empty string, and taking it empties the queue.
        EXPECT_EQ(codec.takeReplies(), "\0"s);
        EXPECT_FALSE(codec.hasReplies());
    }
}

TEST(RloginCodec, NoAnswerBeforeTheHandshakeIsWhole) {
    RloginCodec codec;
    // The terminal field has no closing NUL yet, so "ansi" could still grow with the next read.
    EXPECT_EQ(decodeAll(codec, {"\0ROLLO\0ROLLO\0ansi"s}), "");
    EXPECT_EQ(codec.state(), State::kHandshake);
    EXPECT_FALSE(codec.hasReplies());
}

TEST(RloginCodec, RefusesMalformedHandshakesAndTakesNothingAfter) {
    struct Case {
        std::string wire;
        const char* why;  // a part of the refusal
    };
    // Exactly at the limit, so the cases below add one more "A" to reach 65 bytes and be refused.
    const std::string longest(RloginCodec::kFieldLimit, 'A');
    const Case cases[] = {
        {"ROLLO\0ROLLO\0ansi\0Y"s, "does not begin with a NUL"},
        {"\r\n"s, "does not begin with a NUL"},
        {"\0"s + longest + "A\0ROLLO\0ansi\0Y"s, "client user field is longer than 64"},
        {"\0x\0"s + longest + "A\0ansi\0Y"s, "server user field is longer than 64"},
        {"\0x\0ROLLO\0"s + longest + "A\0Y"s, "terminal field is longer than 64"},
        {"\0x\0RO\x01LLO\0ansi\0Y"s, "server user field holds a byte"},
        {"\0x\0R\xc3\x96LLO\0ansi\0Y"s, "server user field holds a byte"},
        {"\0x\rROLLO\0ansi\0Y"s, "client user field holds a byte"},
        {"\0x\0ROLLO\0ansi\n\0Y"s, "terminal field holds a byte"},
        {"\0x\0\0ansi\0Y"s, "names no caller"},
        {"\0x\0   \0ansi\0Y"s, "names no caller"},
        // A client that sends lines and never a second NUL.
        {"\0ROLLO\r\nROLLO\r\n"s, "client user field holds a byte"},
    };
    for (const Case& c : cases) {
        RloginCodec codec;
        // The second read shows that a refused codec swallows later input too.
        EXPECT_EQ(decodeAll(codec, {c.wire, "more keys"}), "") << c.why;
        EXPECT_EQ(codec.state(), State::kRefused) << c.why;
        EXPECT_NE(codec.refusal().find(c.why), std::string::npos) << codec.refusal();
        EXPECT_FALSE(codec.hasReplies()) << c.why;
        // Where the terminal field is at fault, the server user had already arrived whole, yet it
        // must read as empty.
        EXPECT_EQ(codec.serverUser(), "") << c.why;
    }
    // The longest fields are taken.
    RloginCodec codec;
    decodeAll(codec, {"\0"s + longest + "\0"s + longest + "\0"s + longest + "\0"s});
    EXPECT_EQ(codec.state(), State::kOpen);
    EXPECT_EQ(codec.serverUser(), longest);
}

TEST(RloginCodec, DropsWindowSizeMessagesWhereverTheyFall) {
    struct Case {
        std::vector<std::string> reads;  // after the handshake
        std::string data;
    };
    // A message is 12 bytes: FF FF, "ss" and eight bytes of sizes. The third case cuts it into 3,
    // 5 and 4 bytes. With three FFs in a row, the first is data and the other two open a message
    // whose sizes are "12345678", which leaves FF and "Z".
    const Case cases[] = {
        {{kWindowSize + "Y\r"}, "Y\r"},
        {{"Y" + kWindowSize + "\r"}, "Y\r"},
        {{"1", kWindowSize.substr(0, 3), kWindowSize.substr(3, 5), kWindowSize.substr(8) + "0\r"},
         "10\r"},
        {{kWindowSize + kWindowSize}, ""},
        // 0xFF bytes that begin no message are data, held only until the
        // next byte shows it.
        {{"\xff"
          "a"},
         "\xff"
         "a"},
        {{"\xff",
          "\xff"
          "s",
          "a"},
         "\xff\xff"
         "sa"},
        {{"\xff\xff\xff"
          "ss12345678Z"},
         "\xff"
         "Z"},
        {{"ss"}, "ss"},
    };
    for (const Case& c : cases) {
        RloginCodec codec;
        std::vector<std::string> reads{kHandshake};
        reads.insert(reads.end(), c.reads.begin(), c.reads.end());
        EXPECT_EQ(decodeAll(codec, reads), c.data) << c.reads.front();
    }
}

}  // namespace
}  // namespace rattlebone::testing
