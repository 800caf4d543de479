#include "standings/score_bulletin.h"

#include "ledger/player_record.h"
#include "terminal/art.h"
#include "terminal/board_header.h"
#include "terminal/terminal.h"
#include "text/cp437.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// The columns of a line of the list, in both files.
constexpr std::size_t kPlaceWidth = 3;
constexpr std::size_t kNameWidth = PlayerRecord::kNameSize;
// Wide enough for any double in the door's number text (" 1.797693134862316E+308").
constexpr std::size_t kAccountWidth = 23;
constexpr std::size_t kDateWidth = PlayerRecord::kDateSize;
constexpr const char* kGap = "  ";

// The ANSI frame: as wide as the game board's, 75 columns inside the sides.
constexpr std::size_t kFrameWidth = BoardHeader::kWidth;
constexpr std::size_t kInside = kFrameWidth - 3;

constexpr const char* kTitle = "Top Ten Players";
constexpr const char* kCrLf = "\r\n";

std::string placeText(std::size_t place) {
    return Text::padLeft(std::to_string(place) + ".", kPlaceWidth);
}

std::string accountText(double account) {
    return Text::padLeft(NumberText::ofDouble(account), kAccountWidth);
}

// The ASCII letter each CP437 byte from 0x80 to 0x9F is written as.
constexpr std::string_view kPlainLetters = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";

std::string headings() {
    return Text::padRight("No.", kPlaceWidth) + kGap + Text::padRight("Player", kNameWidth) + kGap +
           Text::padLeft("Account", kAccountWidth) + kGap + "Last Play";
}

}  // namespace

std::string ScoreBulletin::ansiText(const std::vector<Standing>& standings,
                                    const std::string& asOf) {
    const AnsiCodes codes = AnsiCodes::ansi();
    const std::string side = cp437("│");
    const std::string line = cp437("─");
    const std::string title = Text::padRight(
        std::string((kInside - std::string(kTitle).size()) / 2, ' ') + kTitle, kInside);

    std::string out = codes.reset + codes.clearScreen + codes.bold;
    out += Art::ansiLine(codes, BoardHeader::row());
    out += Art::ansiLine(codes, {{" " + side, 11}, {title, 14}, {side, 11}});
    out += Art::ansiLine(codes, {{cp437(" ├") + Art::repeat(line, kInside) + cp437("┤"), 11}});
    out += Art::ansiLine(
        codes, {{" " + side, 11}, {Text::padRight("  " + headings(), kInside), 15}, {side, 11}});
    for (std::size_t i = 0; i < standings.size(); ++i) {
        const Standing& standing = standings[i];
        out += Art::ansiLine(
            codes, {{" " + side, 11},
                    {"  " + placeText(i + 1), 11},
                    {kGap + Text::padRight(terminalText(standing.name), kNameWidth), 10},
                    {kGap + accountText(standing.account), 15},
                    {kGap + Text::padRight(terminalText(standing.date), kDateWidth) + " ", 14},
                    {side, 11}});
    }
    out += Art::ansiLine(codes, {{" " + side + std::string(kInside, ' ') + side, 11}});
    const std::string left = cp437(" └") + Art::repeat(line, 32) + cp437("╢");
    const std::string label = " As of";
    const std::string date = " " + asOf;
    const std::string open = cp437(" ╟");
    const std::string corner = cp437("┘");
    // CP437 text: one byte to a column.
    const std::size_t used = left.size() + label.size() + date.size() + open.size() + corner.size();
    const std::size_t rest = used < kFrameWidth ? kFrameWidth - used : 0;
    out += Art::ansiLine(
        codes,
        {{left, 11}, {label, 12}, {date, 15}, {open + Art::repeat(line, rest) + corner, 11}});
    return out + codes.reset;
}

std::string ScoreBulletin::plainText(const std::vector<Standing>& standings,
                                     const std::string& asOf) {
    std::string out = BoardHeader::plainText();
    out += kCrLf;
    out += std::string(kTitle) + ", as of " + asOf + kCrLf;
    out += kCrLf;
    out += headings() + kCrLf;
    out += std::string(kPlaceWidth, '-') + kGap + std::string(kNameWidth, '-') + kGap +
           std::string(kAccountWidth, '-') + kGap + std::string(kDateWidth, '-') + kCrLf;
    for (std::size_t i = 0; i < standings.size(); ++i) {
        const Standing& standing = standings[i];
        out += placeText(i + 1) + kGap + Text::padRight(terminalText(standing.name), kNameWidth) +
               kGap + accountText(standing.account) + kGap + terminalText(standing.date) + kCrLf;
    }
    return out;
}

Standings ScoreBulletin::standingsOf(const std::vector<Standing>& standings,
                                     const std::string& asOf, const std::string& boardName) {
    Standings value{boardName, asOf, {}};
    for (std::size_t i = 0; i < standings.size(); ++i)
        value.rows.push_back({i + 1, standings[i].name, standings[i].account, standings[i].date});
    return value;
}

std::string ScoreBulletin::terminalText(std::string_view cp437) {
    std::string text(cp437);
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
        else if (byte >= 0x80 && byte <= 0x9F)
            c = kPlainLetters[byte - 0x80];
        else if (byte == 0xFF)
            c = ' ';
    }
    return text;
}

void ScoreBulletin::prepare(ReplacementSet& files, int ledgerHandle,
                            const std::string& bulletinFile, const std::string& scoreFile,
                            const StandingsPage::Target& webPage) {
    if (bulletinFile.empty() && scoreFile.empty() && webPage.file.empty()) return;
    const std::vector<Standing> list =
        whileDoing("read the ledger", {}, [&] { return TopPlayers(files_).read(ledgerHandle); });
    const std::string asOf = clock_.dateText();
    // A failure here is raised to the error trap like any other: the play
    // is already stored and flushed, so nothing of the game is lost, and a
    // bulletin path the door cannot write is a fault the sysop should see
    // in door.ERR at once rather than find as a bulletin gone stale. A
    // file not put in place leaves the old one whole.
    const std::string ansi = ansiText(list, asOf);
    if (!bulletinFile.empty()) files.add("write the score bulletin", bulletinFile, ansi);
    if (!scoreFile.empty()) files.add("write the score file", scoreFile, plainText(list, asOf));
    if (!webPage.file.empty())
        StandingsPage::write(files, webPage,
                             standingsOf(list, asOf, TopPlayers::shown(webPage.boardName)), ansi);
}

void ScoreBulletin::publish(int ledgerHandle, const std::string& bulletinFile,
                            const std::string& scoreFile, const StandingsPage::Target& webPage) {
    ReplacementSet files(files_);
    prepare(files, ledgerHandle, bulletinFile, scoreFile, webPage);
    files.putInPlace();
}

}  // namespace rattlebone
