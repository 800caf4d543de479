// The title screen and the instructions page, as both screens show them.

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

// The picture as UTF-8 text, one string for each of screen rows 9 to 19. Each string is 25 blanks
// and then 29 columns of picture, so it ends at column 54. The strings must keep the leading
// blanks, since they are compared with whole screen rows.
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

// Counts screen columns, not bytes: a box or block character takes three bytes in UTF-8 but one in
// code page 437, so the size after conversion is the width.
std::size_t columnsOf(const std::string& utf8) {
    return cp437(utf8).size();
}

// ENTER is queued before show(), which ends at a prompt waiting for it. The screen is then checked
// from the top down, first as characters and colours, and last as the bytes sent to the caller.
TEST(TitleScreen, BannerPictureAndPrompt) {
    GameRig rig(true, Side::kRemote);
    rig.rt.typeLocal("\r");
    rig.parts.title.show();
    ScriptedRuntime& rt = rig.rt;

    // The banner: two lines of block letters, then the version, the credits
    // and the marks, in the fixed widths.
    struct BannerRow {
        // Letters fill the columns after the lead, up to and including the width: row 4, with 25
        // and 54, is checked from column 26 to column 54.
        std::size_t lead, width;
        int colour;
    } banner[6] = {{3, 75, 14}, {3, 75, 10}, {3, 72, 9}, {25, 54, 9}, {25, 54, 10}, {25, 63, 14}};
    // The blank belongs to the set because the letters have gaps inside them.
    const std::string boxChars = "┌┐└┘├┤┬┴┼─│ ";
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(row);
        const BannerRow& b = banner[row - 1];
        std::string text = rt.console().rowText(row);
        EXPECT_EQ(text.substr(0, b.lead), blanks(static_cast<int>(b.lead)));
        // Row 6 is left out because its checked run goes on past the letters: columns 55 to 63 are
        // blank but still carry colour 14, so column 63 holds a blank.
        if (row != 6) {
            EXPECT_NE(text[b.width - 1], ' ');
        }
        // The text is indexed from 0 and the cells from 1, hence c + 1 for the same column.
        for (std::size_t c = b.lead; c < b.width; ++c) {
            EXPECT_EQ(rt.console().cell(row, static_cast<int>(c + 1)).fg, b.colour) << c + 1;
            std::string glyph;
            Cp437::appendUtf8(glyph, Cp437::toUnicode(static_cast<unsigned char>(text[c])));
            EXPECT_NE(boxChars.find(glyph), std::string::npos) << "column " << c + 1;
        }
    }
    // Each line of letters starts right after its blanks.
    for (int first : {1, 4}) {
        // A single row may start further right than its letters do, so the least start of the
        // three rows counts. The results 3 and 25 are offsets from 0, that is, columns 4 and 26.
        std::size_t start = 80;
        for (int row = first; row < first + 3; ++row)
            start = std::min(start, rt.console().rowText(row).find_first_not_of(' '));
        EXPECT_EQ(start, first == 1 ? 3u : 25u);
    }
    EXPECT_EQ(columnsOf(rt.screenRow(1)), 75u);
    EXPECT_EQ(columnsOf(rt.screenRow(2)), 75u);
    EXPECT_EQ(columnsOf(rt.screenRow(3)), 72u);
    EXPECT_EQ(columnsOf(rt.screenRow(4)), 54u);
    // Offset 54 is column 55, right after the letters; the 13 characters include the two blanks
    // before the word.
    EXPECT_EQ(rt.console().rowText(5).substr(54, 13), "  Version 1.5");
    expectColours(rt, 5, 55, {{13, 11}}, true);
    EXPECT_EQ(rt.console().rowText(6).substr(54, 9), blanks(9));
    expectColours(rt, 6, 64, {{2, 15}});
    EXPECT_EQ(columnsOf(rt.screenRow(6)), 65u);
    EXPECT_EQ(columnsOf(rt.screenRow(7)), 67u);
    // The spans add up to the 67 columns of the row. The first one ends at column 62, so the blank
    // at column 63 is the first cell of the white span.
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
    // The expected bytes hold a colour but neither a reset nor a bold, so they match only if the
    // terminal still counts bold as on.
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
        // With steps of 0.001, a pause of 100 steps lasts 0.1, so the samples fall at 0.05, 0.15
        // and on to 1.15, each in the middle of a pause and clear of the moments when a row is
        // drawn.
        rt.at(0.1 * k - 0.05, [&] {
            int last = 0;
            for (int r = 1; r <= 23; ++r)
                if (!rt.screenRow(r).empty()) last = r;
            lastRow.push_back(last);
        });
    }
    rt.typeLocal("\r", 5);
    rig.parts.title.show();
    // Twelve pauses of 100 steps: one after each of the 11 picture rows and one after the empty
    // row 20. That last row shows nothing, which is why 19 stands twice in the list below.
    EXPECT_EQ(rt.pauseSteps, 1200);
    EXPECT_EQ(lastRow, (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19}));
    EXPECT_EQ(rt.screenRow(21), "                       --> Press [ENTER] to continue <--");
}

TEST(TitleScreen, HotKeyIsServedDuringThePauses) {
    ScriptedRuntime rt("LOCAL");
    rt.typeLocal("y\r");
    // Stays -1 if the shell never runs, which then fails the lower bound at the end.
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
    // Eight half blocks and a blank first appear in screen row 12, the fourth string of the
    // picture. By then three pauses of 100 steps are over, hence at least 300; all twelve would
    // make 1200.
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
    // One colour for each row above; 0 marks an empty row, which has no text whose colour could be
    // checked.
    const int colours[18] = {0, 10, 0, 11, 11, 11, 11, 11, 0, 10, 10, 10, 10, 0, 11, 11, 11, 0};
    for (int r = 1; r <= 18; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rig.rt.screenRow(r), rows[r - 1]);
        // The span starts at column 1 and so takes in the indent. The string's size serves as its
        // width only because this text is plain ASCII; row 2 gives one span of 39 columns in
        // colour 10.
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
