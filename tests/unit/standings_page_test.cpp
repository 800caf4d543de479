/*
 * Checks the web page and the JSON file made from the standings. The first tests call the page
 * functions directly with made-up standings and compare pieces of the result. The last two run
 * whole calls with webPage set and read back what the call left on disk: the player record, the
 * bulletin, the page and its JSON file, or the notes on a page that could not be written.
 */
#include "standings/standings_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "ledger/player_record.h"
#include "support/scripted_runtime.h"
#include "text/cp437.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using dropfiles::doorSys52;
using dropfiles::joinLines;
using dropfiles::writeFile;

constexpr const char* kToday = "06-15-1992";  // the scripted clock's date

// Each row tries something different: markup in a name, quotes and an ampersand, bytes of code
// page 437, and a date that is none. The third name is split in two literals because B and E are
// hex digits and would otherwise be read as part of the \x81 escape.
Standings sample() {
    return {"<b>Rattle</b> & 'Co'",
            kToday,
            {{1, "<script>alert(1)</script>", 1e20, "06-01-1992"},
             {2, "A&B \"Q\" 'S'", 262.5, "06-02-1992"},
             {3,
              "\x9a\x81"
              "BER",
              0.1, "06-03-1992"},
             {4, "PLAIN", 250, "damaged"}}};
}

// The search goes on one character after each hit, so overlapping hits would count too.
std::size_t countOf(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
        ++n;
    return n;
}

// The text of the page's art, between its <pre> and </pre>.
std::string artOf(const std::string& page) {
    const std::string open = "aria-label=\"The score bulletin\">";
    const std::size_t start = page.find(open);
    const std::size_t end = page.find("</pre>");
    // A page without the art element gives a text no case expects, which keeps it apart from an
    // element that is there but empty.
    if (start == std::string::npos || end == std::string::npos) return "<no art>";
    return page.substr(start + open.size(), end - start - open.size());
}

TEST(StandingsPage, EveryTextIsEscapedAndShownInUnicode) {
    const std::string page = StandingsPage::html(sample(), "");
    // No markup from a name or the board's name: only the page's own.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    const std::string board = "&lt;b&gt;Rattle&lt;/b&gt; &amp; &#39;Co&#39;";
    EXPECT_NE(page.find("<title>" + board + " \u2014 Top Ten Players</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>" + board + "</h1>"), std::string::npos);
    // The visible date keeps its month-day-year form, while datetime needs year-month-day:
    // 06-15-1992 becomes 1992-06-15.
    EXPECT_NE(page.find("<p class=\"date\">Top Ten Players as of <time datetime=\"1992-06-15\">"
                        "06-15-1992</time></p>"),
              std::string::npos);
    // Accounts appear as the game prints them, 1E+20 and .1 without a leading zero, not as a web
    // page would usually write them.
    const std::vector<std::string> rows = {
        "<td class=\"place\">1</td><td class=\"name\">&lt;script&gt;alert(1)&lt;/script&gt;</td>"
        "<td class=\"account\">1E+20</td><td class=\"when\"><time datetime=\"1992-06-01\">"
        "06-01-1992</time></td>",
        "<td class=\"place\">2</td><td class=\"name\">A&amp;B &quot;Q&quot; &#39;S&#39;</td>"
        "<td class=\"account\">262.5</td>",
        "<td class=\"place\">3</td><td class=\"name\">\u00dc\u00fc"
        "BER</td>"
        "<td class=\"account\">.1</td>",
        // A date that is none is shown as text alone.
        "<td class=\"name\">PLAIN</td><td class=\"account\">250</td>"
        "<td class=\"when\">damaged</td></tr>",
    };
    for (const std::string& row : rows) EXPECT_NE(page.find(row), std::string::npos) << row;
    EXPECT_EQ(countOf(page, "<tr>"), 5u);  // the headings and four players
    // The page must stand alone: with no src, href or url it loads nothing and links to nothing.
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("href="), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);

    // No player yet: one row that says so; a board without a name.
    const std::string empty = StandingsPage::html({"", kToday, {}}, "");
    EXPECT_NE(empty.find("<h1>Top Ten Players</h1>"), std::string::npos);
    EXPECT_NE(empty.find("<td colspan=\"4\">No one has played yet this month.</td>"),
              std::string::npos);
    // The row of headings and the row with the message.
    EXPECT_EQ(countOf(empty, "<tr>"), 2u);
}

TEST(StandingsPage, ArtIsTheBulletinInColouredRuns) {
    struct Case {
        const char* what;
        std::string ansi;
        std::string art;
    };
    // Class f is the text colour and b the background, in ANSI numbering: 36 is colour 6, and bold
    // adds 8 to make f14. The ordinary colours get no span. Blanks show no text colour, so they
    // may join a neighbouring run, unless a background makes them visible.
    const Case cases[] = {
        {"bold cyan, reset, CR LF", "\x1b[1m\x1b[36;40mAB\x1b[0mC\r\nD\r\n",
         "<span class=\"f14\">AB</span>C\nD\n"},
        {"code page 437 art in Unicode", "\xda\xc4\xbf\xb0\xdb",
         "\u250c\u2500\u2510\u2591\u2588\n"},
        {"text is escaped", "\x1b[32;44m<&>\"'",
         "<span class=\"f2 b4\">&lt;&amp;&gt;&quot;&#39;</span>\n"},
        {"blanks join the run before them", "A  \x1b[31mB", "A  <span class=\"f1\">B</span>\n"},
        {"blanks begin the run after them", "\x1b[33m  \x1b[31mB",
         "<span class=\"f1\">  B</span>\n"},
        {"a background keeps its blanks", "\x1b[41m  \x1b[0mX", "<span class=\"b1\">  </span>X\n"},
        {"empty rows around the art are left out", "\r\n\r\n\x1b[3;3HX\r\n\r\n", "  X\n"},
        {"no bulletin, no art", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(artOf(StandingsPage::html(sample(), c.ansi)), c.art);
    }
}

TEST(StandingsPage, JsonHoldsTheSameStandings) {
    const Standings standings = sample();
    const nlohmann::json document = nlohmann::json::parse(StandingsPage::json(standings));
    // JSON carries the plain text; the escaping belongs to the HTML page alone.
    EXPECT_EQ(document.at("board"), "<b>Rattle</b> & 'Co'");
    EXPECT_EQ(document.at("date"), kToday);
    const nlohmann::json& players = document.at("players");
    ASSERT_EQ(players.size(), standings.rows.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(i);
        const Standings::Row& row = standings.rows[i];
        EXPECT_EQ(players[i].at("place").get<std::size_t>(), row.place);
        EXPECT_EQ(players[i].at("name").get<std::string>(), Cp437::toUtf8(row.name));
        // 0.1 and 1e20 must come back as the same double, so the account is not passed through the
        // shortened form the page shows.
        EXPECT_EQ(players[i].at("account").get<double>(), row.account);  // exactly
        EXPECT_EQ(players[i].at("lastPlay").get<std::string>(), row.date);
    }
    // Compares with a fixed text, since the loop above takes its expected name from the same Cp437
    // conversion.
    EXPECT_EQ(players[2].at("name"),
              "\u00dc\u00fc"
              "BER");
    // No players must give an empty list, not null or a missing key.
    EXPECT_EQ(nlohmann::json::parse(StandingsPage::json({"", kToday, {}})).at("players"),
              nlohmann::json::array());
}

TEST(StandingsPage, JsonFileGoesBesideThePage) {
    // Only an extension at the end of the file name is replaced. A dot in a directory name or at
    // the start of a hidden file does not begin one. page.json gets a second .json, since
    // otherwise the JSON file would overwrite the page.
    const std::pair<const char*, const char*> cases[] = {
        {"standings.html", "standings.json"},
        {"/srv/www/bbs/top.htm", "/srv/www/bbs/top.json"},
        {"scores", "scores.json"},
        {"web.d/scores", "web.d/scores.json"},
        {".hidden", ".hidden.json"},
        {"dir/.hidden", "dir/.hidden.json"},
        {"a.b.html", "a.b.json"},
        {"page.json", "page.json.json"},
    };
    for (const auto& [page, json] : cases)
        EXPECT_EQ(StandingsPage::jsonPathFor(page), json) << page;
}

// Whole calls: --web writes the page and its JSON file after the play,
// with the board's name from configuration line 1.
TEST(StandingsPage, EveryStoredPlayWritesThePageWhenAsked) {
    struct Case {
        const char* what;
        bool remote;
        std::string board;
    };
    const Case cases[] = {{"a LOCAL game", false, ""}, {"a remote call", true, "Rattle & Roll"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRuntime rt(c.remote ? "door.cfg" : "LOCAL");
        // The directory has to be there before the call, because the page's writer does not create
        // it. The relative webPage path below is taken from the runtime's directory.
        std::filesystem::create_directory(rt.path("www"));
        if (c.remote) {
            writeFile(rt, "door.cfg",
                      joinLines({c.board, "", "", "DOOR.SYS", "DOOR.SYS", "RATLBONE.BBS",
                                 "RATLBONE.SCR", "3", "NO"},
                                "\r\n"));
            writeFile(rt, "DOOR.SYS", joinLines(doorSys52(), "\r\n"));
            // The caller's keys are sent once the ANSI question has gone out; the local keys can
            // be queued before the call starts.
            rt.whenSent("Do you want ANSI?", [&rt] { rt.callerSends("y\r\rq\r"); });
        } else {
            rt.typeLocal("y\r\rq\r");
        }
        CallOptions options;
        options.webPage = "www/standings.html";
        DoorCall call(rt, options);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);

        // The two cases have different players, so the name is read from the stored record, where
        // it fills the first kNameSize bytes padded with blanks.
        const std::string record = rt.fileBytes("crapuser.dat").substr(0, PlayerRecord::kNameSize);
        const std::string name = record.substr(0, record.find_last_not_of(' ') + 1);
        const nlohmann::json document =
            nlohmann::json::parse(rt.fileBytes("www/standings.json"), nullptr, false);
        // The parse above is told not to throw, so text that is not JSON ends up here as a failed
        // check.
        ASSERT_FALSE(document.is_discarded());
        EXPECT_EQ(document.at("board"), c.board);
        EXPECT_EQ(document.at("date"), kToday);
        // A new player starts with 250 and quits at the first bet, so the account is unchanged.
        EXPECT_EQ(
            document.at("players"),
            nlohmann::json::parse("[{\"place\": 1, \"name\": \"" + name +
                                  "\", \"account\": 250, \"lastPlay\": \"" + kToday + "\"}]"));
        const std::string page = rt.fileBytes("www/standings.html");
        EXPECT_NE(page.find("<td class=\"name\">" + name + "</td>"), std::string::npos);
        // The art is the ANSI bulletin's, written beside it.
        EXPECT_NE(page.find("Top Ten Players                              </span>"),
                  std::string::npos);
        // Building the page again from the expected standings and the bulletin on disk must give
        // the same bytes, which ties the page to both.
        EXPECT_EQ(StandingsPage::html({c.board, kToday, {{1, name, 250, kToday}}},
                                      rt.fileBytes("RATLBONE.BBS")),
                  page);
    }
}

// The page is written after the play is stored, like the bulletins, but it
// is an extra: one that cannot be written is told to the sysop on standard
// error and in door.ERR, and the call ends as it would have.
TEST(StandingsPage, UnwritablePageIsToldAndTheCallEndsNormally) {
    const struct {
        const char* what;
        const char* page;
        const char* why;
    } cases[] = {
        {"a directory in its place", "standings.html", "standings.html: Is a directory"},
        {"a directory that is not there", "nowhere/standings.html",
         "nowhere/standings.html: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRuntime rt;
        // Made in both cases, but it is in the way only in the first. The second fails because
        // nowhere does not exist.
        std::filesystem::create_directory(rt.path("standings.html"));
        rt.typeLocal("y\r\rq\r");
        CallOptions options;
        options.webPage = c.page;
        DoorCall call(rt, options);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        // One whole record on disk shows that the failed page did not cost the player the stored
        // play.
        EXPECT_EQ(rt.fileBytes("crapuser.dat").size(), PlayerRecord::kSize);
        EXPECT_NE(rt.fileBytes("RATLBONE.BBS").find("SYSOP"), std::string::npos);
        // Stops the test when there is no note, because the next line takes the first one.
        ASSERT_FALSE(call.endNotes().empty());
        const std::string note = call.endNotes()[0];
        EXPECT_TRUE(note.starts_with("cannot write the web page ")) << note;
        EXPECT_TRUE(note.ends_with(std::string(c.why) + "; the play is stored")) << note;
        const std::string log = rt.fileBytes("door.ERR");
        EXPECT_TRUE(log.starts_with("Rattlebone NOTE on 06-15-1992 at ")) << log;
        EXPECT_NE(log.find(note + "\r\n"), std::string::npos) << log;
        // The failure must be logged as a note, not as an error that ended the call.
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        // The failed write must leave nothing behind in the directory that stood in its place.
        EXPECT_TRUE(std::filesystem::is_empty(rt.path("standings.html")));
    }
}

}  // namespace
}  // namespace rattlebone::testing
