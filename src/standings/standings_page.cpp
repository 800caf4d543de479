/*
 * Turns a list of standings into an HTML page and a JSON document and adds both to a
 * ReplacementSet, whose owner puts them in place. Ledger, configuration and league texts arrive as
 * CP437 bytes and pass through pageText, which also escapes them, or through unicodeText for the
 * JSON. The ANSI bulletin is painted onto a canvas and read back cell by cell as coloured spans.
 * writeFromLedger goes by way of ScoreBulletin, which reads the ledger and then calls back into
 * write, so the two classes depend on each other. html and json touch no file and can be called by
 * themselves.
 */
#include "standings/standings_page.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "call/program_version.h"
#include "standings/league_bulletin.h"
#include "standings/score_bulletin.h"
#include "terminal/ansi_canvas.h"
#include "text/cp437.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

constexpr const char* kTitle = "Top Ten Players";

// The PC's sixteen colours, in the order of the colour sequences.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};
// Must name the palette entry that the style sheet gives pre.art as its text colour (#aaaaaa),
// because classOf writes no class for it.
constexpr int kPlainForeground = 7;

// Both kinds of quote are escaped as well as the angle brackets and the ampersand, so the result
// can stand in element text or in a quoted attribute.
void appendEscaped(std::string& out, char32_t cp) {
    switch (cp) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case 0:  // no NUL in a page
            out += ' ';
            break;
        default:
            Cp437::appendUtf8(out, cp);
    }
}

// CP437 bytes as escaped UTF-8 text of a page.
std::string pageText(std::string_view cp437) {
    std::string out;
    // The cast matters where char is signed: a byte from 0x80 up would otherwise reach toUnicode
    // as a negative number.
    for (char c : cp437) appendEscaped(out, Cp437::toUnicode(static_cast<unsigned char>(c)));
    return out;
}

// CP437 bytes as UTF-8, for the JSON file.
std::string unicodeText(std::string_view cp437) {
    std::string out;
    // Nothing is escaped here, since the JSON library does that when it dumps. It throws on a
    // string that is not valid UTF-8, so raw CP437 bytes must be converted before they go into a
    // document.
    for (char c : cp437) Cp437::appendUtf8(out, Cp437::toUnicode(static_cast<unsigned char>(c)));
    return out;
}

// "MM-DD-YYYY" as a machine-readable date, "" when it is no such date.
std::string isoDate(const std::string& date) {
    // The length is tested first, which keeps the indexing and the substr calls below in range.
    if (date.size() != 10 || date[2] != '-' || date[5] != '-') return "";
    const std::string digits = date.substr(0, 2) + date.substr(3, 2) + date.substr(6, 4);
    if (!Text::allDigits(digits)) return "";
    // The parts change order: "03-09-2024" becomes "2024-03-09".
    return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

std::string timeElement(const std::string& date) {
    const std::string iso = isoDate(date);
    // A date of another shape is still shown, as plain escaped text without a <time> element.
    if (iso.empty()) return pageText(date);
    return "<time datetime=\"" + iso + "\">" + pageText(date) + "</time>";
}

// "YYYY-MM-DD HH:MM:SS", as a league's time is made, in a <time> element.
std::string madeElement(const std::string& made) {
    // The five separators and the fourteen digits account for all 19 characters, so a text that
    // passes holds nothing but digits, "-", ":" and one blank. That is why it can go into the page
    // below unescaped, attribute included.
    const bool shaped =
        made.size() == 19 && made[4] == '-' && made[7] == '-' && made[10] == ' ' &&
        made[13] == ':' && made[16] == ':' &&
        Text::allDigits(made.substr(0, 4) + made.substr(5, 2) + made.substr(8, 2) +
                        made.substr(11, 2) + made.substr(14, 2) + made.substr(17, 2));
    if (!shaped) return pageText(made);
    return "<time datetime=\"" + made + "\">" + made + "</time>";
}

std::string styleSheet() {
    std::string css =
        ":root{color-scheme:dark}"
        "body{margin:0;padding:14px 24px;background:#10121a;color:#d8d8d8;"
        "font:15px/1.35 \"DejaVu Sans\",\"Segoe UI\",Helvetica,Arial,sans-serif}"
        "h1{margin:0;font-size:24px;color:#55ffff}"
        "p.date{margin:2px 0 10px;color:#ffff55}"
        "table{border-collapse:collapse;margin:0 0 14px;min-width:640px}"
        "th,td{padding:2px 12px;text-align:left;border-bottom:1px solid #2a2e40}"
        "th{color:#55ffff;border-bottom:2px solid #00aaaa}"
        "td.place,td.account,th.account{text-align:right;font-variant-numeric:tabular-nums}"
        "td.name{color:#55ff55;font-weight:bold}"
        "td.when{color:#ffff55}"
        "td.board{color:#ff55ff}"
        "h2{margin:18px 0 0;font-size:20px;color:#55ffff}"
        "p.league{margin:2px 0 8px;color:#ff55ff;font-weight:bold}"
        "p.count{margin:0 0 14px;color:#ff5555}"
        "figure{margin:0}"
        "pre.art{display:inline-block;margin:0;padding:6px 8px;background:#000;color:#aaaaaa;"
        "font:15px/1 \"DejaVu Sans Mono\",\"Cascadia Mono\",Consolas,\"Liberation Mono\","
        "monospace}";
    // Gives each colour a class pair, .f0 to .f15 for text and .b0 to .b15 for background. The
    // names must match the ones classOf builds.
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        css += ".f" + std::to_string(i) + "{color:" + kPalette[i] + "}";
        css += ".b" + std::to_string(i) + "{background:" + kPalette[i] + "}";
    }
    return css;
}

// Leaves out whatever equals the art's default of colour 7 on black: (7, 0) gives "", (14, 0)
// gives "f14", (7, 4) gives "b4" and (15, 1) gives "f15 b1".
std::string classOf(int foreground, int background) {
    std::string names;
    if (foreground != kPlainForeground) names = "f" + std::to_string(foreground);
    if (background != 0) names += (names.empty() ? "b" : " b") + std::to_string(background);
    return names;
}

// The bulletin painted into cells, then written out row by row as runs of
// one colour each; blanks on black join whatever run they stand in.
std::string artOf(std::string_view ansiBulletin) {
    AnsiCanvas canvas;
    canvas.write(ansiBulletin);
    // The foreground is ignored, since a blank on black looks the same in every text colour. A
    // blank on a coloured background does show and does not count.
    auto blank = [](const AnsiCanvas::Cell& cell) {
        return cell.glyph == ' ' && cell.background == 0;
    };
    // Blank rows are cut from the bottom here and from the top below, and rowEnd cuts the blanks
    // at the right of each row. A canvas with nothing on it ends with both bounds at 0 and gives
    // an empty string.
    int rows = canvas.height();
    auto rowEnd = [&](int row) {
        int end = canvas.width();
        while (end > 0 && blank(canvas.at(row, end - 1))) --end;
        return end;
    };
    while (rows > 0 && rowEnd(rows - 1) == 0) --rows;
    int first = 0;
    while (first < rows && rowEnd(first) == 0) ++first;

    std::string out;
    for (int row = first; row < rows; ++row) {
        const int end = rowEnd(row);
        int column = 0;
        while (column < end) {
            // The run starts with this cell's own colours, so the inner loop takes in at least
            // this one cell before it can break. That is what moves the outer loop on.
            const AnsiCanvas::Cell start = canvas.at(row, column);
            int foreground = start.foreground;
            const int background = start.background;
            std::string text;
            for (; column < end; ++column) {
                const AnsiCanvas::Cell cell = canvas.at(row, column);
                // Tested before the colours, so that a gap between two words of one colour does
                // not split the run. In a run on a coloured background a black blank falls through
                // to the next test and ends it.
                if (blank(cell) && background == 0) {
                    text += ' ';
                    continue;
                }
                if (cell.background != background) break;
                if (cell.foreground != foreground) {
                    // A run of blanks so far takes the colour of what follows.
                    if (text.find_first_not_of(' ') != std::string::npos) break;
                    // Two grey blanks followed by a letter in colour 11 thus become one span of
                    // class f11 holding all three characters, rather than loose blanks and a span.
                    foreground = cell.foreground;
                }
                appendEscaped(text, Cp437::toUnicode(cell.glyph));
            }
            const std::string names = classOf(foreground, background);
            if (names.empty())
                out += text;
            else
                out += "<span class=\"" + names + "\">" + text + "</span>";
        }
        // The text stands in a <pre>, where the line feed is what separates the rows.
        out += '\n';
    }
    return out;
}

std::string tableOf(const Standings& standings) {
    std::string out =
        "<table>\n<thead><tr><th scope=\"col\" class=\"place\">No.</th>"
        "<th scope=\"col\">Player</th><th scope=\"col\" class=\"account\">Account</th>"
        "<th scope=\"col\">Last play</th></tr></thead>\n<tbody>\n";
    if (standings.rows.empty())
        out += "<tr><td colspan=\"4\">No one has played yet this month.</td></tr>\n";
    for (const Standings::Row& row : standings.rows) {
        // The place is taken from the row itself, not from its position in the list. The number
        // text is stripped of its padding because the style sheet aligns the column.
        out += "<tr><td class=\"place\">" + std::to_string(row.place) + "</td><td class=\"name\">" +
               pageText(row.name) + "</td><td class=\"account\">" +
               pageText(Text::trimPadding(NumberText::ofDouble(row.account))) +
               "</td><td class=\"when\">" + timeElement(row.date) + "</td></tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

std::string countOf(std::size_t n, const char* one, const char* many) {
    // One takes the singular and every other count the plural: "1 board", "0 boards", "12 boards".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The league's section: its month and name, its top places, and how many
// boards and players it counts.
std::string leagueSection(const LeagueTable& league, std::size_t places) {
    // The heading's id is what aria-labelledby points to, so a page can hold this section once.
    std::string out = "<section aria-labelledby=\"league\">\n<h2 id=\"league\">League standings, " +
                      pageText(LeagueBulletin::monthName(league.month)) + "</h2>\n";
    if (!league.board.empty()) out += "<p class=\"league\">" + pageText(league.board) + "</p>\n";
    out +=
        "<table>\n<thead><tr><th scope=\"col\" class=\"place\">No.</th>"
        "<th scope=\"col\">Player</th><th scope=\"col\">Board</th>"
        "<th scope=\"col\" class=\"account\">Account</th><th scope=\"col\">Last play</th></tr>"
        "</thead>\n<tbody>\n";
    // Bounds the loop below: 10 places and 3 players give 3 rows.
    const std::size_t shown = std::min(places, league.players.size());
    if (shown == 0)
        out +=
            "<tr><td colspan=\"5\">No player of the league has played this month yet.</td></tr>\n";
    for (std::size_t i = 0; i < shown; ++i) {
        const LeagueTable::Player& player = league.players[i];
        // The place is the position in the list, so league.players must already be in place order.
        // A board without a name is shown by its address.
        out += "<tr><td class=\"place\">" + std::to_string(i + 1) + "</td><td class=\"name\">" +
               pageText(player.name) + "</td><td class=\"board\">" +
               pageText(player.board.empty() ? player.address.text() : player.board) +
               "</td><td class=\"account\">" +
               pageText(Text::trimPadding(NumberText::ofDouble(player.account))) +
               "</td><td class=\"when\">" + timeElement(player.lastPlay) + "</td></tr>\n";
    }
    // The counts cover the whole league, not the rows shown: with 25 players and 10 places the
    // table has ten rows and the line below it says "25 players".
    return out + "</tbody>\n</table>\n<p class=\"count\">" +
           countOf(league.boards.size(), "board", "boards") + ", " +
           countOf(league.players.size(), "player", "players") + "; as of " +
           madeElement(league.made) + "</p>\n</section>\n";
}

// ordered_json keeps the keys in the order they are written here; the library's default type would
// sort them by name.
nlohmann::ordered_json leagueJson(const LeagueTable& league, std::size_t places) {
    nlohmann::ordered_json boards = nlohmann::ordered_json::array();
    // Every board is listed, whereas the players below stop at `places`.
    for (const LeagueTable::Board& board : league.boards)
        boards.push_back({{"address", board.address.text()},
                          {"board", unicodeText(board.name)},
                          {"players", board.players}});
    nlohmann::ordered_json players = nlohmann::ordered_json::array();
    const std::size_t shown = std::min(places, league.players.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const LeagueTable::Player& player = league.players[i];
        // Unlike the page, this keeps board name and address apart, so an unnamed board has an
        // empty "board" beside its address.
        players.push_back({{"place", i + 1},
                           {"name", unicodeText(player.name)},
                           {"board", unicodeText(player.board)},
                           {"address", player.address.text()},
                           {"account", player.account},
                           {"lastPlay", unicodeText(player.lastPlay)}});
    }
    return {{"name", unicodeText(league.board)},
            {"month", unicodeText(league.month)},
            {"made", unicodeText(league.made)},
            {"boards", std::move(boards)},
            {"players", std::move(players)}};
}

}  // namespace

std::string StandingsPage::html(const Standings& standings, std::string_view ansiBulletin,
                                const LeagueTable* league, std::size_t places) {
    // Already escaped, so it goes into the title and heading as it is; a second pass would show
    // "&amp;" to the reader. With no board name the list's title takes its place in both, and the
    // date line drops that title so as not to repeat it.
    const std::string board = pageText(standings.boardName);
    const std::string heading = board.empty() ? kTitle : board;
    std::string out =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"Rattlebone " +
        std::string(kProgramVersion) + "\">\n<title>" +
        (board.empty() ? std::string(kTitle) : board + " \u2014 " + kTitle) + "</title>\n<style>" +
        styleSheet() + "</style>\n</head>\n<body>\n<header>\n<h1>" + heading + "</h1>\n" +
        "<p class=\"date\">" + (board.empty() ? "As of " : std::string(kTitle) + " as of ") +
        timeElement(standings.date) + "</p>\n</header>\n<main>\n" + tableOf(standings) +
        "<figure>\n<pre class=\"art\" role=\"img\" aria-label=\"The score bulletin\">" +
        artOf(ansiBulletin) + "</pre>\n</figure>\n" +
        (league ? leagueSection(*league, places) : std::string()) + "</main>\n</body>\n</html>\n";
    return out;
}

std::string StandingsPage::json(const Standings& standings, const LeagueTable* league,
                                std::size_t places) {
    nlohmann::ordered_json players = nlohmann::ordered_json::array();
    for (const Standings::Row& row : standings.rows) {
        // The account goes in as a number, not as the door's number text. The library writes a
        // value that is not finite as null.
        players.push_back({{"place", row.place},
                           {"name", unicodeText(row.name)},
                           {"account", row.account},
                           {"lastPlay", unicodeText(row.date)}});
    }
    nlohmann::ordered_json document = {{"board", unicodeText(standings.boardName)},
                                       {"date", unicodeText(standings.date)},
                                       {"players", std::move(players)}};
    // Without a league the key is absent rather than null.
    if (league) document["league"] = leagueJson(*league, places);
    return document.dump(2) + "\n";
}

std::string StandingsPage::jsonPathFor(const std::string& pageFile) {
    const std::size_t slash = pageFile.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = pageFile.rfind('.');
    // A leading dot starts a hidden file's name, not an extension.
    const bool extension = dot != std::string::npos && dot > nameStart;
    const std::string json = (extension ? pageFile.substr(0, dot) : pageFile) + ".json";
    // A page that is itself named "top.json" gets "top.json.json", so that the two files never
    // share a path.
    return json == pageFile ? pageFile + ".json" : json;
}

// Expects a page path that is not empty, which ScoreBulletin::prepare checks before calling.
void StandingsPage::write(ReplacementSet& files, const Target& target, const Standings& standings,
                          std::string_view ansiBulletin) {
    // Page and JSON file get the same need, so an extra page does not come with a required JSON
    // file.
    const auto need = target.extra ? ReplacementSet::Need::kExtra : ReplacementSet::Need::kRequired;
    // Points into the target's own optional, so it is good as long as `target` is, which covers
    // both calls below.
    const LeagueTable* league = target.league ? &*target.league : nullptr;
    files.add("write the web page", target.file,
              html(standings, ansiBulletin, league, target.leaguePlaces), need);
    files.add("write the standings' JSON file", jsonPathFor(target.file),
              json(standings, league, target.leaguePlaces), need);
}

void StandingsPage::writeFromLedger(FileService& files, Clock& clock, int ledgerHandle,
                                    const Target& target) {
    // The two empty paths make prepare skip the bulletin files, yet it still builds the ANSI text,
    // which the page paints. publish also puts the new files in place before it returns. If the
    // target names no page, prepare returns before it reads the ledger.
    ScoreBulletin(files, clock).publish(ledgerHandle, "", "", target);
}

}  // namespace rattlebone
