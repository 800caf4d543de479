#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "game/dice_view.h"
#include "game/instructions_page.h"
#include "game/title_screen.h"
#include "game_rig.h"

namespace rattlebone::testing {
namespace {

// The caller's terminal: the bytes the door sent, run through a terminal
// emulator (CP437 turned into Unicode first, control bytes kept).
class CallerScreen {
  public:
    explicit CallerScreen(const std::string& sent) : vt_(vterm_new(25, 80), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
        std::string utf8;
        for (unsigned char c : sent) {
            if (c < 0x80)
                utf8.push_back(static_cast<char>(c));
            else
                Cp437::appendUtf8(utf8, Cp437::toUnicode(c));
        }
        vterm_input_write(vt_.get(), utf8.data(), utf8.size());
    }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    char32_t glyph(int row, int column) const {
        VTermScreenCell c = cell(row, column);
        return c.chars[0] == 0 ? U' ' : c.chars[0];
    }

  private:
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
};

// The ANSI colour index that shows a PC text colour (0-7).
int ansiIndex(int pcColour) {
    static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[pcColour & 7];
}

// Every non-blank cell of rows first..last: the same glyph on both screens,
// and the caller's colour and bold attribute matching the local colour
// (bright colours 9-15 are bold on the caller's side). Screens that are not
// positioned by cursor moves (the title, the instructions) stand on the same
// rows too: each clear homes the caller's cursor as it does the sysop's.
void expectCallerSeesLocalScreen(ScriptedRuntime& rt, int first, int last) {
    CallerScreen caller(rt.line().sent);
    for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const Cell& local = rt.console().cell(row, column);
            char32_t glyph = Cp437::toUnicode(local.ch);
            ASSERT_EQ(caller.glyph(row, column), glyph) << row << "," << column;
            if (local.ch == ' ') continue;
            VTermScreenCell c = caller.cell(row, column);
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg)) << row << "," << column;
            EXPECT_EQ(c.fg.indexed.idx, ansiIndex(local.fg)) << row << "," << column;
            EXPECT_EQ(c.attrs.bold != 0, local.fg >= 8) << row << "," << column;
        }
    }
}

// Colours of a row as spans: (width, colour), from column 1 on.
using Spans = std::vector<std::pair<int, int>>;

void expectColours(ScriptedRuntime& rt, int row, int column, const Spans& spans,
                   bool skipBlanks = false) {
    for (auto [width, colour] : spans) {
        for (int i = 0; i < width; ++i, ++column) {
            const Cell& cell = rt.console().cell(row, column);
            if (skipBlanks && cell.ch == ' ') continue;
            EXPECT_EQ(cell.fg, colour) << "row " << row << ", column " << column;
        }
    }
}

std::string overlay(std::string row, int column, const std::string& text) {
    // UTF-8 aware enough for the board: work in CP437 columns.
    std::string bytes = cp437(row);
    bytes.resize(std::max(bytes.size(), static_cast<std::size_t>(column - 1 + text.size())), ' ');
    bytes.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return Cp437::toUtf8(bytes);
}

std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

TEST(DiceView, DrawsTheBoardWithItsFieldsAtTheirRowsColumnsAndColours) {
    GameRig rig(true, Side::kRemote);
    rig.parts.diceView.drawTable(1234.5, 25);
    ScriptedRuntime& rt = rig.rt;

    const std::string side = " │" + blanks(75) + "│";
    EXPECT_EQ(rt.screenRow(1),
              " ┌─────╢ ──» Rattlebonejamboree 1.5 by Morvantelish «── ╟────────────────────┐");
    EXPECT_EQ(rt.screenRow(2), side);
    EXPECT_EQ(rt.screenRow(3), overlay(overlay(" │" + blanks(35) + "Roll:" + blanks(8) +
                                                   "    Account:   " + blanks(12) + "│",
                                               45, "--"),
                                       65, " 1234.5"));
    EXPECT_EQ(rt.screenRow(4), overlay(overlay(" │" + blanks(35) + "Point:" + blanks(7) +
                                                   "    Bet:   " + blanks(16) + "│",
                                               45, "None"),
                                       65, "None"));
    EXPECT_EQ(rt.screenRow(5), overlay(overlay(" │" + blanks(35) + "Odds:" + blanks(8) +
                                                   "    Rolls:     " + blanks(12) + "│",
                                               45, "-- to 1"),
                                       65, " 25"));
    EXPECT_EQ(rt.screenRow(6), side);
    EXPECT_EQ(rt.screenRow(7),
              " └────────────────────────────────╢ Max Bet $10,000 ╟────────────────────────┘");

    expectColours(rt, 1, 1, {{8, 11}, {4, 14}, {23, 10}, {3, 11}, {13, 10}, {4, 14}, {23, 11}});
    expectColours(rt, 2, 1, {{78, 11}});
    expectColours(rt, 3, 1, {{2, 11}, {42, 10}, {2, 11}, {4, 10}, {14, 14}, {7, 15}, {6, 11}});
    expectColours(rt, 4, 1, {{2, 11}, {42, 14}, {4, 15}, {2, 14}, {11, 10}, {17, 11}});
    expectColours(rt, 5, 1, {{2, 11}, {42, 10}, {7, 11}, {13, 14}, {3, 15}, {11, 11}});
    expectColours(rt, 7, 1, {{35, 11}, {8, 12}, {8, 15}, {27, 11}});
    expectCallerSeesLocalScreen(rt, 1, 7);
}

// The five rows of each face, and which cells are pip pieces (G, colour
// 10) and which frame pieces (F, colour 15).
struct FaceArt {
    const char* rows[5];
    const char* colours[3];  // of the three pip rows
};

const char* const kTop = "┌───────────┐";
const char* const kBottom = "└───────────┘";
const char* const kMaskEmpty = "FFFFFFFFFFFFF";
const char* const kMaskLeft = "FGGFFFFFFFFFF";
const char* const kMaskWide = "FGGGGGGGGGGFF";  // right, both, centre of five
const char* const kMaskCentre = "FGGGGGGFFFFFF";

const FaceArt kFaceArt[6] = {
    {{kTop, "│           │", "│     *     │", "│           │", kBottom},
     {kMaskEmpty, kMaskCentre, kMaskEmpty}},
    {{kTop, "│ *         │", "│           │", "│         * │", kBottom},
     {kMaskLeft, kMaskEmpty, kMaskWide}},
    {{kTop, "│ *         │", "│     *     │", "│         * │", kBottom},
     {kMaskLeft, kMaskCentre, kMaskWide}},
    {{kTop, "│ *       * │", "│           │", "│ *       * │", kBottom},
     {kMaskWide, kMaskEmpty, kMaskWide}},
    {{kTop, "│ *       * │", "│     *     │", "│ *       * │", kBottom},
     {kMaskWide, kMaskWide, kMaskWide}},
    {{kTop, "│ *       * │", "│ *       * │", "│ *       * │", kBottom},
     {kMaskWide, kMaskWide, kMaskWide}},
};

TEST(DiceView, DrawsBothFacesInsideTheBoardAndTheTotal) {
    for (int first = 1; first <= 6; ++first) {
        const int second = 7 - first == first ? 1 : 7 - first;
        SCOPED_TRACE(std::to_string(first) + " and " + std::to_string(second));
        GameRig rig(true, Side::kRemote);
        rig.parts.diceView.drawTable(250, 25);
        rig.parts.diceView.showRoll(first, second, static_cast<float>(first + second));
        ScriptedRuntime& rt = rig.rt;
        for (auto [face, column] : {std::pair{first, 5}, std::pair{second, 19}}) {
            const FaceArt& art = kFaceArt[face - 1];
            for (int i = 0; i < 5; ++i) {
                const int row = 2 + i;
                std::string shown = Cp437::toUtf8(
                    rt.console().rowText(row).substr(static_cast<std::size_t>(column - 1), 13));
                EXPECT_EQ(shown, art.rows[i]) << "face " << face << ", row " << row;
                for (int c = 0; c < 13; ++c) {
                    char kind = i == 0 || i == 4 ? 'F' : art.colours[i - 1][c];
                    EXPECT_EQ(rt.console().cell(row, column + c).fg, kind == 'F' ? 15 : 10)
                        << "face " << face << ", row " << row << ", column " << column + c;
                }
            }
        }
        // One blank column between the dice; the frame untouched beside them.
        for (int row = 2; row <= 6; ++row) {
            EXPECT_EQ(rt.console().cell(row, 18).ch, ' ');
            EXPECT_EQ(rt.console().cell(row, 2).ch, static_cast<unsigned char>(cp437("│")[0]));
        }
        std::string total = rt.console().rowText(3).substr(43, 3);
        EXPECT_EQ(total, first + second < 10 ? "  " + std::to_string(first + second)
                                             : " " + std::to_string(first + second));
        expectColours(rt, 3, 44, {{3, 11}}, true);
        expectCallerSeesLocalScreen(rt, 1, 7);
    }
}

TEST(DiceView, PlainModePrintsElevenLinesPerRoll) {
    GameRig rig(false, Side::kRemote);
    rig.rt.line().sent.clear();  // the roll's bytes alone
    rig.parts.diceView.showRoll(3, 6, 9);
    EXPECT_EQ(rig.rt.line().sent,
              "+-----------+\r\n| *         |\r\n|     *     |\r\n|         * |\r\n"
              "+-----------+\r\n+-----------+\r\n| *       * |\r\n| *       * |\r\n"
              "| *       * |\r\n+-----------+\r\nTotal:  9\r\n");
    EXPECT_EQ(rig.rt.screenRow(1), "+-----------+");
    EXPECT_EQ(rig.rt.screenRow(11), "Total:  9");
    EXPECT_EQ(rig.rt.screenRow(12), "");

    GameRig twelve(false, Side::kRemote);
    twelve.parts.diceView.showRoll(5, 2, 12);  // the total is the caller's to give
    EXPECT_NE(twelve.rt.line().sent.find("|     *     |\r\n| *       * |\r\n+-----------+\r\n"
                                         "+-----------+\r\n| *         |\r\n"),
              std::string::npos);
    EXPECT_NE(twelve.rt.line().sent.find("Total:  12\r\n"), std::string::npos);
}

TEST(CrapsGameScreens, AnsiFieldsDuringASet) {
    struct Snapshot {
        std::string rows[10];
        int messageColour = -1;
    };
    auto snap = [](ScriptedRuntime& rt) {
        Snapshot s;
        for (int r = 1; r <= 10; ++r) s.rows[r - 1] = rt.console().rowText(r);
        s.messageColour = rt.console().cell(10, 3).fg;
        return s;
    };
    {
        SCOPED_TRACE("a point set");
        GameRig rig(true, Side::kRemote);
        rig.draws({oddsValue(15)});
        rig.roll(2, 4);
        rig.roll(3, 3);
        Snapshot atPoint;
        rig.rt.whenScreenShows("--> Press", [&] { atPoint = snap(rig.rt); });
        rig.play(250, "50\r\r\rq\r");
        EXPECT_EQ(atPoint.rows[3].substr(43, 5), "  6  ");  // point at row 4, column 44
        EXPECT_EQ(atPoint.rows[3].substr(64, 4), "  50");   // bet at row 4, column 65
        EXPECT_EQ(atPoint.rows[4].substr(43, 8), " 15 to 1");
        EXPECT_EQ(atPoint.rows[2].substr(43, 3), "  6");
        EXPECT_EQ(atPoint.rows[2].substr(64, 4), " 250");
        EXPECT_EQ(atPoint.rows[4].substr(64, 3), " 25");
        EXPECT_EQ(atPoint.rows[8].substr(0, 32), blanks(23) + "--> Press");
        const std::string& sent = rig.rt.line().sent;
        EXPECT_NE(sent.find("\x1b[4;44H\x1b[37;40m  6  "), std::string::npos);
        EXPECT_NE(sent.find("\x1b[5;44H\x1b[36;40m 15"), std::string::npos);
        EXPECT_NE(sent.find("\x1b[9;3H\x1b[32;40mEnter bet, or <\x1b[37;40mI\x1b[32;40m> for "
                            "Instructions, or <\x1b[36;40mQ\x1b[32;40m> to Quit: \x1b[37;40m"),
                  std::string::npos);
        EXPECT_NE(sent.find("\x1b[9;3H" + blanks(60) + "\r\n"), std::string::npos);
        EXPECT_NE(sent.find("\x1b[9;1H" + blanks(65) + "\r\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("a come-out win");
        GameRig rig(true);
        rig.draws({oddsValue(5)});
        rig.roll(3, 4);
        Snapshot atResult;
        rig.rt.whenScreenShows("--> Press", [&] { atResult = snap(rig.rt); });
        rig.play(250, "7\r\rq\r");
        EXPECT_EQ(atResult.rows[3].substr(43, 6), " None ");
        EXPECT_EQ(atResult.rows[4].substr(43, 8), "  5 to 1");
        EXPECT_EQ(atResult.rows[9].substr(2, 43), "You win, but let's see about next time. . .");
        EXPECT_EQ(atResult.messageColour, 11);
    }
}

TEST(CrapsGameScreens, PlainSetSendsBareText) {
    GameRig rig(false, Side::kRemote);
    rig.draws({oddsValue(5)});
    rig.roll(2, 2);
    rig.roll(1, 3);
    rig.play(250, "10\r\r\rq\r");
    const std::string& sent = rig.rt.line().sent;
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    EXPECT_NE(sent.find("Account:  250\r\nRolls:    25\r\nMax Bet: 10,000\r\n\r\n\r\n"
                        "Enter bet, or <I> for Instructions, or <Q> to Quit: 10\r\n" +
                        blanks(60) + "\r\nOdds:  5\r\n+-----------+\r\n"),
              std::string::npos);
    EXPECT_NE(sent.find("Total:  4\r\nPoint:  4\r\n"), std::string::npos);
    EXPECT_NE(sent.find("Account:  300\r\nRolls:    24\r\n"), std::string::npos);
}

// Title rows 9-19 as the caller and the sysop see them.
const char* const kPicture[11] = {
    "                         ▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒",
    "                         ░▒ ┌─────────┐ ▄▄▄▄▄▄      ▒░",
    "                         ▒░ │ *     * │ ▄▄▄▄▄▄▄     ░▒",
    "                         ░▒ │    *    │ ▄▄▄▄▄▄▄▄    ▒░",
    "                         ▒░ │ *     * │ ▄▄▄▄▄▄▄▄▄   ░▒",
    "                         ░▒ └─────────┘┌─────────┐  ▒░",
    "                         ▒░  ▀▀▀▀▀▀▀▀▀ │ *       │  ░▒",
    "                         ░▒   ▀▀▀▀▀▀▀▀ │         │  ▒░",
    "                         ▒░    ▀▀▀▀▀▀▀ │       * │  ░▒",
    "                         ░▒     ▀▀▀▀▀▀ └─────────┘  ▒░",
    "                         ▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒░▒",
};

// Colour spans of rows 9-19 from column 26 on (normal pieces 6 and 3).
const Spans kPictureColours[11] = {
    {{29, 6}},
    {{2, 6}, {12, 15}, {12, 3}, {3, 6}},
    {{2, 6}, {2, 15}, {8, 10}, {2, 15}, {10, 3}, {5, 6}},
    {{2, 6}, {2, 15}, {8, 10}, {2, 15}, {11, 3}, {4, 6}},
    {{2, 6}, {2, 15}, {8, 10}, {2, 15}, {12, 3}, {3, 6}},
    {{2, 6}, {24, 15}, {3, 6}},
    {{2, 6}, {11, 3}, {2, 15}, {5, 12}, {6, 15}, {3, 6}},
    {{2, 6}, {11, 3}, {12, 15}, {4, 6}},
    {{2, 6}, {11, 3}, {5, 15}, {5, 12}, {2, 15}, {4, 6}},
    {{2, 6}, {11, 3}, {13, 15}, {3, 6}},
    {{29, 6}},
};

std::size_t columnsOf(const std::string& utf8) {
    return cp437(utf8).size();
}

TEST(TitleScreen, BannerPictureAndPrompt) {
    GameRig rig(true, Side::kRemote);
    rig.rt.typeLocal("\r");
    rig.parts.title.show();
    ScriptedRuntime& rt = rig.rt;

    // The banner: two lines of block letters, then the version, the credits
    // and the marks, in the fixed widths.
    struct BannerRow {
        std::size_t lead, width;
        int colour;
    } banner[6] = {{3, 75, 14}, {3, 75, 10}, {3, 72, 9}, {25, 54, 9}, {25, 54, 10}, {25, 63, 14}};
    const std::string boxChars = "┌┐└┘├┤┬┴┼─│ ";
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(row);
        const BannerRow& b = banner[row - 1];
        std::string text = rt.console().rowText(row);
        EXPECT_EQ(text.substr(0, b.lead), blanks(static_cast<int>(b.lead)));
        if (row != 6) {
            EXPECT_NE(text[b.width - 1], ' ');
        }
        for (std::size_t c = b.lead; c < b.width; ++c) {
            EXPECT_EQ(rt.console().cell(row, static_cast<int>(c + 1)).fg, b.colour) << c + 1;
            std::string glyph;
            Cp437::appendUtf8(glyph, Cp437::toUnicode(static_cast<unsigned char>(text[c])));
            EXPECT_NE(boxChars.find(glyph), std::string::npos) << "column " << c + 1;
        }
    }
    // Each line of letters starts right after its blanks.
    for (int first : {1, 4}) {
        std::size_t start = 80;
        for (int row = first; row < first + 3; ++row)
            start = std::min(start, rt.console().rowText(row).find_first_not_of(' '));
        EXPECT_EQ(start, first == 1 ? 3u : 25u);
    }
    EXPECT_EQ(columnsOf(rt.screenRow(1)), 75u);
    EXPECT_EQ(columnsOf(rt.screenRow(2)), 75u);
    EXPECT_EQ(columnsOf(rt.screenRow(3)), 72u);
    EXPECT_EQ(columnsOf(rt.screenRow(4)), 54u);
    EXPECT_EQ(rt.console().rowText(5).substr(54, 13), "  Version 1.5");
    expectColours(rt, 5, 55, {{13, 11}}, true);
    EXPECT_EQ(rt.console().rowText(6).substr(54, 9), blanks(9));
    expectColours(rt, 6, 64, {{2, 15}});
    EXPECT_EQ(columnsOf(rt.screenRow(6)), 65u);
    EXPECT_EQ(columnsOf(rt.screenRow(7)), 67u);
    expectColours(rt, 7, 1, {{62, 11}, {2, 15}, {2, 10}, {1, 15}}, true);
    EXPECT_EQ(rt.console().cell(7, 63).ch, ' ');
    EXPECT_EQ(rt.screenRow(8), "");

    for (int i = 0; i < 11; ++i) {
        const int row = 9 + i;
        SCOPED_TRACE(row);
        EXPECT_EQ(rt.screenRow(row), kPicture[i]);
        expectColours(rt, row, 26, kPictureColours[i]);
    }
    EXPECT_EQ(rt.screenRow(20), "");
    EXPECT_EQ(rt.screenRow(21), "                       --> Press [ENTER] to continue <--");
    expectCallerSeesLocalScreen(rt, 1, 21);

    // Each normal piece reaches the caller between reset and bold, and the
    // piece after it is bright again.
    EXPECT_NE(rt.line().sent.find("\x1b[0m\x1b[33;40m" + blanks(25) + cp437("░▒") + "\x1b[1m" +
                                  "\x1b[37;40m" + cp437(" ┌─────────┐") + "\x1b[0m\x1b[36;40m" +
                                  cp437(" ▄▄▄▄▄▄     ") + "\x1b[1m\x1b[0m\x1b[33;40m" +
                                  cp437(" ▒░") + "\x1b[1m\r\n"),
              std::string::npos);
    // The title leaves the caller in bold: a bright piece after it comes
    // without a reset.
    rig.rt.line().sent.clear();
    rig.parts.terminal.print("x", 15);
    EXPECT_EQ(rig.rt.line().sent, "\x1b[37;40mx");
}

TEST(TitleScreen, PausesAfterEachPictureRowAndTheEmptyRow) {
    GameRig rig(false);
    ScriptedRuntime& rt = rig.rt;
    rt.pauseStepSeconds = 0.001;
    // Halfway through the k-th pause, which row was the last drawn?
    std::vector<int> lastRow;
    for (int k = 1; k <= 12; ++k) {
        rt.at(0.1 * k - 0.05, [&] {
            int last = 0;
            for (int r = 1; r <= 23; ++r)
                if (!rt.screenRow(r).empty()) last = r;
            lastRow.push_back(last);
        });
    }
    rt.typeLocal("\r", 5);
    rig.parts.title.show();
    EXPECT_EQ(rt.pauseSteps, 1200);
    EXPECT_EQ(lastRow, (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19}));
    EXPECT_EQ(rt.screenRow(21), "                       --> Press [ENTER] to continue <--");
}

TEST(TitleScreen, HotKeyIsServedDuringThePauses) {
    ScriptedRuntime rt("LOCAL");
    rt.typeLocal("y\r");
    int pausesAtShell = -1;
    rt.onShell = [&] { pausesAtShell = rt.pauseSteps; };
    // Alt+D a little way into the picture; ENTER at the title and Q later.
    rt.whenScreenShows("▄▄▄▄▄▄▄▄ ", [&] { rt.pressAltD(); });
    rt.typeLocal("\r", 20);
    rt.typeLocal("q\r", 30);
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_EQ(rt.shellRuns, 1);
    // Served inside the title's pauses, after the third picture row.
    EXPECT_GE(pausesAtShell, 300);
    EXPECT_LT(pausesAtShell, 1200);
}

TEST(InstructionsPage, ShowsTheRulesInTheirColours) {
    GameRig rig(true, Side::kRemote);
    rig.rt.typeLocal("\r");
    rig.parts.instructions.show();
    const char* const rows[18] = {
        "",
        "  -- Rattlebonejamboree Instructions --",
        "",
        "     The rules of Rattlebonejamboree are the standard craps rules. If you",
        "  roll a 7 or an 11 on the first roll, you win. If you roll a 2, 3, or 12,",
        "  you lose. If you roll any other number, that number becomes your point.",
        "  You then roll the dice until you either roll your point or you roll a 7. If",
        "  you roll the point, then you win. If you roll a 7, you lose.",
        "",
        "     In addition, Rattlebonejamboree has another feature thrown in. That",
        "  feature is the varying odds. If you win, you are awarded your bet",
        "  multiplied by the odds. Odds on the first 24 sets of rolls are between 1",
        "  and 20. If you lose, you only lose your bet. Max bet is $10,000.",
        "",
        "     On the last roll, you must bet at least half of your account. Here the",
        "  odds are 2 to 10, promising a big payoff if you win, a substantial cut if",
        "  you lose.",
        "",
    };
    const int colours[18] = {0, 10, 0, 11, 11, 11, 11, 11, 0, 10, 10, 10, 10, 0, 11, 11, 11, 0};
    for (int r = 1; r <= 18; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rig.rt.screenRow(r), rows[r - 1]);
        if (colours[r - 1] != 0)
            expectColours(rig.rt, r, 1,
                          {{static_cast<int>(std::string(rows[r - 1]).size()), colours[r - 1]}},
                          true);
    }
    EXPECT_EQ(rig.rt.screenRow(19), "                       --> Press [ENTER] to continue <--");
    expectCallerSeesLocalScreen(rig.rt, 1, 19);
}

}  // namespace
}  // namespace rattlebone::testing
