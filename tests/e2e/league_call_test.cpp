// A member board's door in a league, from the built binary (--league): the
// web page and its JSON file carry the league the board has, a call that
// stores a play leaves the board's standings as a signed packet attached
// for the hub in the mailer's outbound, and a league that cannot be sent
// (a key others may read, an outbound the mailer holds) takes nothing from
// the call: it ends as it would without --league, and the sysop is told.
// `rattlebone ledger web --league` puts the same league on its page.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "e2e/league_boards.h"
#include "e2e/local_play.h"
#include "platform/posix_file_service.h"
#include "standings/league_key.h"
#include "standings/league_packet.h"
#include "standings/league_table.h"
#include "standings/standings_page.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

constexpr char kMember[] = "21:1/101";
constexpr char kHub[] = "21:1/100";
// The hub's node 1/100 in the outbound: net 1 and node 100 in hexadecimal.
constexpr char kHubFiles[] = "out/00010064";

// Two boards' players, with names and board names a page must keep as text.
LeagueTable twoBoards() {
    LeagueTable league;
    league.kind = LeagueTable::Kind::kLeague;
    league.from = *FtnAddress::parse(kHub);
    league.to = *FtnAddress::parse(kMember);
    league.board = "The <i>Dice</i> League & \"Co\"";
    league.month = "2031-05";
    league.sequence = 7;
    league.made = "2031-05-20 10:30:00";
    const FtnAddress other = *FtnAddress::parse("21:1/102");
    league.boards = {{*FtnAddress::parse(kMember), "Rollo's Place", 3, 1},
                     {other, "<script>alert('board')</script>", 4, 2}};
    league.players = {
        {"<SCRIPT>ALERT(1)</SCRIPT>", 5000, "05-19-2031", "<script>alert('board')</script>", other},
        {"\"LUCKY\" O'HARA", 1200.5, "05-18-2031", "Rollo's Place", *FtnAddress::parse(kMember)},
        {"SNAKE EYES", 300, "05-02-2031", "<script>alert('board')</script>", other},
    };
    return league;
}

// A member board's league laid out in `dir`: its league file, the key it
// shares with the hub, the mailer's outbound and the league the hub sent.
void layOutMember(const ScratchDirectory& dir) {
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "state/2031-05");
    dir.write("league.cfg", std::string("role member\naddress ") + kMember +
                                "\nname Rollo's Place\nledger crapuser.dat\nhub " + kHub +
                                " m1.key\noutbound out\ninbound in\nstate state\ntop 2\n");
    dir.write("m1.key", LeagueKey::freshText());
    ::chmod((dir / "m1.key").c_str(), 0600);
    dir.write("state/2031-05/league.json", twoBoards().json());
}

// The page and its JSON file show the league's top two (the league file's
// "top"), every text of another board's as text.
void expectLeagueOnPage(const ScratchDirectory& dir, const std::string& page) {
    const nlohmann::json document =
        nlohmann::json::parse(dir.read(StandingsPage::jsonPathFor(page)), nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    const nlohmann::json wanted = nlohmann::json::parse(R"({
        "name": "The <i>Dice</i> League & \"Co\"", "month": "2031-05", "made": "2031-05-20 10:30:00",
        "boards": [{"address": "21:1/101", "board": "Rollo's Place", "players": 1},
                   {"address": "21:1/102", "board": "<script>alert('board')</script>", "players": 2}],
        "players": [
          {"place": 1, "name": "<SCRIPT>ALERT(1)</SCRIPT>", "board": "<script>alert('board')</script>",
           "address": "21:1/102", "account": 5000, "lastPlay": "05-19-2031"},
          {"place": 2, "name": "\"LUCKY\" O'HARA", "board": "Rollo's Place",
           "address": "21:1/101", "account": 1200.5, "lastPlay": "05-18-2031"}]})");
    EXPECT_EQ(document.at("league"), wanted);
    const std::string html = dir.read(page);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<SCRIPT"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    for (const std::string& text :
         {std::string("<h2 id=\"league\">League standings, May 2031</h2>"),
          std::string(
              "<p class=\"league\">The &lt;i&gt;Dice&lt;/i&gt; League &amp; &quot;Co&quot;</p>"),
          std::string(
              "<td class=\"name\">&lt;SCRIPT&gt;ALERT(1)&lt;/SCRIPT&gt;</td><td class=\"board\">"
              "&lt;script&gt;alert(&#39;board&#39;)&lt;/script&gt;</td><td class=\"account\">"
              "5000</td>"),
          std::string("<td class=\"name\">&quot;LUCKY&quot; O&#39;HARA</td>"),
          std::string("2 boards, 3 players; as of <time datetime=\"2031-05-20 10:30:00\">")})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    EXPECT_EQ(html.find("SNAKE EYES"), std::string::npos) << "only the top two";
}

std::vector<std::string> filesIn(const ScratchDirectory& dir, const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(dir / folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(LeagueCall, StoredPlaySendsTheStandingsOrTellsWhyNot) {
    const struct {
        const char* what;
        unsigned keyMode;
        bool busyFlag;       // the hub's .bsy flag up in the outbound
        const char* league;  // the call log's league field
        const char* note;    // in door.ERR's NOTE line and on standard error; "" none
    } cases[] = {
        {"sent", 0600, false, "sent", ""},
        {"a key others may read", 0644, false, "failed",
         "cannot read the league key DIR/m1.key: other users may read or change it (mode 0644)"},
        {"the hub's outbound busy", 0600, true, "busy",
         "the outbound for the league's hub 21:1/100 is busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyTerminal term;
        DoorProcess door(term);
        const ScratchDirectory& dir = door.directory();
        layOutMember(dir);
        ::chmod((dir / "m1.key").c_str(), c.keyMode);
        if (c.busyFlag) dir.write(std::string(kHubFiles) + ".bsy", "");
        playLocalOnce(door, {"--league", "league.cfg", "--web", "standings.html", "LOCAL"});
        EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));

        // The play is stored as without --league, and the page has the league.
        const std::vector<LedgerEntry> ledger = ledgerEntries(dir.read("crapuser.dat"));
        ASSERT_EQ(ledger.size(), 1u);
        EXPECT_EQ(trimmed(ledger[0].name), "SYSOP");
        EXPECT_EQ(ledger[0].account, 250);
        EXPECT_EQ(ledger[0].plays, 1);
        expectLeagueOnPage(dir, "standings.html");
        const std::string log = dir.read("rattlebone.log");
        EXPECT_NE(log.find(std::string(" plays=1/3 league=\"") + c.league + "\" status=0 "),
                  std::string::npos)
            << log;

        std::string note = c.note;
        if (const std::size_t at = note.find("DIR"); at != std::string::npos)
            note.replace(at, 3, dir.path().string());
        const std::string said = door.standardError();
        const std::string errors = dir.read("door.ERR");
        if (note.empty()) {
            EXPECT_EQ(said, "");
            EXPECT_FALSE(dir.exists("door.ERR")) << errors;
        } else {
            EXPECT_TRUE(errors.starts_with("Rattlebone NOTE on ")) << errors;
            EXPECT_NE(errors.find(note), std::string::npos) << errors;
            EXPECT_EQ(errors.find("\r\n"), errors.size() - 2) << "one line: " << errors;
            EXPECT_NE(said.find(note), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        }

        const std::vector<std::string> packets = filesIn(dir, "state/out");
        if (std::string(c.league) != "sent") {
            EXPECT_TRUE(packets.empty());
            EXPECT_FALSE(dir.exists(std::string(kHubFiles) + ".flo"));
            continue;
        }
        // One packet, attached for the hub to be deleted once sent, signed
        // with the shared key, holding the board's standings of this month.
        ASSERT_EQ(packets.size(), 1u);
        const std::string packet = (dir / "state/out" / packets[0]).string();
        EXPECT_EQ(dir.read(std::string(kHubFiles) + ".flo"), "^" + packet + "\n");
        PosixFileService files;
        const LeagueKey key = LeagueKey::read(files, (dir / "m1.key").string());
        std::string why;
        const auto table = LeaguePacket::decode(dir.read("state/out/" + packets[0]), key, why);
        ASSERT_TRUE(table) << why;
        EXPECT_EQ(table->kind, LeagueTable::Kind::kStandings);
        EXPECT_EQ(table->from.text(), kMember);
        EXPECT_EQ(table->to.text(), kHub);
        EXPECT_EQ(table->board, "Rollo's Place");
        EXPECT_EQ(table->month, LeagueTable::monthOf(ledger[0].date));
        ASSERT_EQ(table->players.size(), 1u);
        EXPECT_EQ(table->players[0].name, "SYSOP");
        EXPECT_EQ(table->players[0].account, 250);
        EXPECT_EQ(table->players[0].lastPlay, ledger[0].date);
    }
}

// A hub's league file is no member's: the call ends before anything is
// read or stored, with a usage error.
TEST(LeagueCall, HubLeagueFileIsAUsageError) {
    PtyTerminal term;
    DoorProcess door(term);
    const ScratchDirectory& dir = door.directory();
    layOutMember(dir);
    dir.write("hub.cfg", std::string("role hub\naddress ") + kHub + "\nmember " + kMember +
                             " m1.key\noutbound out\ninbound in\nstate hubstate\n");
    door.captureStandardError();
    door.start({"--league", "hub.cfg", "LOCAL"});
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(64));
    EXPECT_NE(door.standardError().find("--league hub.cfg is the hub's league file (role hub)"),
              std::string::npos)
        << door.standardError();
    EXPECT_FALSE(dir.exists("crapuser.dat"));
    EXPECT_FALSE(dir.exists("hubstate"));
}

TEST(LeagueCall, LedgerWebCarriesTheLeague) {
    PtyTerminal console;
    DoorProcess door(console);
    const ScratchDirectory& dir = door.directory();
    layOutMember(dir);
    dir.write("crapuser.dat", ledgerBytes({ledgerName("NIGHT OWL"), "05-19-2031", 1, 4210.5}));
    door.start({"ledger", "web", "top.html", "--league", "league.cfg"});
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    EXPECT_NE(console.rowText(1).find("wrote top.html and top.json"), std::string::npos);
    expectLeagueOnPage(dir, "top.html");
    EXPECT_EQ(nlohmann::json::parse(dir.read("top.json")).at("players")[0].at("name"), "NIGHT OWL");

    // Before the hub has sent a league, the page has none, and says so.
    PtyTerminal again;
    DoorProcess second(again);
    layOutMember(second.directory());
    std::filesystem::remove_all(second.directory() / "state/2031-05");
    second.directory().write("crapuser.dat", dir.read("crapuser.dat"));
    second.start({"ledger", "web", "top.html", "--league", "league.cfg"});
    EXPECT_EQ(second.waitExit(), ProcessEnd::exited(0));
    EXPECT_FALSE(nlohmann::json::parse(second.directory().read("top.json")).contains("league"));
    EXPECT_EQ(second.directory().read("top.html").find("League standings"), std::string::npos);
    EXPECT_NE(again.rowText(2).find("the page shows none"), std::string::npos) << again.dump();
}

}  // namespace
}  // namespace rattlebone::testing
