/*
 * Checks what a player sees of the craps board: its text and colours, the six die faces, and the
 * fields that change while a set is played. Drawing tests build a GameRig and call DiceView
 * directly, while game tests queue random values and keys and then run whole sets through play().
 * Results come from two places, the console cells of the local screen and the bytes in line().sent
 * for the caller. Random values must be queued before play() and in drawing order: the odds first,
 * then two dice for each roll.
 */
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

#include "screen_checks.h"

namespace rattlebone::testing {
namespace {

using namespace screens;

TEST(DiceView, DrawsTheBoardWithItsFieldsAtTheirRowsColumnsAndColours) {
    GameRig rig(true, Side::kRemote);
    rig.parts.diceView.drawTable(1234.5, 25);
    ScriptedRuntime& rt = rig.rt;

    // One blank, the frame, 75 blanks and the frame again make 78 columns, the width of each board
    // row.
    const std::string side = " │" + blanks(75) + "│";
    EXPECT_EQ(rt.screenRow(1),
              " ┌─────╢ ──» Rattlebonejamboree 1.5 by Morvantelish «── ╟────────────────────┐");
    EXPECT_EQ(rt.screenRow(2), side);
    // Overlay columns count from 1. The label part ends at column 65, so the account's leading
    // blank takes the label's last blank and its digits start at 66.
    EXPECT_EQ(rt.screenRow(3), overlay(overlay(" │" + blanks(35) + "Roll:" + blanks(8) +
                                                   "    Account:   " + blanks(12) + "│",
                                               45, "--"),
                                       65, " 1234.5"));
    EXPECT_EQ(rt.screenRow(4), overlay(overlay(" │" + blanks(35) + "Point:" + blanks(7) +
                                                   "    Bet:   " + blanks(16) + "│",
                                               45, "None"),
                                       65, "None"));
    // "-- to 1" fills columns 45 to 51, one more than the gap after "Odds:", and so runs into the
    // first blank before "Rolls:".
    EXPECT_EQ(rt.screenRow(5), overlay(overlay(" │" + blanks(35) + "Odds:" + blanks(8) +
                                                   "    Rolls:     " + blanks(12) + "│",
                                               45, "-- to 1"),
                                       65, " 25"));
    EXPECT_EQ(rt.screenRow(6), side);
    EXPECT_EQ(rt.screenRow(7),
              " └────────────────────────────────╢ Max Bet $10,000 ╟────────────────────────┘");

    // Each pair is a run length and a foreground colour, counted from column 1. Here
    // 8+4+23+3+13+4+23 gives the full 78 columns, so a text that changes length needs its runs
    // changed too.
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
// The masks colour whole pieces, blanks included. A left pip stands at index 2, but the blank
// before it at index 1 is drawn in colour 10 as well.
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

// A new rig for each pair keeps the pips of an earlier roll from hiding a missing one. The board
// is drawn first because showRoll draws over it.
TEST(DiceView, DrawsBothFacesInsideTheBoardAndTheTotal) {
    for (int first = 1; first <= 6; ++first) {
        // The pairs run from 1 and 6 to 6 and 1, so each face is checked once in the left place
        // and once in the right.
        const int second = 7 - first == first ? 1 : 7 - first;
        SCOPED_TRACE(std::to_string(first) + " and " + std::to_string(second));
        GameRig rig(true, Side::kRemote);
        rig.parts.diceView.drawTable(250, 25);
        rig.parts.diceView.showRoll(first, second, static_cast<float>(first + second));
        ScriptedRuntime& rt = rig.rt;
        // A die is 13 columns wide, so the left one covers columns 5 to 17 and the right one 19 to
        // 31, with column 18 between them.
        for (auto [face, column] : {std::pair{first, 5}, std::pair{second, 19}}) {
            const FaceArt& art = kFaceArt[face - 1];
            for (int i = 0; i < 5; ++i) {
                const int row = 2 + i;
                // rowText holds one byte per cell, so the slice has to be cut before the
                // conversion. Frame characters take several bytes in UTF-8, and column positions
                // would no longer match.
                std::string shown = Cp437::toUtf8(
                    rt.console().rowText(row).substr(static_cast<std::size_t>(column - 1), 13));
                EXPECT_EQ(shown, art.rows[i]) << "face " << face << ", row " << row;
                for (int c = 0; c < 13; ++c) {
                    // The top and bottom rows are all frame and have no mask. Testing for them
                    // first also keeps i - 1 within the three masks.
                    char kind = i == 0 || i == 4 ? 'F' : art.colours[i - 1][c];
                    EXPECT_EQ(rt.console().cell(row, column + c).fg, kind == 'F' ? 15 : 10)
                        << "face " << face << ", row " << row << ", column " << column + c;
                }
            }
        }
        // One blank column between the dice; the frame untouched beside them.
        for (int row = 2; row <= 6; ++row) {
            EXPECT_EQ(rt.console().cell(row, 18).ch, ' ');
            // The frame character is a CP437 byte above 127, which a signed char would hold as a
            // negative number, hence the cast before comparing.
            EXPECT_EQ(rt.console().cell(row, 2).ch, static_cast<unsigned char>(cp437("│")[0]));
        }
        // The total fills columns 44 to 46, which must also cover the "--" that the empty board
        // shows at 45 and 46.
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
    // Without cursor moves the dice are printed one below the other, five lines each, and the
    // total makes eleven. Lines end in CR LF because the remote rig turns sendLineFeed on.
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
    // Two blanks come before 12 just as before 9, so the plain total is not aligned to a fixed
    // width as the board's field is.
    EXPECT_NE(twelve.rt.line().sent.find("Total:  12\r\n"), std::string::npos);
}

TEST(CrapsGameScreens, AnsiFieldsDuringASet) {
    // Copies the screen from inside a hook, since play() returns only after the quit, when the
    // fields have moved on. If the hook never fires, the rows stay empty and substr(43) throws,
    // which fails the test.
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
        // oddsValue(15) is 14.5/20 = 0.725, and floor(0.725*20)+1 gives 15. The dice then make
        // point 6 with 2 and 4, and win it with 3 and 3.
        rig.draws({oddsValue(15)});
        rig.roll(2, 4);
        rig.roll(3, 3);
        Snapshot atPoint;
        rig.rt.whenScreenShows("--> Press", [&] { atPoint = snap(rig.rt); });
        // The keys are the bet, ENTER after the point, ENTER at the result, then the quit.
        rig.play(250, "50\r\r\rq\r");
        // The two blanks after the 6 matter: they cover the end of "None", which stood in columns
        // 45 to 48.
        EXPECT_EQ(atPoint.rows[3].substr(43, 5), "  6  ");  // point at row 4, column 44
        EXPECT_EQ(atPoint.rows[3].substr(64, 4), "  50");   // bet at row 4, column 65
        EXPECT_EQ(atPoint.rows[4].substr(43, 8), " 15 to 1");
        EXPECT_EQ(atPoint.rows[2].substr(43, 3), "  6");
        // Still the opening account, as the point is not yet decided; the win would add 50 times
        // 15.
        EXPECT_EQ(atPoint.rows[2].substr(64, 4), " 250");
        EXPECT_EQ(atPoint.rows[4].substr(64, 3), " 25");
        EXPECT_EQ(atPoint.rows[8].substr(0, 32), blanks(23) + "--> Press");
        const std::string& sent = rig.rt.line().sent;
        // Colour 15 on the local screen goes out as plain 37, because the caller's terminal is
        // already in bold from the rig's start.
        EXPECT_NE(sent.find("\x1b[4;44H\x1b[37;40m  6  "), std::string::npos);
        EXPECT_NE(sent.find("\x1b[5;44H\x1b[36;40m 15"), std::string::npos);
        EXPECT_NE(sent.find("\x1b[9;3H\x1b[32;40mEnter bet, or <\x1b[37;40mI\x1b[32;40m> for "
                            "Instructions, or <\x1b[36;40mQ\x1b[32;40m> to Quit: \x1b[37;40m"),
                  std::string::npos);
        // The bet prompt is 52 characters long from column 3, so the bet is typed from column 55,
        // and 60 blanks wipe both, up to column 62.
        EXPECT_NE(sent.find("\x1b[9;3H" + blanks(60) + "\r\n"), std::string::npos);
        EXPECT_NE(sent.find("\x1b[9;1H" + blanks(65) + "\r\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("a come-out win");
        GameRig rig(true);
        rig.draws({oddsValue(5)});
        // A 7 on the first roll wins at once, so no point is set and one ENTER fewer is needed
        // than in the point set.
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
    // One unbroken match fixes the order: the odds are shown only after the bet is in, and before
    // the first die. The bet typed at the local keyboard reaches the caller as well.
    EXPECT_NE(sent.find("Account:  250\r\nRolls:    25\r\nMax Bet: 10,000\r\n\r\n\r\n"
                        "Enter bet, or <I> for Instructions, or <Q> to Quit: 10\r\n" +
                        blanks(60) + "\r\nOdds:  5\r\n+-----------+\r\n"),
              std::string::npos);
    EXPECT_NE(sent.find("Total:  4\r\nPoint:  4\r\n"), std::string::npos);
    // The point 4 is made again with 1 and 3, so 10 at 5 to 1 adds 50 to 250, and one of the 25
    // rolls is used.
    EXPECT_NE(sent.find("Account:  300\r\nRolls:    24\r\n"), std::string::npos);
}

// Title rows 9-19 as the caller and the sysop see them.
}  // namespace
}  // namespace rattlebone::testing
