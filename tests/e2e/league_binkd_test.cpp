// The league over real mailers: a hub and two member boards, each with a
// binkd of its own on 127.0.0.1 and session passwords for its links. Calls
// on both boards queue their standings (the door's --league, and a `league
// send`), the members' polls carry them to the hub's secure inbound, the
// hub's toss builds the league and holds it for the members, and their
// next polls bring it home: both boards show one league.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "e2e/league_boards.h"
#include "e2e/local_play.h"
#include "support/binkd_node.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> packetsIn(const fs::path& directory) {
    std::vector<std::string> packets;
    for (const std::string& name : fileNames(directory))
        if (name.ends_with(".rbl")) packets.push_back(name);
    return packets;
}

TEST(LeagueOverBinkd, TwoBoardsAndAHubExchangeStandingsThroughRealSessions) {
    if (!BinkdNode::installed()) GTEST_SKIP() << "binkd is not installed (Debian's binkd package)";
    LeagueBoards boards;
    BinkdNode hub("21:1/100");
    BinkdNode alpha("21:1/101");
    BinkdNode beta("21:1/102");
    hub.link(alpha, "alpha-and-hub");
    alpha.link(hub, "alpha-and-hub");
    hub.link(beta, "beta-and-hub");
    beta.link(hub, "beta-and-hub");
    ASSERT_TRUE(hub.start());
    boards.mailVia("hub", hub.outbound(), hub.secureInbound());
    boards.mailVia("alpha", alpha.outbound(), alpha.secureInbound());
    boards.mailVia("beta", beta.outbound(), beta.secureInbound());

    // A call on each board, whose door sends the board's standings.
    const std::vector<std::pair<std::string, std::vector<LedgerEntry>>> calls = {
        {"alpha", {{ledgerName("BIG ROLLO"), todaysDate(), 1, 1500}}},
        {"beta", {{ledgerName("LUCKY LOU"), todaysDate(), 2, 2000}}},
    };
    for (const auto& [board, players] : calls) {
        SCOPED_TRACE(board);
        PtyTerminal term;
        DoorProcess door(term);
        std::string ledger;
        for (const LedgerEntry& entry : players) ledger += ledgerBytes(entry);
        door.directory().write("crapuser.dat", ledger);
        boards.setLine(board, "ledger", (door.directory() / "crapuser.dat").string());
        playLocalOnce(door, {"--league", (boards.dir(board) / "league.cfg").string(), "LOCAL"});
        ASSERT_EQ(door.waitExit(), ProcessEnd::exited(0)) << door.standardError();
        EXPECT_NE(door.directory().read("rattlebone.log").find("league=\"sent\""),
                  std::string::npos);
        // And on beta the sysop's own send, as its timer runs it: a second,
        // newer packet of the same standings, which the hub takes after the
        // first.
        if (board == "beta") {
            const CommandResult sent = boards.league("send", board);
            ASSERT_EQ(sent.end, ProcessEnd::exited(0)) << sent.err;
        }
    }

    ASSERT_TRUE(alpha.poll(hub));
    ASSERT_TRUE(beta.poll(hub));
    EXPECT_EQ(packetsIn(hub.secureInbound()).size(), 3u) << hub.log();
    // binkd deleted each packet once it was sent, as the attach said.
    for (const char* member : {"alpha", "beta"})
        EXPECT_TRUE(packetsIn(boards.dir(member) / "state/out").empty()) << member;

    const CommandResult tossed = boards.league("toss", "hub");
    ASSERT_EQ(tossed.end, ProcessEnd::exited(0)) << tossed.err;
    EXPECT_NE(tossed.out.find("3 kept, 0 refused, 2 league packets sent"), std::string::npos)
        << tossed.out;
    ASSERT_TRUE(alpha.poll(hub));
    ASSERT_TRUE(beta.poll(hub));

    const std::vector<std::string> league = {"LUCKY LOU@Beta Board=2000",
                                             "BIG ROLLO@Alpha BBS=1500", "SYSOP@Alpha BBS=250",
                                             "SYSOP@Beta Board=250"};
    for (const auto& [member, node] :
         {std::pair<const char*, BinkdNode*>{"alpha", &alpha}, {"beta", &beta}}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(packetsIn(node->secureInbound()).size(), 1u) << node->log();
        const CommandResult taken = boards.league("toss", member);
        ASSERT_EQ(taken.end, ProcessEnd::exited(0)) << taken.err;
        EXPECT_EQ(boards.leagueRows(member), league);
        const std::string bulletin = boards.file(member, "league.ans");
        for (const char* seen : {"Alpha BBS", "Beta Board", "LUCKY LOU", "BIG ROLLO"})
            EXPECT_NE(bulletin.find(seen), std::string::npos) << seen;
        EXPECT_TRUE(boards.badPackets(member).empty());
        EXPECT_TRUE(packetsIn(node->secureInbound()).empty());
    }
    EXPECT_TRUE(boards.badPackets("hub").empty());
    EXPECT_TRUE(packetsIn(boards.dir("hub") / "state/out").empty()) << "sent and deleted";
}

}  // namespace
}  // namespace rattlebone::testing
