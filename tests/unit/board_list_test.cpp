/*
 * Checks how lines naming a board and its addresses are read, how an address is brought to one
 * spelling, and how an rlogin caller's ledger name and ANSI ability are worked out. addLine
 * answers with an empty string when it takes a line and with the reason when it refuses one.
 * Lookups go by the address, not its spelling, so one listed in capitals is found in small
 * letters.
 */
#include "door/board_list.h"

#include <gtest/gtest.h>

#include <string>

#include "door/rlogin_caller.h"
#include "line/peer_address.h"

namespace rattlebone::testing {
namespace {

TEST(BoardList, TakesTagsAndAddressesWithComments) {
    // One list takes all the lines, so the second dayhawk line must add to the first and not
    // replace it. Tags come back in capitals however they were written.
    BoardList boards;
    for (const char* line : {"# the boards that send their callers here", "", "   \t",
                             "NightOwl 127.0.0.1 ::1   # the board on this machine",
                             "dayhawk\t192.0.2.7 2001:DB8:0:0::7", "dayhawk 198.51.100.1"})
        EXPECT_EQ(boards.addLine(line), "") << line;
    const std::pair<const char*, const char*> found[] = {
        {"127.0.0.1", "NIGHTOWL"},  {"::1", "NIGHTOWL"},         {"192.0.2.7", "DAYHAWK"},
        {"2001:db8::7", "DAYHAWK"}, {"198.51.100.1", "DAYHAWK"},
    };
    for (const auto& [address, tag] : found) EXPECT_EQ(boards.tagFor(address), tag) << address;
    for (const char* address : {"127.0.0.2", "", "192.0.2.70", "2001:db8::"})
        EXPECT_FALSE(boards.tagFor(address)) << address;
}

TEST(BoardList, SaysWhatIsWrongWithALine) {
    // A tag of 8 letters is taken and one of 9 refused, as is a hyphen. An address behind # is
    // comment and does not count.
    const std::pair<const char*, const char*> cases[] = {
        {"NIGHTOWL", "has no address"},
        {"NIGHTOWL # 127.0.0.1", "has no address"},
        {"NIGHTOWLS 127.0.0.1", "no board tag"},
        {"NIGHT-OWL 127.0.0.1", "no board tag"},
        {"NIGHTOWL 127.0.0.256", "no IPv4 or IPv6 address"},
        {"NIGHTOWL nightowl.example.org", "no IPv4 or IPv6 address"},
        {"NIGHTOWL 127.0.0.1/8", "no IPv4 or IPv6 address"},
        {"DAYHAWK 127.0.0.1", "board NIGHTOWL's already"},
    };
    for (const auto& [line, why] : cases) {
        // Each case starts with one board in place, which gives the last case an address to
        // collide with.
        BoardList boards;
        ASSERT_EQ(boards.addLine("NIGHTOWL 127.0.0.1"), "");
        const std::string told = boards.addLine(line);
        EXPECT_NE(told.find(why), std::string::npos) << line << ": " << told;
        // A refused line adds none of its addresses.
        EXPECT_FALSE(boards.tagFor("127.0.0.256")) << line;
    }
    BoardList boards;
    // The good address stands before the bad word, so storing addresses while still reading the
    // line would leave it behind.
    EXPECT_NE(boards.addLine("DAYHAWK 192.0.2.7 bad"), "");
    EXPECT_FALSE(boards.tagFor("192.0.2.7"));
}

TEST(PeerAddress, OneSpellingForEachAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::FFFF:127.0.0.1", "127.0.0.1"},
        {"2001:DB8::0:7", "2001:db8::7"},
        {"0:0:0:0:0:0:0:1", "::1"},
    };
    // An IPv4 address mapped into IPv6 comes out as plain IPv4, so both forms name the same
    // caller.
    for (const auto& [text, canonical] : cases) EXPECT_EQ(canonicalAddress(text), canonical);
    for (const char* text : {"", "localhost", "1.2.3", " 127.0.0.1", "::1%lo"})
        EXPECT_FALSE(canonicalAddress(text)) << text;
}

TEST(RloginCaller, LedgerNamesKeepTheTagWhole) {
    // "@NIGHTOWL" takes 9 of the 30 characters and leaves 21 for the name. The third name is cut
    // after "TH", exactly 30 with the tag; the fourth is cut within its blanks, which are dropped,
    // leaving 18 + 9 = 27.
    const std::pair<std::string, std::string> cases[] = {
        {"Rollo", "ROLLO@NIGHTOWL"},
        {"Jane Caller", "JANE CALLER@NIGHTOWL"},
        // Cut to 30 with the tag: the name gives way, trailing blanks go.
        {"Bartholomew Quincy Thistlewood", "BARTHOLOMEW QUINCY TH@NIGHTOWL"},
        {"Bartholomew Quincy           Z", "BARTHOLOMEW QUINCY@NIGHTOWL"},
    };
    for (const auto& [name, ledger] : cases) {
        EXPECT_EQ(RloginCaller::ledgerName(name, "NIGHTOWL"), ledger);
        EXPECT_LE(RloginCaller::ledgerName(name, "NIGHTOWL").size(), 30u);
    }
    EXPECT_EQ(RloginCaller::ledgerName("Rollo", "B1"), "ROLLO@B1");
}

TEST(RloginCaller, AnsiTerminalsAreKnownByType) {
    // The last entry is the exception, expected to be refused: a known type counts only at the
    // start of the name.
    for (const char* terminal : {"ansi/38400", "ANSI", "ansi-bbs/115200", "xterm-256color/38400",
                                 "xterm", "linux/9600", "screen.xterm-256color"})
        EXPECT_EQ(RloginCaller::speaksAnsi(terminal),
                  std::string(terminal) != "screen.xterm-256color")
            << terminal;
    // A known type must also end there or go on with a separator, so "ansible" and "xtermish" do
    // not pass for "ansi" and "xterm".
    for (const char* terminal : {"", "vt100/9600", "dumb", "ansible", "xtermish/9600", "/ansi"})
        EXPECT_FALSE(RloginCaller::speaksAnsi(terminal)) << terminal;
}

}  // namespace
}  // namespace rattlebone::testing
