// The league across boards, through the built binary: members' standings
// go to the hub as packets, the hub's league comes back, and a packet that
// is bad in any way is kept aside with its reason and never used.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "league_boards.h"
#include "platform/posix_file_service.h"
#include "standings/league_key.h"
#include "standings/league_packet.h"
#include "standings/league_table.h"

namespace rattlebone::testing {
namespace {

namespace fs = std::filesystem;

// A day of last month, MM-DD-YYYY.
std::string lastMonthsDate() {
    // The date is cut by position: characters 0-1 are the month and 6-9 the year. On 01-20-2026
    // the month comes to 0, so it becomes 12 of 2025 and the result is 12-15-2025. Day 15 exists
    // in every month, so the date is always a real one.
    const std::string today = todaysDate();
    int month = std::stoi(today.substr(0, 2)) - 1;
    int year = std::stoi(today.substr(6, 4));
    if (month == 0) {
        month = 12;
        --year;
    }
    char date[32];
    std::snprintf(date, sizeof date, "%02d-15-%04d", month, year);
    return date;
}

// Turns 05-14-2026 into 2026-05, the form that names the month directories under state and that a
// packet's table carries as its month.
std::string monthOf(const std::string& date) {
    return date.substr(6, 4) + "-" + date.substr(0, 2);
}

// One ledger entry with a single play. The default date is worked out at each call, so an entry
// without a date counts for the current month.
LedgerEntry player(const std::string& name, double account,
                   const std::string& date = todaysDate()) {
    return {ledgerName(name), date, 1, account};
}

// BIG ROLLO plays on both boards on purpose: the league must keep the two accounts apart, 1500 at
// one board and 1200 at the other, and never add or merge them.
void fillBoards(const LeagueBoards& boards) {
    boards.writeLedger("alpha", {player("BIG ROLLO", 1500), player("SNAKE EYES", 900)});
    boards.writeLedger("beta", {player("BIG ROLLO", 1200), player("LUCKY LOU", 2000)});
}

// The rows fillBoards leads to, written as player@board=account and ordered from the highest
// account down, whichever board they come from. The order is part of what the tests compare.
const std::vector<std::string> kBothBoards = {
    "LUCKY LOU@Beta Board=2000", "BIG ROLLO@Alpha BBS=1500", "BIG ROLLO@Beta Board=1200",
    "SNAKE EYES@Alpha BBS=900"};

TEST(League, TwoBoardsAndAHubShowOneLeague) {
    LeagueBoards boards;
    fillBoards(boards);
    boards.roundTrip({"alpha", "beta"});
    EXPECT_EQ(boards.leagueRows("hub"), kBothBoards);
    for (const char* member : {"alpha", "beta"}) {
        // The members must show the same rows as the hub, including those of the other board,
        // which they can only have from the hub's league packet.
        EXPECT_EQ(boards.leagueRows(member), kBothBoards) << member;
        const std::string bulletin = boards.file(member, "league.ans");
        for (const char* seen : {"League Standings", "The Test League", "Alpha BBS", "Beta Board",
                                 "LUCKY LOU", "SNAKE EYES", "2 boards, 4 players"})
            EXPECT_NE(bulletin.find(seen), std::string::npos) << member << ": " << seen;
        // Nothing is left waiting: the mailer took every packet.
        EXPECT_TRUE(fs::is_empty(boards.dir(member) / "inbound")) << member;
        EXPECT_TRUE(boards.badPackets(member).empty()) << member;
    }
    // The hub is checked apart from the members: neither standings packet may have been put aside
    // on the way to a league that looks right.
    EXPECT_TRUE(boards.badPackets("hub").empty());
    EXPECT_NE(boards.log("hub").find("league-kept"), std::string::npos);
}

TEST(League, LostRepeatedAndLatePacketsLeaveTheLeagueRight) {
    LeagueBoards boards;
    fillBoards(boards);
    boards.roundTrip({"alpha", "beta"});

    // A packet lost on the way: the next one carries the whole table.
    boards.writeLedger("alpha", {player("BIG ROLLO", 1700), player("SNAKE EYES", 900)});
    ASSERT_EQ(boards.league("send", "alpha").end, ProcessEnd::exited(0));
    // Removing the files before any toss means the hub never sees the 1700. The next packet has to
    // bring the league up to date by itself.
    for (const std::string& lost : boards.carry("alpha", "hub"))
        fs::remove(boards.dir("hub") / "inbound" / lost);
    boards.writeLedger("alpha", {player("BIG ROLLO", 1800), player("SNAKE EYES", 950)});
    ASSERT_EQ(boards.league("send", "alpha").end, ProcessEnd::exited(0));
    const std::vector<std::string> newest = boards.carry("alpha", "hub");
    // The names are indexed below, so the test stops here unless exactly one packet was carried.
    ASSERT_EQ(newest.size(), 1u);
    // Kept aside before the toss, to arrive again later.
    const fs::path inbound = boards.dir("hub") / "inbound";
    // A copy, because the toss takes the original out of the inbound directory. It comes back
    // later with the same bytes, as a repeat.
    fs::copy_file(inbound / newest[0], boards.root() / "again.rbl");
    // An older packet that comes after the newer one.
    boards.writeLedger("alpha", {player("BIG ROLLO", 10)});
    // This packet is made after the one with 1800 but before the one with 2100, and is held back
    // until 2100 has been taken. Its table has BIG ROLLO at 10 and no SNAKE EYES, so using it by
    // mistake would show in both rows.
    ASSERT_EQ(boards.league("send", "alpha").end, ProcessEnd::exited(0));
    const std::vector<std::string> later = boards.carry("alpha", "hub");
    ASSERT_EQ(later.size(), 1u);
    fs::rename(inbound / later[0], boards.root() / "later.rbl");
    // Two of alpha's packets in one toss, the newer one first by name, are
    // taken in the order they were made: the newer one stands.
    boards.writeLedger("alpha", {player("BIG ROLLO", 2100), player("SNAKE EYES", 950)});
    ASSERT_EQ(boards.league("send", "alpha").end, ProcessEnd::exited(0));
    const std::vector<std::string> newer = boards.carry("alpha", "hub");
    ASSERT_EQ(newer.size(), 1u);
    // The prefixes turn the order of names against the order of making: 0- goes on the packet with
    // 2100 and 9- on the one with 1800. Taken by name, the second would be no newer than the first
    // and be refused; taken as made, both are kept, hence the count of 2.
    fs::rename(inbound / newer[0], inbound / ("0-" + newer[0]));
    fs::rename(inbound / newest[0], inbound / ("9-" + newest[0]));
    CommandResult tossed = boards.league("toss", "hub");
    ASSERT_EQ(tossed.end, ProcessEnd::exited(0)) << tossed.err;
    EXPECT_NE(tossed.out.find("2 kept, 0 refused"), std::string::npos) << tossed.out;

    // Alpha's rows come from the packet with 2100 and beta's still from the first round trip, so a
    // new packet replaces the rows of its own board alone.
    const std::vector<std::string> expected = {
        "BIG ROLLO@Alpha BBS=2100", "LUCKY LOU@Beta Board=2000", "BIG ROLLO@Beta Board=1200",
        "SNAKE EYES@Alpha BBS=950"};
    EXPECT_EQ(boards.leagueRows("hub"), expected);
    // The repeat and the late one each go aside, saying why, and change nothing.
    for (const char* arrival : {"again.rbl", "later.rbl"}) {
        // Read before the rename, while the file is still in the root, to compare with what ends
        // up in state/bad.
        const std::string bytes = boards.file("", arrival);
        fs::rename(boards.root() / arrival, inbound / arrival);
        tossed = boards.league("toss", "hub");
        // A refused packet is not a failure of the command: the toss still exits with 0 and tells
        // of the refusal in its output.
        ASSERT_EQ(tossed.end, ProcessEnd::exited(0)) << tossed.err;
        EXPECT_NE(tossed.out.find("refused " + std::string(arrival) + ": packet "),
                  std::string::npos)
            << tossed.out;
        EXPECT_NE(tossed.out.find("is not newer than packet"), std::string::npos) << tossed.out;
        EXPECT_EQ(boards.file("hub", std::string("state/bad/") + arrival), bytes);
        EXPECT_EQ(boards.leagueRows("hub"), expected) << arrival;
    }
    // Exactly these two: the lost packet and the pair tossed together must not turn up among the
    // bad ones.
    EXPECT_EQ(boards.badPackets("hub"), (std::vector<std::string>{"again.rbl", "later.rbl"}));
    // The members get the league that stands.
    for (const char* member : {"alpha", "beta"}) {
        boards.carry("hub", member);
        ASSERT_EQ(boards.league("toss", member).end, ProcessEnd::exited(0));
        EXPECT_EQ(boards.leagueRows(member), expected) << member;
    }
}

// A packet made with the league's own code, signed with a key file's key.
std::string signedPacket(const LeagueBoards& boards, const std::string& keyFile,
                         const std::function<void(LeagueTable&)>& change) {
    // Starts from a standings table from alpha to the hub for the current month, so a caller need
    // change only what its case is about. The player FORGED with 1e9 would lead the league if such
    // a packet were ever taken.
    PosixFileService files;
    LeagueTable table;
    table.from = *FtnAddress::parse("21:1/101");
    table.to = *FtnAddress::parse("21:1/100");
    table.board = "Alpha BBS";
    table.month = monthOf(todaysDate());
    table.sequence = 99999999999999;
    table.made = "2026-12-29 05:00:00";
    table.players.push_back({"FORGED", 1e9, todaysDate(), "", {}});
    // The change comes before encoding, so the checksum covers it. A packet signed with the right
    // key is then refused for the changed field and not for a checksum that no longer fits.
    change(table);
    return LeaguePacket::encode(table, LeagueKey::read(files, (boards.root() / keyFile).string()));
}

TEST(League, BadPacketsAreKeptAsideWithTheirReasonAndNeverUsed) {
    LeagueBoards boards;
    fillBoards(boards);
    boards.roundTrip({"alpha", "beta"});
    // A good packet of alpha's to spoil, made after the one the hub keeps.
    boards.writeLedger("alpha", {player("BIG ROLLO", 1e6)});
    ASSERT_EQ(boards.league("send", "alpha").end, ProcessEnd::exited(0));
    const std::vector<std::string> carried = boards.carry("alpha", "hub");
    ASSERT_EQ(carried.size(), 1u);
    const fs::path inbound = boards.dir("hub") / "inbound";
    const std::string good = boards.file("hub", "inbound/" + carried[0]);
    // The good packet now exists only in memory. Left in the inbound directory, it would be taken
    // by the first toss and change the league that must stay as it is.
    fs::remove(inbound / carried[0]);
    ASSERT_EQ(runCommand(boards.root(), {"league", "key", "keys/stranger.key"}).end,
              ProcessEnd::exited(0));
    // The remainder carries December over: month 12 gives 12 % 12 + 1 = 1 and adds a year, so
    // 12-29-2026 leads to 2027-01, while month 05 gives 06 of the same year.
    const std::string nextMonth = [] {
        const std::string today = todaysDate();
        const int month = std::stoi(today.substr(0, 2)) % 12 + 1;
        const int year = std::stoi(today.substr(6, 4)) + (month == 1 ? 1 : 0);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d", year, month);
        return std::string(text);
    }();

    // The name is both the file's name in the inbound directory and the one expected in the
    // output, log and state/bad. The bytes are made only when the case runs, and why is the start
    // of the expected reason, not all of it.
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        std::string why;
    };
    std::string altered = good;
    // Changes one digit, 1000000 to 9000000, and leaves the checksum as it was. The search must
    // find the digits, since its result is used as an index unchecked.
    altered[altered.find("1000000")] = '9';
    // Each case must fail for its own reason. The forged one says it is from alpha but is signed
    // with beta's key, so a key that belongs to some member is not enough: it must be the
    // sender's. The lambdas hold references to the locals above, which outlive the vector's use.
    const std::vector<Case> cases = {
        {"altered.rbl", [&] { return altered; }, "its checksum is wrong"},
        {"truncated.rbl", [&] { return good.substr(0, good.size() / 2); }, "its checksum is wrong"},
        {"garbage.rbl", [] { return std::string("PK\x03\x04 not a packet\n"); },
         "it is malformed: it does not begin"},
        {"stranger.rbl",
         [&] {
             // The sender's address is unknown to the hub as well as its key, and the reason
             // expected is the address, not the checksum.
             return signedPacket(boards, "keys/stranger.key", [](LeagueTable& table) {
                 table.from = *FtnAddress::parse("21:1/999");
             });
         },
         "it is from 21:1/999, which is no member of the league"},
        {"forged.rbl", [&] { return signedPacket(boards, "keys/beta.key", [](LeagueTable&) {}); },
         "its checksum is wrong"},
        {"elsewhere.rbl",
         [&] {
             // Signed with alpha's own key, so only the wrong destination is left to refuse it.
             return signedPacket(boards, "keys/alpha.key", [](LeagueTable& table) {
                 table.to = *FtnAddress::parse("21:1/200");
             });
         },
         "it is addressed to 21:1/200, not to this board 21:1/100"},
        {"future.rbl",
         [&] {
             return signedPacket(boards, "keys/alpha.key",
                                 [&](LeagueTable& table) { table.month = nextMonth; });
         },
         "it is for " + nextMonth + ", a month that has not begun here"},
        {"league.rbl",
         [&] {
             // A league table with its board and player address filled in, sent by a real member
             // under its right key: what is wrong is the kind, as only the hub gives out leagues.
             return signedPacket(boards, "keys/alpha.key", [](LeagueTable& table) {
                 table.kind = LeagueTable::Kind::kLeague;
                 table.boards.push_back({table.from, "Alpha BBS", 1, 1});
                 table.players[0].address = table.from;
             });
         },
         "it is a league table, and the hub takes members' standings"},
    };
    // Taken before the bad packets arrive and compared as bytes at the end, which catches changes
    // that the rows alone would not show.
    const std::string before =
        boards.file("hub", "state/" + monthOf(todaysDate()) + "/league.json");
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.name);
        const std::string bytes = bad.bytes();
        std::FILE* out = std::fopen((inbound / bad.name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        // One packet to a toss, so the refusal in the output can belong only to this case.
        const CommandResult tossed = boards.league("toss", "hub");
        ASSERT_EQ(tossed.end, ProcessEnd::exited(0)) << tossed.err;
        EXPECT_NE(tossed.out.find("refused " + std::string(bad.name) + ": " + bad.why),
                  std::string::npos)
            << tossed.out;
        EXPECT_EQ(boards.file("hub", std::string("state/bad/") + bad.name), bytes);
        // The packet must be moved and not copied, or the next toss would meet it again.
        EXPECT_FALSE(fs::exists(inbound / bad.name));
        EXPECT_NE(boards.log("hub").find(std::string("league-refused file=\"") + bad.name +
                                         "\" why=\"" + bad.why),
                  std::string::npos);
    }
    // 100 MB: refused by its size, moved whole, never read.
    fs::path huge = inbound / "huge.rbl";
    std::FILE* out = std::fopen(huge.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
    // Grows the empty file to 100 * 1024 * 1024 = 104857600 bytes without writing them; the same
    // number is expected in the refusal.
    fs::resize_file(huge, 100u * 1024 * 1024);
    const CommandResult tossed = boards.league("toss", "hub");
    ASSERT_EQ(tossed.end, ProcessEnd::exited(0)) << tossed.err;
    EXPECT_NE(tossed.out.find("refused huge.rbl: it is too large: 104857600 bytes"),
              std::string::npos)
        << tossed.out;
    EXPECT_EQ(fs::file_size(boards.dir("hub") / "state/bad/huge.rbl"), 100u * 1024 * 1024);

    // The eight cases and the huge file make nine, each under its own name.
    EXPECT_EQ(boards.badPackets("hub").size(), cases.size() + 1);
    EXPECT_EQ(boards.file("hub", "state/" + monthOf(todaysDate()) + "/league.json"), before);
    EXPECT_EQ(boards.leagueRows("hub"), kBothBoards);
    EXPECT_TRUE(fs::is_empty(boards.dir("hub") / "outbound")) << "a bad packet sent a league";
}

TEST(League, AMemberTakesOnlyItsOwnLeagueFromTheHub) {
    LeagueBoards boards;
    fillBoards(boards);
    boards.roundTrip({"alpha", "beta"});
    // Alpha's league as the first round trip left it. Neither of the two packets below may change
    // a byte of it.
    const std::string kept = boards.leagueJson("alpha");
    // beta's next league, carried to alpha by mistake: signed with beta's key.
    boards.writeLedger("beta", {player("LUCKY LOU", 5000)});
    ASSERT_EQ(boards.league("send", "beta").end, ProcessEnd::exited(0));
    boards.carry("beta", "hub");
    ASSERT_EQ(boards.league("toss", "hub").end, ProcessEnd::exited(0));
    const fs::path alphaIn = boards.dir("alpha") / "inbound";
    // Beta's packet goes into alpha's inbound directory under a fixed name, so that the refusal
    // can be looked for by name.
    for (const std::string& name : boards.carry("hub", "beta"))
        fs::rename(boards.dir("beta") / "inbound" / name, alphaIn / "misrouted.rbl");
    // A member posing as the hub, signing with a key it holds.
    const std::string posing = signedPacket(boards, "keys/alpha.key", [](LeagueTable& table) {
        // Alpha's own key makes the checksum right for alpha, and the packet is addressed to
        // alpha, so the sender's address is what must give it away.
        table.kind = LeagueTable::Kind::kLeague;
        table.from = *FtnAddress::parse("21:1/102");
        table.to = *FtnAddress::parse("21:1/101");
    });
    std::FILE* out = std::fopen((alphaIn / "posing.rbl").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(posing.data(), 1, posing.size(), out);
    std::fclose(out);
    const CommandResult tossed = boards.league("toss", "alpha");
    ASSERT_EQ(tossed.end, ProcessEnd::exited(0)) << tossed.err;
    // The misrouted packet is addressed to beta, yet the reason expected is the checksum: alpha
    // checks with its own key, which beta's packet does not fit.
    EXPECT_NE(tossed.out.find("refused misrouted.rbl: its checksum is wrong"), std::string::npos)
        << tossed.out;
    EXPECT_NE(tossed.out.find("refused posing.rbl: it is from 21:1/102, not from the hub 21:1/100"),
              std::string::npos)
        << tossed.out;
    EXPECT_EQ(boards.badPackets("alpha"),
              (std::vector<std::string>{"misrouted.rbl", "posing.rbl"}));
    EXPECT_EQ(boards.leagueJson("alpha"), kept);
}

TEST(League, TheMonthsTurnKeepsLastMonthsLeagueAndStartsTheNewOneFromItsPackets) {
    LeagueBoards boards;
    const std::string last = lastMonthsDate();
    // The last days of a month: the ledgers still hold last month's plays.
    boards.writeLedger("alpha", {player("BIG ROLLO", 1500, last), player("SNAKE EYES", 900, last)});
    boards.writeLedger("beta", {player("LUCKY LOU", 2000, last)});
    boards.roundTrip({"alpha", "beta"});
    // The league is filed under the month of the plays, not the month in which the packets were
    // sent.
    const std::string lastLeague = boards.file("hub", "state/" + monthOf(last) + "/league.json");
    EXPECT_NE(lastLeague.find("LUCKY LOU"), std::string::npos);
    // This month has begun with no plays yet: both boards stand with none.
    EXPECT_EQ(boards.leagueRows("alpha"), std::vector<std::string>{});

    // The new month's first calls start new ledgers.
    boards.writeLedger("alpha", {player("NEW FACE", 300)});
    boards.writeLedger("beta", {player("LUCKY LOU", 50)});
    boards.roundTrip({"alpha", "beta"});
    // Only the new plays count: LUCKY LOU stands at 50, with nothing of last month's 2000.
    const std::vector<std::string> fresh = {"NEW FACE@Alpha BBS=300", "LUCKY LOU@Beta Board=50"};
    EXPECT_EQ(boards.leagueRows("alpha"), fresh);
    EXPECT_EQ(boards.leagueRows("beta"), fresh);
    // Last month's league stands as it was, at the hub and at the members.
    EXPECT_EQ(boards.file("hub", "state/" + monthOf(last) + "/league.json"), lastLeague);
    EXPECT_NE(boards.file("alpha", "state/" + monthOf(last) + "/league.json").find("SNAKE EYES"),
              std::string::npos);
}

}  // namespace
}  // namespace rattlebone::testing
