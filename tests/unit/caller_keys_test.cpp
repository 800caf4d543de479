#include "terminal/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

using Keys = std::vector<std::string>;

const std::string kEsc = "\x1b";

// A decoder on a scripted line and clock.
struct Decoder {
    explicit Decoder(bool utf8) : keys(line, clock, utf8) { line.open("COM1:2400,N,8,1"); }

    // Every key that has come.
    Keys drain() {
        Keys out;
        for (std::string key; !(key = keys.next()).empty();) out.push_back(key);
        return out;
    }
    void later(double seconds) { clock.elapsed += seconds; }

    ScriptedSerial line;
    ScriptedClock clock;
    CallerKeys keys;
};

// The keys decoded from `pieces`, each arriving `gap` seconds after the one
// before it, and then the line silent for longer than any key is held.
Keys decode(const std::vector<std::string>& pieces, bool utf8, double gap) {
    Decoder d(utf8);
    Keys out;
    for (const std::string& piece : pieces) {
        d.line.received += piece;
        for (const std::string& key : d.drain()) out.push_back(key);
        d.later(gap);
    }
    for (int step = 0; step < 10; ++step) {
        d.later(CallerKeys::kHoldSeconds / 4);
        for (const std::string& key : d.drain()) out.push_back(key);
    }
    return out;
}

std::vector<std::string> bytesOf(const std::string& text) {
    std::vector<std::string> bytes;
    for (char c : text) bytes.emplace_back(1, c);
    return bytes;
}

TEST(CallerKeys, DecodesTodaysKeysInOneReadOrSplitAcrossReads) {
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8;
        Keys keys;  // an escape sequence is one key, ignored by its readers
    };
    const std::string runaway = kEsc + "[" + std::string(40, '1');
    const Case cases[] = {
        {"arrow key", "\x1b[A", false, {"\x1b[A"}},
        {"F1 (SS3)", "\x1bOP", false, {"\x1bOP"}},
        {"F5 with parameters", "\x1b[15~", false, {"\x1b[15~"}},
        {"cursor-position report", "\x1b[24;80R", false, {"\x1b[24;80R"}},
        {"device attributes", "\x1b[?1;2c", false, {"\x1b[?1;2c"}},
        {"Linux console F1", "\x1b[[A", false, {"\x1b[[A"}},
        {"keys around a sequence", "1\x1b[D5\r", false, {"1", "\x1b[D", "5", "\r"}},
        {"Alt+D: ESC and a letter at once", "\x1b" "d", false, {"\x1b" "d"}},
        {"Alt and a digit", "\x1b" "5" "5", false, {"\x1b" "5", "5"}},
        {"ESC before a control byte", "\x1b\r", false, {kEsc, "\r"}},
        {"ESC ESC", "\x1b\x1b", false, {kEsc, kEsc}},
        {"lone ESC", "\x1b", false, {kEsc}},
        {"unfinished sequence", "\x1b[1;", false, {"\x1b[1;"}},
        {"control byte ends a sequence", "\x1b[1\rz", false, {"\x1b[1", "\r", "z"}},
        {"Linux console key cut short", "\x1b[[\b", false, {"\x1b[[", "\b"}},
        {"runaway sequence", runaway, false,
         [&] {
             Keys k{runaway.substr(0, CallerKeys::kSequenceCap)};
             for (std::size_t i = CallerKeys::kSequenceCap; i < runaway.size(); ++i)
                 k.push_back("1");
             return k;
         }()},
        {"DEL and back-space", "1\x7f\b", false, {"1", "\x7f", "\b"}},
        {"CP437 bytes pass as they are", "\xC3\xA9\x82", false, {"\xC3", "\xA9", "\x82"}},
        {"UTF-8 e acute", "\xC3\xA9", true, {"\x82"}},
        {"UTF-8 box drawing", "\xE2\x96\x91\xE2\x95\x94", true, {"\xB0", "\xC9"}},
        {"emoji", "\xF0\x9F\x98\x80", true, {"?"}},
        {"no CP437 form", "\xE2\x82\xAC", true, {"?"}},  // the euro sign
        {"smiley glyph of byte 1", "\xE2\x98\xBA", true, {"?"}},
        {"house glyph of byte 127", "\xE2\x8C\x82", true, {"?"}},
        {"stray continuation", "\xA9z", true, {"?", "z"}},
        {"lead byte cut short", "\xC3(", true, {"?", "("}},
        {"overlong slash", "\xC0\xAF", true, {"?", "?"}},
        {"surrogate", "\xED\xA0\x80", true, {"?", "?", "?"}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", true, {"?", "?", "?", "?"}},
        {"unfinished character", "\xE2\x96", true, {"?"}},
        {"ASCII in UTF-8 mode", "a\r\x1b[B", true, {"a", "\r", "\x1b[B"}},
        {"sequence then UTF-8", "\x1b[A\xC3\xA9", true, {"\x1b[A", "\x82"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode({c.bytes}, c.utf8, 0), c.keys) << "one read";
        // One byte per read, each well inside the time a key is held.
        EXPECT_EQ(decode(bytesOf(c.bytes), c.utf8, CallerKeys::kHoldSeconds / 2), c.keys)
            << "split";
    }
}

TEST(CallerKeys, AnEscAloneIsHeldOnlyForItsTimeAndTheWaitEndsWhenItIsDue) {
    Decoder d(false);
    EXPECT_EQ(d.keys.wait(0.25), 0.25);  // nothing held: the caller's wait
    d.line.received = kEsc;
    EXPECT_EQ(d.drain(), Keys{});
    d.later(0.05);
    EXPECT_EQ(d.drain(), Keys{});
    EXPECT_NEAR(d.keys.wait(0.25), CallerKeys::kHoldSeconds - 0.05, 1e-9);
    EXPECT_EQ(d.keys.wait(0.01), 0.01);
    d.later(CallerKeys::kHoldSeconds - 0.06);
    EXPECT_EQ(d.drain(), Keys{});
    d.later(0.02);
    EXPECT_EQ(d.drain(), Keys{kEsc});
    EXPECT_EQ(d.keys.wait(0.25), 0.25);

    // An ESC whose time is up while the rest of its key already waits on
    // the line (the door was busy) is still one key: the line is read
    // before a held key is settled.
    d.line.received = kEsc;
    d.drain();
    d.later(CallerKeys::kHoldSeconds);
    d.line.received = "[A";
    EXPECT_EQ(d.drain(), (Keys{"\x1b[A"}));

    // Each byte of a sequence restarts the time: a slow line's key is whole.
    Keys slow;
    for (char c : std::string("\x1b[24;80R")) {
        d.line.received = std::string(1, c);
        for (const std::string& key : d.drain()) slow.push_back(key);
        d.later(CallerKeys::kHoldSeconds * 0.9);
    }
    EXPECT_EQ(slow, (Keys{"\x1b[24;80R"}));
}

// The keys of a block already taken are handed out without a read of the
// line; a full line passes over the plain characters among them whole, up
// to the first byte that may be another key, eight bytes at a time or one.
TEST(CallerKeys, TakenKeysAndDroppedCharactersLeaveTheLineAlone) {
    Decoder d(false);
    d.line.received = "ab";
    EXPECT_EQ(d.keys.nextTaken(), "");
    EXPECT_EQ(d.line.received, "ab");
    EXPECT_EQ(d.keys.next(), "a");
    d.line.received = "c";
    EXPECT_EQ(d.keys.peekTaken(), "b");
    EXPECT_EQ(d.keys.nextTaken(), "b");
    EXPECT_EQ(d.keys.nextTaken(), "");
    EXPECT_EQ(d.line.received, "c");

    struct Case {
        std::string bytes;
        bool utf8;
        std::string next;  // the first key after the characters dropped
    };
    const Case cases[] = {
        {"abc\x7fz", false, "\x7f"},
        {"abcdefghijklmno\rz", false, "\r"},
        {"abcdefgh\x1b[Az", false, "\x1b[A"},
        {"abcdefg\x01hijklmnop", false, "\x01"},
        {"ab\xE1\xFE cdefghij\bz", false, "\b"},
        {"abcdefg\x7fhijklmnop", false, "\x7f"},
        {"abcdefghij\xC3\xA9zzzzzzzz", true, "\x82"},
        {"\xC3\xA9z", true, "\x82"},
        {"abcdefghijklmnop", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Decoder decoder(c.utf8);
        // The first key reads the line; the rest of the block is taken.
        decoder.line.received = "-" + c.bytes;
        EXPECT_EQ(decoder.keys.next(), "-");
        decoder.keys.dropCharacters();
        EXPECT_EQ(decoder.keys.nextTaken(), c.next);
    }
}

}  // namespace
}  // namespace rattlebone::testing
