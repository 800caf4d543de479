#include <gtest/gtest.h>

#include <string>

#include "support/call_fixture.h"

namespace rattlebone::testing {
namespace {

// Row 24 or 25 from column `from`, `length` cells, as text.
std::string cells(ScriptedRuntime& rt, int row, int from, int length) {
    return rt.console().rowText(row).substr(from - 1, length);
}

TEST(StatusBar, LocalCallLayout) {
    CallFixture f;
    f.local(false);
    f.start();
    ScriptedRuntime& rt = f.rt;
    EXPECT_EQ(cells(rt, 24, 1, 7), " Sysop ");
    EXPECT_EQ(cells(rt, 24, 32, 14), "Rattlebone 1.5");
    EXPECT_EQ(cells(rt, 24, 60, 7), "(Local)");
    EXPECT_EQ(cells(rt, 24, 76, 5), " 998 ");
    EXPECT_EQ(cells(rt, 25, 1, 23), " [ALT-D]=Drop to DOS   ");
    EXPECT_EQ(cells(rt, 25, 24, 19), "[F10]=Return to BBS");
    EXPECT_EQ(cells(rt, 25, 49, 9), "[F7]=Chat");
    for (int row : {24, 25})
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(rt.console().cell(row, column).fg, 15) << row << "," << column;
            EXPECT_EQ(rt.console().cell(row, column).bg, 1) << row << "," << column;
        }
    // Nothing scrolled: rows 1 to 23 are empty on black and the cursor is
    // home in the window of rows 1 to 23.
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(rt.screenRow(row), "") << row;
        EXPECT_EQ(rt.console().cell(row, 40).bg, 0) << row;
    }
    EXPECT_EQ(rt.console().windowTop(), 1);
    EXPECT_EQ(rt.console().windowBottom(), 23);
    EXPECT_EQ(rt.console().cursorRow(), 1);
    EXPECT_EQ(rt.console().cursorColumn(), 1);
    EXPECT_TRUE(rt.console().cursorVisible());
}

TEST(StatusBar, TitleMovesPastALongName) {
    struct Case {
        int nameLength;
        int titleColumn;
    };
    const Case cases[] = {
        {5, 32},   // short name: the centred column
        {30, 32},  // name ends at column 31: the title follows directly
        {31, 34},  // name ends at column 32: one blank, then the title
        {40, 43},
    };
    for (const Case& c : cases) {
        CallFixture f;
        f.local(false);
        const std::string name = std::string(c.nameLength - 1, 'N') + "E";
        f.ctx.callerName = name;
        f.start();
        std::string row = f.rt.console().rowText(24);
        EXPECT_EQ(row.substr(1, c.nameLength), name) << c.nameLength;
        EXPECT_EQ(row.find("Rattlebone 1.5"), static_cast<std::size_t>(c.titleColumn - 1))
            << c.nameLength;
        EXPECT_EQ(row.substr(59, 7), "(Local)") << c.nameLength;
    }
}

// A name, speed or minutes text too long for its field is cut so that the
// bar stays on rows 24 and 25 and nothing scrolls.
TEST(StatusBar, OversizedFieldsStayOnTheBar) {
    CallFixture f;
    f.local(false);
    f.ctx.callerName = std::string(70, 'N');
    f.ctx.speedShown = "Local but with a very long speed text";
    f.ctx.minutesLeft = "20000";
    f.start();
    std::string row = f.rt.console().rowText(24);
    EXPECT_EQ(row.substr(59, 6), "(Local");
    EXPECT_EQ(row.substr(75, 5), "9999 ");
    EXPECT_EQ(row.find("Rattlebone"), std::string::npos);
    EXPECT_EQ(f.rt.screenRow(23), "");
    EXPECT_EQ(f.rt.console().rowText(25).substr(1, 19), "[ALT-D]=Drop to DOS");
    EXPECT_EQ(f.rt.console().cursorRow(), 1);
}

// Columns 76 to 79 hold up to four digits: a four-digit count is written
// without its leading blank, a larger one as 9999, when the bar is drawn and
// when the clock redraws the field a minute later. The trailing blank at
// column 80 stays, and the bar stays on its two rows.
TEST(StatusBar, MinutesUpToFourDigitsShowWhole) {
    struct Case {
        int minutes;  // what the bar shows first: the allowance less one minute
        const char* drawn;
        const char* minuteLater;
    };
    const Case cases[] = {
        {999, " 999 ", " 998 "},
        {1000, "1000 ", " 999 "},
        {9999, "9999 ", "9998 "},
        {10000, "9999 ", "9999 "},
    };
    for (const Case& c : cases) {
        CallFixture f;
        f.local(false);
        f.ctx.minutesLeft = std::to_string(c.minutes + 1);
        f.start();
        EXPECT_EQ(cells(f.rt, 24, 72, 9), std::string("    ") + c.drawn) << c.minutes;
        f.clockAt(60);
        f.term.printLine();
        EXPECT_EQ(cells(f.rt, 24, 72, 9), std::string("    ") + c.minuteLater) << c.minutes;
        EXPECT_EQ(f.rt.console().cell(24, 80).bg, 1) << c.minutes;
        EXPECT_EQ(f.rt.screenRow(23), "") << c.minutes;
        EXPECT_EQ(cells(f.rt, 25, 2, 19), "[ALT-D]=Drop to DOS") << c.minutes;
    }
}

TEST(StatusBar, ShrinkingMinutesLeaveNoStaleDigit) {
    CallFixture f;
    f.local(false);
    f.ctx.minutesLeft = "101";
    f.start();
    EXPECT_EQ(cells(f.rt, 24, 76, 5), " 100 ");
    f.rt.console().print("abc");
    f.clockAt(1);
    f.term.noNewline = true;  // even a line that prints nothing refreshes the clock
    f.term.printLine();
    EXPECT_EQ(cells(f.rt, 24, 76, 5), " 99  ");
    // The cursor is back where it was, the colour bright cyan on black.
    EXPECT_EQ(f.rt.console().cursorRow(), 1);
    EXPECT_EQ(f.rt.console().cursorColumn(), 4);
    EXPECT_TRUE(f.rt.console().cursorVisible());
    EXPECT_EQ(f.rt.console().foreground(), 11);
    EXPECT_EQ(f.rt.console().background(), 0);
    EXPECT_EQ(f.rt.console().windowBottom(), 23);
}

TEST(StatusBar, SameMinuteLeavesBarAndColourAlone) {
    CallFixture f;
    f.local(false);
    f.start();
    f.clockAt(1);  // 59879 seconds left: 997 minutes from now to 60 s on
    f.term.printLine();
    EXPECT_EQ(cells(f.rt, 24, 76, 5), " 997 ");
    f.clockAt(60);
    f.rt.console().setColour(13, 0);
    f.term.pendingLine = "abc";
    f.term.printLine();
    EXPECT_EQ(f.rt.console().cell(2, 1).fg, 13);
    EXPECT_EQ(cells(f.rt, 24, 76, 5), " 997 ");
    f.clockAt(61);
    f.term.printLine();
    EXPECT_EQ(cells(f.rt, 24, 76, 5), " 996 ");
    EXPECT_EQ(f.rt.console().foreground(), 11);
}

TEST(StatusBar, ClearScreenSendsTheBlankLine) {
    struct Case {
        bool ansi;
        std::string sent;
    };
    const std::string blanks(79, ' ');
    const Case cases[] = {
        {true, esc("[2J") + esc("[H") + esc("[33;40m") + blanks + "\r\n" + esc("[H")},
        {false, blanks + "\r\n"},
    };
    for (const Case& c : cases) {
        CallFixture f;
        f.remote(c.ansi);
        f.start();
        f.rt.console().print("old text");
        f.term.clearScreen();
        EXPECT_EQ(f.sent(), c.sent) << c.ansi;
        EXPECT_EQ(f.rt.screenRow(1), "") << c.ansi;
        EXPECT_EQ(cells(f.rt, 24, 2, 8), "JOHN DOE") << c.ansi;
        EXPECT_EQ(cells(f.rt, 24, 60, 6), "(2400)") << c.ansi;
        EXPECT_EQ(cells(f.rt, 24, 76, 5), " 29  ") << c.ansi;
    }
}

// After midnight the seconds of the day keep counting, so the minutes go
// on falling by one a minute.
TEST(StatusBar, MinutesDoNotJumpAtMidnight) {
    CallFixture f;
    f.rt.scriptedClock().setStart(6, 15, 1992, 23, 50, 0);
    f.local(false);
    f.ctx.minutesLeft = "30";
    f.start();
    EXPECT_EQ(cells(f.rt, 24, 76, 5), " 29  ");
    struct Step {
        double elapsed;
        const char* minutes;
    };
    const Step steps[] = {{599, " 19  "}, {600, " 19  "}, {660, " 18  "}, {1500, " 4   "}};
    for (const Step& s : steps) {
        f.clockAt(s.elapsed);
        f.term.printLine();
        EXPECT_EQ(cells(f.rt, 24, 76, 5), s.minutes) << s.elapsed;
    }
}

}  // namespace
}  // namespace rattlebone::testing
