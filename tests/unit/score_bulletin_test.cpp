#include "standings/score_bulletin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "game_rig.h"
#include "platform/file_guard.h"
#include "support/scripted_runtime.h"
#include "text/cp437.h"

namespace rattlebone::testing {
namespace {

constexpr const char* kToday = "06-15-1992";  // the scripted clock's date

PlayerRecord rec(std::string name, const std::string& date, double account) {
    name.resize(30, ' ');
    return PlayerRecord{name, date, 1, account};
}

void writeLedger(const ScriptedRuntime& rt, const std::vector<PlayerRecord>& records) {
    std::ofstream out(rt.path("crapuser.dat"), std::ios::binary);
    for (const PlayerRecord& r : records) {
        auto bytes = r.encode();
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

void publish(ScriptedRuntime& rt, const std::string& bulletin, const std::string& score) {
    FileService& files = rt.files();
    FileGuard ledger(files, files.openRecordFile("crapuser.dat", PlayerRecord::kSize));
    ScoreBulletin(files, rt.clock()).publish(ledger.handle(), bulletin, score);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "the last line ends in CR LF";
    return lines;
}

// A place in the list as the score file shows it, built from its parts.
struct Place {
    const char* name;
    const char* account;  // the door's number text
    const char* date;
};

std::string plainLine(int place, const Place& p) {
    char line[128];
    std::snprintf(line, sizeof line, "%2d.  %-30s  %23s  %s", place, p.name, p.account, p.date);
    return line;
}

constexpr std::size_t kPlainHeader = 5;  // lines before the first place

std::vector<std::string> plainPlaces(const std::string& text) {
    std::vector<std::string> lines = linesOf(text);
    EXPECT_GE(lines.size(), kPlainHeader);
    if (lines.size() < kPlainHeader) return {};
    return {lines.begin() + kPlainHeader, lines.end()};
}

// The bulletin's rows as they appear on the screen: the colour sequences
// taken out, after checking that the door's are the only ones it holds.
struct AnsiScreen {
    std::vector<std::string> raw;      // with the colour sequences
    std::vector<std::string> visible;  // CP437 characters only
};

AnsiScreen screenOf(const std::string& text) {
    const std::string start = "\x1b[0m\x1b[2J\x1b[H\x1b[1m";
    const std::string end = "\x1b[0m";
    AnsiScreen screen;
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_GE(text.size(), start.size() + end.size());
    if (text.size() < start.size() + end.size()) return screen;
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    screen.raw = linesOf(text.substr(start.size(), text.size() - start.size() - end.size()));
    // The door's colours: ESC [ 3 x ; 4 0 m for blue, green, cyan, red,
    // yellow and white.
    const std::string colourDigits = "123467";
    for (const std::string& row : screen.raw) {
        std::string shown;
        for (std::size_t at = 0; at < row.size();) {
            const std::string piece = row.substr(at, 8);
            if (piece.size() == 8 && piece.compare(0, 3, "\x1b[3") == 0 &&
                colourDigits.find(piece[3]) != std::string::npos &&
                piece.compare(4, 4, ";40m") == 0) {
                at += 8;
                continue;
            }
            shown.push_back(row[at++]);
        }
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "a stray escape in: " << shown;
        screen.visible.push_back(shown);
    }
    return screen;
}

// The rows of the ANSI frame around the places.
const std::string kTopRow =
    cp437(" ┌─────╢ ──» Rattlebonejamboree 1.5 by Morvantelish «── ╟────────────────────┐");
const std::string kTitleRow =
    cp437(" │                              Top Ten Players                              │");
const std::string kRuleRow =
    cp437(" ├───────────────────────────────────────────────────────────────────────────┤");
const std::string kHeadingRow =
    cp437(" │  No.  Player                                          Account  Last Play  │");
const std::string kBlankRow =
    cp437(" │                                                                           │");
const std::string kBottomRow =
    cp437(" └────────────────────────────────╢ As of 06-15-1992 ╟───────────────────────┘");

void expectBulletins(ScriptedRuntime& rt, const std::vector<Place>& places) {
    SCOPED_TRACE("bulletins of " + std::to_string(places.size()) + " places");
    const std::string plain = readWholeFile(rt.path("RATLBONE.SCR"));
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    std::vector<std::string> lines = linesOf(plain);
    ASSERT_GE(lines.size(), kPlainHeader);
    EXPECT_EQ(lines[0], "Rattlebonejamboree 1.5 by Morvantelish");
    EXPECT_EQ(lines[1], std::string("Top Ten Players, as of ") + kToday);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "No.  Player                                          Account  Last Play");
    EXPECT_EQ(lines[4], "---  ------------------------------  -----------------------  ----------");
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < places.size(); ++i)
        expected.push_back(plainLine(static_cast<int>(i + 1), places[i]));
    EXPECT_EQ(plainPlaces(plain), expected);

    const std::string ansi = readWholeFile(rt.path("RATLBONE.BBS"));
    // CP437, not UTF-8: no lead byte of a UTF-8 box-drawing character.
    EXPECT_EQ(ansi.find('\xE2'), std::string::npos);
    AnsiScreen screen = screenOf(ansi);
    ASSERT_EQ(screen.visible.size(), places.size() + 6);
    for (const std::string& row : screen.visible) EXPECT_EQ(row.size(), 78u) << row;
    EXPECT_EQ(screen.visible[0], kTopRow);
    EXPECT_EQ(screen.visible[1], kTitleRow);
    EXPECT_EQ(screen.visible[2], kRuleRow);
    EXPECT_EQ(screen.visible[3], kHeadingRow);
    for (std::size_t i = 0; i < places.size(); ++i) {
        // The same line as the score file's, inside the frame.
        EXPECT_EQ(screen.visible[4 + i], cp437(" │  ") + expected[i] + cp437(" │"));
        // Frame in cyan, place in cyan, name in green, account in white,
        // date in yellow: the board's colours.
        const std::string& raw = screen.raw[4 + i];
        const std::string name = "\x1b[32;40m  " + std::string(places[i].name);
        EXPECT_EQ(raw.substr(0, 10), "\x1b[36;40m" + cp437(" │")) << raw;
        EXPECT_NE(raw.find(name), std::string::npos) << raw;
        EXPECT_NE(raw.find(std::string("\x1b[37;40m  ") +
                           std::string(23 - std::string(places[i].account).size(), ' ') +
                           places[i].account),
                  std::string::npos)
            << raw;
        EXPECT_NE(raw.find(std::string("\x1b[33;40m  ") + places[i].date), std::string::npos)
            << raw;
    }
    EXPECT_EQ(screen.visible[4 + places.size()], kBlankRow);
    EXPECT_EQ(screen.visible[5 + places.size()], kBottomRow);
    EXPECT_NE(screen.raw[5 + places.size()].find(std::string("\x1b[37;40m ") + kToday),
              std::string::npos);
}

TEST(ScoreBulletin, TopTenByAccountEachNameOnce) {
    ScriptedRuntime rt;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    writeLedger(rt, {
                        rec("ALICE", "06-01-1992", 300), rec("BOB", "06-02-1992", 500),
                        rec("CAROL", "06-03-1992", 300),   // ties with ALICE, later record
                        rec("ALICE", "06-04-1992", 9000),  // not the record check-in finds
                        rec("DAVE", "06-05-1992", nan),    // a damaged account is none
                        rec("ERIN", "06-06-1992", 9.5e15), rec("FRANK", "06-07-1992", 262.5),
                        rec("GRACE", "06-08-1992", 0.5), rec("HEIDI", "06-09-1992", 100),
                        rec("IVAN", "06-10-1992", 200), rec("JUDY", "06-11-1992", 150),
                        rec("KARL", "06-12-1992", 50),
                        rec("LEO\x1b[5m", "06-13-1992", 75),  // no escape reaches a bulletin
                    });
    publish(rt, "RATLBONE.BBS", "RATLBONE.SCR");
    expectBulletins(rt, {
                            {"ERIN", "9500000000000000", "06-06-1992"},
                            {"BOB", "500", "06-02-1992"},
                            {"ALICE", "300", "06-01-1992"},
                            {"CAROL", "300", "06-03-1992"},
                            {"FRANK", "262.5", "06-07-1992"},
                            {"IVAN", "200", "06-10-1992"},
                            {"JUDY", "150", "06-11-1992"},
                            {"HEIDI", "100", "06-09-1992"},
                            {"LEO?[5m", "75", "06-13-1992"},
                            {"KARL", "50", "06-12-1992"},
                        });
    EXPECT_EQ(namesIn(rt.directory()),
              (std::set<std::string>{"crapuser.dat", "RATLBONE.BBS", "RATLBONE.SCR"}));
}

TEST(ScoreBulletin, ShortLedgerShowsWhatItHas) {
    for (int players : {0, 1, 4, 10, 11}) {
        ScriptedRuntime rt;
        std::vector<PlayerRecord> records;
        std::vector<std::string> names, accounts;
        for (int i = 0; i < players; ++i) {
            names.push_back("PLAYER " + std::to_string(i + 1));
            accounts.push_back(std::to_string(1000 - 10 * i));
            records.push_back(rec(names.back(), kToday, 1000 - 10 * i));
        }
        writeLedger(rt, records);
        publish(rt, "RATLBONE.BBS", "RATLBONE.SCR");
        std::vector<Place> places;
        for (int i = 0; i < std::min(players, 10); ++i)
            places.push_back({names[i].c_str(), accounts[i].c_str(), kToday});
        expectBulletins(rt, places);
    }
}

TEST(ScoreBulletin, EmptyPathWritesNothing) {
    struct Case {
        std::string bulletin, score;
    };
    const Case cases[] = {{"", "RATLBONE.SCR"}, {"RATLBONE.BBS", ""}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE("bulletin '" + c.bulletin + "', score '" + c.score + "'");
        ScriptedRuntime rt;
        writeLedger(rt, {rec("SYSOP", kToday, 250)});
        publish(rt, c.bulletin, c.score);
        std::set<std::string> expected{"crapuser.dat"};
        for (const std::string& name : {c.bulletin, c.score})
            if (!name.empty()) expected.insert(name);
        EXPECT_EQ(namesIn(rt.directory()), expected);
        for (const std::string& name : {c.bulletin, c.score}) {
            if (!name.empty()) {
                EXPECT_NE(readWholeFile(rt.path(name)).find("SYSOP"), std::string::npos);
            }
        }
    }
}

// A byte a terminal takes as a control: C0, DEL, the C1 range as one byte
// (ISO 8859 with 8-bit controls) or as UTF-8 (C2 80 to C2 9F), and 0xFF.
bool controlAt(const std::string& text, std::size_t at, bool utf8) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (utf8)
        return (byte < 0x20 && byte != '\n') || byte == 0x7F ||
               (byte == 0xC2 && at + 1 < text.size() &&
                (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80);
    return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F) || byte == 0xFF;
}

// The BBS sends the bulletins as they are, to CP437 callers and others
// alike: a name, whatever bytes it came with, reaches them with none that a
// terminal takes as a control, one column still to each byte. The web page
// and its JSON file, UTF-8, keep the name's own letters.
TEST(ScoreBulletin, NoNameCarriesAByteATerminalTakesAsAControl) {
    ScriptedRuntime rt;
    std::string every;  // every byte a name can hold but NUL and the blank
    for (int byte = 1; byte < 256; ++byte)
        if (byte != ' ') every.push_back(static_cast<char>(byte));
    std::vector<std::string> names{"M\x9aLLER"};  // MÜLLER
    for (std::size_t at = 0; at < every.size(); at += 30) names.push_back(every.substr(at, 30));
    std::vector<PlayerRecord> records;
    for (std::size_t i = 0; i < names.size(); ++i)
        records.push_back(rec(names[i], kToday, 1000.0 - static_cast<double>(i)));
    ASSERT_LE(records.size(), ScoreBulletin::kPlaces);
    writeLedger(rt, records);
    {
        FileGuard ledger(rt.files(),
                         rt.files().openRecordFile("crapuser.dat", PlayerRecord::kSize));
        ScoreBulletin(rt.files(), rt.clock())
            .publish(ledger.handle(), "RATLBONE.BBS", "RATLBONE.SCR", {"standings.html", "BBS"});
    }
    const std::string plain = readWholeFile(rt.path("RATLBONE.SCR"));
    std::vector<std::string> rows = plainPlaces(plain);
    const AnsiScreen screen = screenOf(readWholeFile(rt.path("RATLBONE.BBS")));
    for (const std::string& row : screen.visible) rows.push_back(row);
    for (const std::string& row : rows)
        for (std::size_t at = 0; at < row.size(); ++at)
            EXPECT_FALSE(controlAt(row, at, false)) << "byte " << at << " of: " << row;
    for (const std::string& row : screen.visible) EXPECT_EQ(row.size(), 78u) << row;
    // Bytes no terminal takes as controls are written as they are.
    const std::vector<std::string> places = plainPlaces(plain);
    ASSERT_EQ(places.size(), names.size());
    EXPECT_EQ(places[0].substr(5, 6), "MULLER");
    for (std::size_t i = 1; i < names.size(); ++i) {
        for (std::size_t at = 0; at < names[i].size(); ++at) {
            if (!controlAt(names[i], at, false)) {
                EXPECT_EQ(places[i][5 + at], names[i][at]);
            }
        }
    }

    for (const char* file : {"standings.html", "standings.json"}) {
        const std::string text = readWholeFile(rt.path(file));
        for (std::size_t at = 0; at < text.size(); ++at)
            EXPECT_FALSE(controlAt(text, at, true)) << file << ", byte " << at;
    }
    EXPECT_NE(readWholeFile(rt.path("standings.json")).find("\"M\u00dcLLER\""), std::string::npos);
}

// Whole LOCAL calls in one directory, another node storing between them:
// each stored play leaves bulletins of the ledger as it then stands.
TEST(ScoreBulletin, EveryStoredPlayRewritesBothFiles) {
    ScriptedRuntime rt;
    std::vector<PlayerRecord> others;
    for (int i = 0; i < 9; ++i)
        others.push_back(rec("PLAYER " + std::to_string(i + 1), "06-14-1992", 1000 - 50 * i));
    others.push_back(rec("ROLLER", "06-14-1992", 260));
    writeLedger(rt, others);

    // A new player quits at once with the starting 250: eleventh, unseen.
    rt.typeLocal("y\r\rq\r");
    {
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    }
    std::vector<std::string> places = plainPlaces(readWholeFile(rt.path("RATLBONE.SCR")));
    ASSERT_EQ(places.size(), 10u);
    EXPECT_EQ(places[9], plainLine(10, {"ROLLER", "260", "06-14-1992"}));
    EXPECT_EQ(readWholeFile(rt.path("RATLBONE.BBS")).find("SYSOP"), std::string::npos);

    // Another node's player drops to 10, then the sysop wins 20 (odds 2 on
    // a come-out 7) and passes ROLLER.
    others[9].account = 10;
    others.push_back(rec("SYSOP", kToday, 250));
    writeLedger(rt, others);
    for (float v : {oddsValue(2), dieValue(3), dieValue(4)})
        rt.scriptedRandom().values.push_back(v);
    rt.typeLocal("y\r\r10\r\rq\r");
    {
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    }
    places = plainPlaces(readWholeFile(rt.path("RATLBONE.SCR")));
    ASSERT_EQ(places.size(), 10u);
    EXPECT_EQ(places[8], plainLine(9, {"PLAYER 9", "600", "06-14-1992"}));
    EXPECT_EQ(places[9], plainLine(10, {"SYSOP", "270", kToday}));
    const std::string ansi = readWholeFile(rt.path("RATLBONE.BBS"));
    EXPECT_NE(ansi.find("\x1b[32;40m  SYSOP"), std::string::npos);
    EXPECT_EQ(ansi.find("ROLLER"), std::string::npos);
    EXPECT_EQ(namesIn(rt.directory()),
              (std::set<std::string>{"crapuser.dat", "crapuser.lck", "RATLBONE.BBS", "RATLBONE.SCR",
                                     "rattlebone.log"}));
}

// The play is stored first; a bulletin that cannot be written is then a
// failure like any other, logged in door.ERR.
TEST(ScoreBulletin, UnwritableBulletinIsReportedAfterThePlayIsStored) {
    ScriptedRuntime rt;
    std::filesystem::create_directory(rt.path("RATLBONE.BBS"));
    rt.typeLocal("y\r\rq\r");
    {
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kFailure);
    }
    std::vector<PlayerRecord> stored;
    const std::string ledger = readWholeFile(rt.path("crapuser.dat"));
    ASSERT_EQ(ledger.size(), PlayerRecord::kSize);
    PlayerRecord::Bytes bytes{};
    std::copy(ledger.begin(), ledger.end(), bytes.begin());
    EXPECT_EQ(PlayerRecord::decode(bytes), rec("SYSOP", kToday, 250));
    EXPECT_NE(readWholeFile(rt.path("door.ERR")).find("Rattlebone ERROR 75 at line"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(rt.path("RATLBONE.BBS")));
    EXPECT_TRUE(std::filesystem::is_empty(rt.path("RATLBONE.BBS")));
    EXPECT_FALSE(std::filesystem::exists(rt.path("RATLBONE.SCR")));
}

}  // namespace
}  // namespace rattlebone::testing
