/*
 * Draws the league's table as one ANSI screen held in a string: header, titles, column heads, a
 * row for each place shown and a line of totals, closed by a bottom border. Every row is built to
 * the same inside width, so the right border stays straight. Names from the table pass through
 * ScoreBulletin::terminalText before they are cut or centred, so widths are counted on the text
 * that is really shown.
 */
#include "standings/league_bulletin.h"

#include <algorithm>
#include <array>

#include "standings/score_bulletin.h"
#include "terminal/art.h"
#include "terminal/board_header.h"
#include "terminal/terminal.h"
#include "text/cp437.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

constexpr std::size_t kInside = BoardHeader::kWidth - 3;
constexpr std::size_t kPlaceWidth = 4;
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kBoardWidth = 20;
// What the other columns leave. The 2 is the blank at either edge of a row, the 3 the blanks
// between its four columns.
constexpr std::size_t kAccountWidth = kInside - 2 - kPlaceWidth - kNameWidth - kBoardWidth - 3;

// Exactly `width` bytes come back, cut or padded. In code page 437 a byte is one screen column, so
// the cut cannot split a character.
std::string cut(std::string text, std::size_t width) {
    if (text.size() > width) text.resize(width);
    return Text::padRight(std::move(text), width);
}

// When the room left is odd, the extra blank falls on the right. A text wider than the frame
// starts at its left edge and loses its end.
std::string centred(const std::string& text) {
    const std::size_t left = text.size() < kInside ? (kInside - text.size()) / 2 : 0;
    return cut(std::string(left, ' ') + text, kInside);
}

}  // namespace

std::string LeagueBulletin::monthName(const std::string& month) {
    static constexpr std::array<const char*, 12> kNames = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    // This check must come before the number is taken: stoi and the array index rely on a valid
    // month. "2026-12" gives 12, so index 11; any other text is returned as it stands.
    if (!LeagueTable::isMonth(month)) return month;
    return std::string(kNames[static_cast<std::size_t>(std::stoi(month.substr(5, 2)) - 1)]) + " " +
           month.substr(0, 4);
}

std::string LeagueBulletin::ansiText(const LeagueTable& league, std::size_t places) {
    const AnsiCodes codes = AnsiCodes::ansi();
    const std::string side = cp437("│");
    const std::string line = cp437("─");
    // One framed line in a single colour. The text must already be kInside wide, as nothing here
    // pads it.
    auto row = [&](const std::string& text, int colour) {
        return Art::ansiLine(codes, {{" " + side, 11}, {text, colour}, {side, 11}});
    };
    std::string title = "League Standings, " + monthName(league.month);
    const std::string leagueName = ScoreBulletin::terminalText(league.board);

    std::string out = codes.reset + codes.clearScreen + codes.bold;
    out += Art::ansiLine(codes, BoardHeader::row());
    out += row(centred(title), 14);
    if (!leagueName.empty()) out += row(centred(leagueName), 13);
    out += Art::ansiLine(codes, {{cp437(" ├") + Art::repeat(line, kInside) + cp437("┤"), 11}});
    out += row(" " + Text::padRight("No.", kPlaceWidth) + " " + cut("Player", kNameWidth) + " " +
                   cut("Board", kBoardWidth) + " " + Text::padLeft("Account", kAccountWidth) + " ",
               15);
    const std::size_t shown = std::min(places, league.players.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const LeagueTable::Player& player = league.players[i];
        // A long account (the door's numbers run to 23 characters) takes
        // its room from the board's name, never a digit cut.
        const std::string account = NumberText::ofDouble(player.account);
        // Board and account together keep the width kBoardWidth + kAccountWidth. An account 3
        // characters over its column leaves the board 17 instead of 20. The subtraction is
        // unsigned, so the excess must not pass kBoardWidth.
        const std::size_t accountWidth = std::max(kAccountWidth, account.size());
        const std::size_t boardWidth = kBoardWidth + kAccountWidth - accountWidth;
        out += Art::ansiLine(
            codes, {{" " + side, 11},
                    {" " + Text::padLeft(std::to_string(i + 1) + ".", kPlaceWidth), 11},
                    {" " + cut(ScoreBulletin::terminalText(player.name), kNameWidth), 10},
                    {" " + cut(ScoreBulletin::terminalText(player.board), boardWidth), 14},
                    {" " + Text::padLeft(account, accountWidth) + " ", 15},
                    {side, 11}});
    }
    if (shown == 0) out += row(centred("No player of the league has played this month yet."), 7);
    out += row(std::string(kInside, ' '), 11);
    // The totals count the whole league, not just the places shown above.
    const std::string boards = std::to_string(league.boards.size()) +
                               (league.boards.size() == 1 ? " board, " : " boards, ") +
                               std::to_string(league.players.size()) +
                               (league.players.size() == 1 ? " player" : " players") + "; as of " +
                               ScoreBulletin::terminalText(league.made);
    out += row(centred(boards), 12);
    out += Art::ansiLine(codes, {{cp437(" └") + Art::repeat(line, kInside) + cp437("┘"), 11}});
    return out + codes.reset;
}

}  // namespace rattlebone
