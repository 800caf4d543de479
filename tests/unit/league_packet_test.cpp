// The league's parts: FTN addresses, the outbound's names, the table's
// JSON, the signed packet, the league file and the key file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "platform/posix_file_service.h"
#include "standings/bso_outbound.h"
#include "standings/ftn_address.h"
#include "standings/league_config.h"
#include "standings/league_key.h"
#include "standings/league_packet.h"
#include "standings/league_table.h"
#include "support/scratch_directory.h"

namespace rattlebone {
namespace {

using testing::ScratchDirectory;

// Each case goes through parse() and back through text(), so the table shows both what is taken
// and how it is spelt afterwards: "21:1/101.0" comes back as "21:1/101", point 0 being the node
// itself. Net and node may be 0 but zone 0 is refused, 32768 is out of range, and nothing may
// stand before or after the address, neither a blank nor a domain.
TEST(FtnAddressText, ReadsWhatSysopsWriteAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<std::string> read;  // as written back, or none
    };
    const Case cases[] = {
        {"21:1/101", "21:1/101"},
        {"2:5020/1042.7", "2:5020/1042.7"},
        {"1:0/0", "1:0/0"},
        {"21:1/101.0", "21:1/101"},
        {"0:1/101", std::nullopt},
        {"21:1", std::nullopt},
        {"21:1/", std::nullopt},
        {"21:1/101.", std::nullopt},
        {"21:1/101@fidonet", std::nullopt},
        {"21:1/32768", std::nullopt},
        {"21:-1/101", std::nullopt},
        {" 21:1/101", std::nullopt},
        {"21:1/101/2", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto address = FtnAddress::parse(c.text);
        // Both sides are optional strings, so an address wrongly taken, one wrongly refused and
        // one written back differently all fail at this one comparison.
        EXPECT_EQ(address ? std::optional<std::string>(address->text()) : std::nullopt, c.read)
            << c.text;
    }
}

TEST(BsoOutboundNames, FollowTheBinkleyLayout) {
    ScratchDirectory dir("rattlebone-unit");
    PosixFileService files;
    // The path ends in a slash here and root below does not, so the outbound has to drop it: with
    // the slash kept, zone 2 would land in "out/.002" and not beside it in "out.002".
    BsoOutbound outbound(files, (dir.path() / "out/").string(), 21);
    const std::string root = (dir.path() / "out").string();
    const std::pair<const char*, std::string> cases[] = {
        {"21:1/100", root + "/00010064"},
        {"21:4095/65", root + "/0fff0041"},
        {"2:5020/1042", root + ".002/139c0412"},
        {"21:1/101.7", root + "/00010065.pnt/00000007"},
    };
    for (const auto& [address, base] : cases)
        EXPECT_EQ(outbound.baseOf(*FtnAddress::parse(address)), base) << address;
}

// attach() adds one line for each file to the node's flow file, whose name is the base name, a
// dot, the flavour's letter and "lo": "f" gives 00010064.flo and "h" a .hlo. The second attach
// must append, or the first packet would never reach the hub.
TEST(BsoOutboundAttach, AddsALineUnlessTheNodeIsBusy) {
    ScratchDirectory dir("rattlebone-unit");
    PosixFileService files;
    // Made here for the hub's zone; the point in zone 2 at the end has neither of its directories
    // and relies on attach() to make them.
    std::filesystem::create_directory(dir.path() / "out");
    BsoOutbound outbound(files, (dir.path() / "out").string(), 21);
    const FtnAddress hub = *FtnAddress::parse("21:1/100");
    EXPECT_TRUE(outbound.attach(hub, "f", "/spool/a.rbl"));
    EXPECT_TRUE(outbound.attach(hub, "f", "/spool/b.rbl"));
    EXPECT_EQ(dir.read("out/00010064.flo"), "^/spool/a.rbl\n^/spool/b.rbl\n");
    // A flag left behind would make the next attach() take the hub for busy.
    EXPECT_FALSE(dir.exists("out/00010064.bsy"));
    // A mailer in session holds the flag: nothing is added, the flag stays.
    dir.write("out/00010064.bsy", "");
    EXPECT_FALSE(outbound.attach(hub, "f", "/spool/c.rbl"));
    EXPECT_EQ(dir.read("out/00010064.flo"), "^/spool/a.rbl\n^/spool/b.rbl\n");
    // The flag belongs to the mailer, so a refused attach() must not remove it on its way out.
    EXPECT_TRUE(dir.exists("out/00010064.bsy"));
    // A point in another zone: its directories are made.
    EXPECT_TRUE(outbound.attach(*FtnAddress::parse("2:5020/1042.3"), "h", "/spool/d.rbl"));
    EXPECT_EQ(dir.read("out.002/139c0412.pnt/00000003.hlo"), "^/spool/d.rbl\n");
}

// A full league table that the tests below encode, change and compare. One of them searches for
// pieces of its JSON, such as the account 1500.25 and the month 2026-12, so a value changed here
// has to be changed there too. The player's address must be one of the boards' addresses, or
// fromJson() refuses the table.
LeagueTable aLeague() {
    LeagueTable table;
    table.kind = LeagueTable::Kind::kLeague;
    table.from = *FtnAddress::parse("21:1/100");
    table.to = *FtnAddress::parse("21:1/101");
    table.board = "The \x84 League";  // CP437 a-umlaut
    table.month = "2026-12";
    // The digits are those of the time in made, run together; the number is too large for 32 bits.
    table.sequence = 20261229050000;
    table.made = "2026-12-29 05:00:00";
    table.boards = {{*FtnAddress::parse("21:1/101"), "Alpha", 7, 1}};
    table.players = {
        {"BIG \x8E ROLLO", 1500.25, "12-28-2026", "Alpha", *FtnAddress::parse("21:1/101")}};
    return table;
}

TEST(LeagueTableJson, ReadsBackWhatItWrites) {
    std::string why;
    LeagueTable table = aLeague();
    table.to = {};  // the packet's first line names it, not the JSON
    EXPECT_EQ(LeagueTable::fromJson(table.json(), why), table) << why;
    // A standings table lacks the league's parts: it has no boards, and its players carry neither
    // a board nor an address.
    LeagueTable standings = table;
    standings.kind = LeagueTable::Kind::kStandings;
    standings.boards.clear();
    standings.players[0].board.clear();
    standings.players[0].address = {};
    EXPECT_EQ(LeagueTable::fromJson(standings.json(), why), standings) << why;
}

// The first two rows are no JSON object at all; each of the others makes one change to a good
// text, so the refusal can come from that change alone.
TEST(LeagueTableJson, RefusesWhatNoBoardWrites) {
    const std::string good = aLeague().json();
    // Changes the first match, so a piece must be long enough to hit the intended place: the
    // search for an address includes "lastPlay" to reach the player's and not a board's. The
    // pieces also rely on the writer's form, with no blanks and with account, address and lastPlay
    // in that order. The expectation names a piece that the text does not hold.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::pair<std::string, const char*> cases[] = {
        {"[1,2]", "it is not a JSON object"},
        {"{\"kind\":\"league\"", "it is not a JSON object"},
        {with("\"kind\":\"league\"", "\"kind\":\"scores\""), "neither \"standings\" nor"},
        {with("\"month\":\"2026-12\"", "\"month\":\"2026-13\""), "\"month\" is not YYYY-MM"},
        {with("\"sequence\":20261229050000", "\"sequence\":-1"), "\"sequence\" is not a count"},
        {with("\"from\":\"21:1/100\"", "\"from\":\"nowhere\""), "\"from\" is not an FTN address"},
        {with("\"name\":\"BIG \xC3\x84 ROLLO\"", "\"name\":\"BIG \xE2\x82\xAC\""),
         "outside code page 437"},
        {with("\"name\":\"BIG \xC3\x84 ROLLO\"", "\"name\":\"ESC\\u001b[2J\""), "holds a control"},
        {with("\"name\":\"BIG \xC3\x84 ROLLO\"", "\"name\":\"\""), "\"name\" is not 1 to 30"},
        {with("\"name\":\"BIG \xC3\x84 ROLLO\"", "\"name\":\"" + std::string(31, 'A') + "\""),
         "\"name\" is not 1 to 30"},
        {with("\"account\":1500.25", "\"account\":\"lots\""), "\"account\" is not a number"},
        {with("\"lastPlay\":\"12-28-2026\"", "\"lastPlay\":\"yesterday!\""), "not MM-DD-YYYY"},
        {with("\"players\":[{", "\"players\":[7,{"), "a player is not an object"},
        {with("\"account\":1500.25,\"address\":\"21:1/101\",", "\"account\":1500.25,"),
         "it has no \"address\""},
        {with("\"address\":\"21:1/101\",\"lastPlay\"", "\"address\":\"21:1/102\",\"lastPlay\""),
         "a player's board 21:1/102 is not in its \"boards\""},
    };
    for (const auto& [text, reason] : cases) {
        std::string why;
        EXPECT_FALSE(LeagueTable::fromJson(text, why)) << text;
        EXPECT_NE(why.find(reason), std::string::npos) << text << "\n" << why;
    }
}

class LeagueKeys : public ::testing::Test {
  protected:
    // Writes a fresh key, closes the file to other users and reads it back. Without the chmod the
    // mode would depend on the umask, and read() refuses a key that others may read. Two calls
    // give two different keys, which is how the packet test gets a right and a wrong one.
    LeagueKey key(const std::string& name) {
        dir_.write(name, LeagueKey::freshText());
        ::chmod((dir_.path() / name).c_str(), 0600);
        return LeagueKey::read(files_, (dir_.path() / name).string());
    }
    ScratchDirectory dir_{"rattlebone-unit"};
    PosixFileService files_;
};

TEST_F(LeagueKeys, APacketWithAnyByteChangedIsRefused) {
    const LeagueKey shared = key("shared.key");
    const LeagueKey other = key("other.key");
    const std::string packet = LeaguePacket::encode(aLeague(), shared);
    std::string why;
    // The untouched packet has to decode first: if it did not, the refusals below would prove
    // nothing, so a failure here stops the test.
    ASSERT_EQ(LeaguePacket::decode(packet, shared, why), aLeague()) << why;
    EXPECT_FALSE(LeaguePacket::decode(packet, other, why));
    // Flipping the lowest bit always gives a different byte, so the first line, the MAC, the line
    // ends and the body are all tried, one position at a time.
    for (std::size_t at = 0; at < packet.size(); ++at) {
        std::string altered = packet;
        altered[at] = static_cast<char>(altered[at] ^ 0x01);
        EXPECT_FALSE(LeaguePacket::decode(altered, shared, why)) << "byte " << at;
    }
    // Cuts the packet at each length from 0 to one byte short, so an empty packet and one that
    // ends inside a line are refused as well.
    for (std::size_t length = 0; length < packet.size(); ++length)
        EXPECT_FALSE(LeaguePacket::decode(packet.substr(0, length), shared, why)) << length;
}

// A right signature is not enough: the sender in the first line must also be the sender in the
// table. The packet is a first line, a line with the MAC, and the table; the signature covers the
// first line with its line end and the body, but not its own line.
TEST_F(LeagueKeys, TheSenderLineMustBeTheTablesSender) {
    const LeagueKey shared = key("shared.key");
    std::string packet = LeaguePacket::encode(aLeague(), shared);
    // Signed whole with the right key, but the first line names another.
    const std::string body = packet.substr(packet.find('\n', packet.find('\n') + 1) + 1);
    const std::string first = "RATTLEBONE LEAGUE 1 FROM 21:1/102 TO 21:1/101\n";
    // The MAC is right for these bytes, so the refusal has to come from comparing the two senders,
    // as the text of why confirms.
    const std::string forged = first + "MAC " + shared.sign(first + body) + "\n" + body;
    std::string why;
    EXPECT_FALSE(LeaguePacket::decode(forged, shared, why));
    EXPECT_EQ(why, "its table is from 21:1/100, not 21:1/102");
}

TEST_F(LeagueKeys, AKeyFileOthersMayReadIsRefused) {
    // Each file is wrong in one way: open.key holds a good key with mode 0644, short.key has the
    // right mode but 8 digits where 64 are wanted, and missing.key is not written.
    dir_.write("open.key", LeagueKey::freshText());
    ::chmod((dir_.path() / "open.key").c_str(), 0644);
    dir_.write("short.key", "0123abcd\n");
    ::chmod((dir_.path() / "short.key").c_str(), 0600);
    const std::pair<const char*, const char*> cases[] = {
        {"open.key", "other users may read or change it (mode 0644)"},
        {"short.key", "it does not hold a key of 64 hexadecimal digits"},
        {"missing.key", "there is no such file"},
    };
    for (const auto& [name, reason] : cases) {
        try {
            LeagueKey::read(files_, (dir_.path() / name).string());
            // Reached when read() returns instead of throwing; without it a key wrongly accepted
            // would pass in silence.
            ADD_FAILURE() << name << " was read";
        } catch (const DoorFailure& failure) {
            EXPECT_NE(failure.sysopLine().find(reason), std::string::npos)
                << name << ": " << failure.sysopLine();
        }
    }
}

TEST(LeagueConfigFile, SaysWhichLineIsWrong) {
    ScratchDirectory dir("rattlebone-unit");
    PosixFileService files;
    const std::string member =
        "role member\naddress 21:1/101\nname Alpha\nledger crapuser.dat\n"
        "hub 21:1/100 hub.key\noutbound /spool/out\ninbound in\nstate state  # kept here\n";
    dir.write("member.cfg", member);
    const LeagueConfig read = LeagueConfig::read(files, (dir.path() / "member.cfg").string());
    // A relative name is taken from the directory of the configuration file, while the absolute
    // /spool/out stays as it is.
    EXPECT_EQ(read.hub.keyFile, (dir.path() / "hub.key").string());
    EXPECT_EQ(read.outbound, "/spool/out");
    EXPECT_EQ(read.state, (dir.path() / "state").string());
    // The file gives neither bad nor flavour, so these are the defaults: a directory under state,
    // and "f".
    EXPECT_EQ(read.bad, (dir.path() / "state/bad").string());
    EXPECT_EQ(read.flavour, "f");
    const std::pair<std::string, const char*> cases[] = {
        {member + "role hub\n", "line 9 (role): it is given twice"},
        {member + "colour blue\n", "line 9 (colour): no such keyword"},
        {member + "top 500\n", "it is a number from 1 to 100"},
        {member + "flavour urgent\n", "it is normal, hold, crash, direct or immediate"},
        {member + "member 21:1/102 b.key\n", "a member board lists members"},
        {"role member\naddress 21:1/101x\n",
         "line 2 (address): \"21:1/101x\" is not an FTN address"},
        {"role member\naddress 21:1/101\n", "it has no \"outbound\" line"},
        {"role hub\naddress 21:1/100\noutbound o\ninbound i\nstate s\n",
         "it has no \"member\" line"},
        {"role hub\naddress 21:1/100\noutbound o\ninbound i\nstate s\nmember 21:1/101 a\n"
         "member 21:1/101 b\n",
         "21:1/101 is listed twice"},
    };
    for (const auto& [text, reason] : cases) {
        dir.write("bad.cfg", text);
        try {
            LeagueConfig::read(files, (dir.path() / "bad.cfg").string());
            ADD_FAILURE() << text << " was read";
        } catch (const DoorFailure& failure) {
            EXPECT_NE(failure.sysopLine().find(reason), std::string::npos) << text << "\n"
                                                                           << failure.sysopLine();
        }
    }
}

}  // namespace
}  // namespace rattlebone
