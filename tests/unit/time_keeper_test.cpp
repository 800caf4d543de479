#include <gtest/gtest.h>

#include <string>

#include "support/call_fixture.h"

namespace rattlebone::testing {
namespace {

const std::string kWarning = "** YOU HAVE 2 MINUTES REMAINING!! **";
const std::string kBellLine = "\x07\r";

// A remote plain-text call started at `hour:minute` with `minutes` left.
struct TimedCall : CallFixture {
    TimedCall(const char* minutes, int hour = 10, int minute = 0, bool isLocal = false) {
        rt.scriptedClock().setStart(6, 15, 1992, hour, minute, 0);
        if (isLocal) {
            local(false);
        } else {
            remote(false);
        }
        ctx.minutesLeft = minutes;
    }
    // Prints one line at `elapsed` seconds after the start; the exit status
    // when the line ended the call.
    std::optional<ExitStatus> lineAt(double elapsed) {
        clockAt(elapsed);
        return ends([&] {
            term.pendingLine = "line";
            term.printLine();
        });
    }
    bool warned() { return sent().find(kWarning) != std::string::npos; }
    // The minutes left as the sysop's status bar shows them (columns 76-80
    // of row 24, without the trailing blanks).
    std::string minutesShown() {
        std::string field = rt.console().rowText(24).substr(75, 5);
        return field.substr(0, field.find_last_not_of(' ') + 1);
    }
};

TEST(TimeKeeper, ThirtyMinutesAtTenOClock) {
    TimedCall f("30");
    f.start();
    EXPECT_EQ(f.minutesShown(), " 29");  // the call ends after 10:29:00

    EXPECT_EQ(f.lineAt(1560), std::nullopt);  // 10:26:00: 180 s left, no warning
    EXPECT_FALSE(f.warned());
    EXPECT_EQ(f.lineAt(1561), std::nullopt);  // 10:26:01
    EXPECT_EQ(f.sent(), "line\r\nline\r\n" + kBellLine + kWarning + "\r");
    EXPECT_EQ(f.rt.screenRow(3), kWarning);

    f.rt.line().sent.clear();
    EXPECT_EQ(f.lineAt(1740), std::nullopt);  // 10:29:00: equal is not over
    EXPECT_FALSE(f.warned());                 // given once only
    EXPECT_EQ(f.lineAt(1741), ExitStatus::kTimeLimit);
    EXPECT_EQ(f.sent(), "line\r\nline\r\nTIME LIMIT EXCEEDED!\r");
    EXPECT_FALSE(f.rt.serial().isOpen());
}

TEST(TimeKeeper, EndTimesFromTheMinutesLeft) {
    struct Case {
        const char* minutes;
        float secondsAfterStart;
        const char* shown;
    };
    const Case cases[] = {
        {"30", 1740, " 29"}, {"999", 59880, " 998"}, {"1", 0, " 0"},
        {"3", 120, " 2"},    {" 45", 2640, " 44"},   {"2.5", 90, " 1"},
    };
    for (const Case& c : cases) {
        TimedCall f(c.minutes, 10, 0, true);
        EXPECT_EQ(CallFixture::ends([&] { f.start(); }), std::nullopt) << c.minutes;
        EXPECT_EQ(f.minutesShown(), c.shown) << c.minutes;
        // A line in the end time's second still prints; one in the next
        // second ends the call.
        EXPECT_EQ(f.lineAt(c.secondsAfterStart + 0.9), std::nullopt) << c.minutes;
        EXPECT_EQ(f.lineAt(c.secondsAfterStart + 1), ExitStatus::kTimeLimit) << c.minutes;
    }
}

TEST(TimeKeeper, ThreeMinutesWarnDuringStart) {
    TimedCall f("3");
    f.parts.timeKeeper.start();
    EXPECT_EQ(f.sent(), std::string(79, ' ') + "\r\n" + kBellLine + kWarning + "\r");
    // Given once: a later line in the window brings no second warning.
    f.rt.line().sent.clear();
    EXPECT_EQ(f.lineAt(60), std::nullopt);
    EXPECT_FALSE(f.warned());
}

TEST(TimeKeeper, OneMinuteEndsAtTheFirstLineOfALaterSecond) {
    TimedCall f("1");
    f.start();
    EXPECT_EQ(f.lineAt(0.9), std::nullopt);
    EXPECT_EQ(f.lineAt(1), ExitStatus::kTimeLimit);

    // An unfinished empty line prints nothing but is checked all the same.
    TimedCall quiet("1");
    quiet.start();
    quiet.clockAt(1);
    quiet.term.noNewline = true;
    EXPECT_EQ(CallFixture::ends([&] { quiet.term.printLine(); }), ExitStatus::kTimeLimit);
    EXPECT_EQ(quiet.sent(), "TIME LIMIT EXCEEDED!\r");
}

TEST(TimeKeeper, NoMinutesEndTheCallDuringStart) {
    for (const char* minutes : {"", "none"}) {
        TimedCall f(minutes);
        EXPECT_EQ(CallFixture::ends([&] { f.parts.timeKeeper.start(); }), ExitStatus::kTimeLimit)
            << '"' << minutes << '"';
        EXPECT_NE(f.sent().find("TIME LIMIT EXCEEDED!\r"), std::string::npos);
    }
}

TEST(TimeKeeper, LimitPastTheWarningPointShowsOnlyTheLimit) {
    TimedCall f("30");
    f.start();
    EXPECT_EQ(f.lineAt(1800), ExitStatus::kTimeLimit);
    EXPECT_FALSE(f.warned());
    EXPECT_EQ(f.sent(), "line\r\nTIME LIMIT EXCEEDED!\r");
}

TEST(TimeKeeper, LocalWarningRingsNoBellOnTheLine) {
    TimedCall f("30", 10, 0, true);
    f.rt.serial().open("COM1:2400,N,8,1");  // even an open port stays untouched
    f.start();
    EXPECT_EQ(f.lineAt(1561), std::nullopt);
    EXPECT_EQ(f.sent(), "");
    EXPECT_EQ(f.rt.screenRow(2), kWarning);
    EXPECT_EQ(f.rt.console().bells(), 0u);
    EXPECT_EQ(f.lineAt(1741), ExitStatus::kTimeLimit);
    EXPECT_EQ(f.rt.screenRow(4), "TIME LIMIT EXCEEDED!");
}

TEST(TimeKeeper, SuspendedClockKeepsTheTimeLeft) {
    TimedCall f("30");
    f.start();
    f.clockAt(1440);  // 5 minutes left
    float left = f.parts.timeKeeper.suspendClock();
    EXPECT_EQ(left, 300.0f);
    f.clockAt(1440 + 600);  // a ten-minute chat
    f.parts.timeKeeper.resumeClock(left);
    EXPECT_EQ(f.lineAt(2040), std::nullopt);
    EXPECT_EQ(f.minutesShown(), " 5");
    EXPECT_EQ(f.lineAt(2340), std::nullopt);
    EXPECT_EQ(f.lineAt(2341), ExitStatus::kTimeLimit);
}

TEST(TimeKeeper, WarningIsGivenOnceEvenAfterTimeIsGivenBack) {
    TimedCall f("30");
    f.start();
    EXPECT_EQ(f.lineAt(1600), std::nullopt);
    EXPECT_TRUE(f.warned());
    float left = f.parts.timeKeeper.suspendClock();
    f.clockAt(1700);
    f.parts.timeKeeper.resumeClock(left + 600);  // out of the window again
    f.rt.line().sent.clear();
    EXPECT_EQ(f.lineAt(1700), std::nullopt);
    EXPECT_EQ(f.lineAt(1700 + left + 500), std::nullopt);  // back in the window
    EXPECT_FALSE(f.warned());
}

// The seconds of the day go on past midnight, so a call begun at 23:50
// reaches its warning and its limit half an hour later.
TEST(TimeKeeper, CallAcrossMidnightReachesWarningAndLimit) {
    TimedCall f("30", 23, 50);
    f.start();
    EXPECT_EQ(f.minutesShown(), " 29");
    EXPECT_EQ(f.lineAt(600), std::nullopt);  // 00:00:00
    EXPECT_EQ(f.lineAt(1560), std::nullopt);
    EXPECT_FALSE(f.warned());
    EXPECT_EQ(f.lineAt(1561), std::nullopt);  // 00:16:01
    EXPECT_TRUE(f.warned());
    EXPECT_EQ(f.lineAt(1740), std::nullopt);
    EXPECT_EQ(f.rt.clock().timeText(), "00:19:00");
    EXPECT_EQ(f.rt.clock().dateText(), "06-16-1992");
    EXPECT_EQ(f.lineAt(1741), ExitStatus::kTimeLimit);
}

// A step of the wall clock changes the time texts but not the limits.
TEST(TimeKeeper, WallClockStepDoesNotMoveTheLimits) {
    for (double step : {-3600.0, 7200.0}) {
        TimedCall f("30");
        f.start();
        f.rt.scriptedClock().wallOffset = step;
        EXPECT_EQ(f.lineAt(1560), std::nullopt) << step;
        EXPECT_FALSE(f.warned()) << step;
        EXPECT_EQ(f.lineAt(1561), std::nullopt) << step;
        EXPECT_TRUE(f.warned()) << step;
        EXPECT_EQ(f.minutesShown(), " 2") << step;
        EXPECT_EQ(f.lineAt(1740), std::nullopt) << step;
        EXPECT_EQ(f.rt.clock().timeText(), step < 0 ? "09:29:00" : "12:29:00");
        EXPECT_EQ(f.lineAt(1741), ExitStatus::kTimeLimit) << step;
    }
}

}  // namespace
}  // namespace rattlebone::testing
