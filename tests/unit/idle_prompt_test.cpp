// Whole calls left alone at a prompt: the door sleeps until the next thing
// that is due (the status bar's minute, the warning, the time limit, the
// inactivity limit) and does each of them in its own second.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "support/call_fixture.h"
#include "support/scripted_runtime.h"
#include "terminal/caller_keys.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

const std::string kQuestion = "Do you want ANSI? (y/n): ";
const std::string kBetPrompt = "> to Quit: ";
const std::string kWarning = "** YOU HAVE 2 MINUTES REMAINING!! **";
constexpr double kStart = 10 * 3600;  // the scripted call starts at 10:00:00

// A remote plain-text DOOR.SYS caller, JANE CALLER (line 10) on COM1, with the given
// minutes left.
void writeRemoteCall(const ScriptedRuntime& rt, const std::string& minutes) {
    writeFile(rt, "door.cfg",
              joinLines({"Test BBS", "", "", "DOOR.SYS", "DOOR.SYS", "", "", "3", "NO"}, "\r\n"));
    writeFile(rt, "DOOR.SYS",
              joinLines(withLines(doorSys52(), {{19, minutes}, {20, "NG"}}), "\r\n"));
}

// The minutes left on the sysop's status bar (columns 76-79 of row 24),
// without blanks.
std::string minutesShown(ScriptedRuntime& rt) {
    std::string field = rt.console().rowText(24).substr(75, 4);
    field.erase(0, field.find_first_not_of(' '));
    return field.substr(0, field.find_last_not_of(' ') + 1);
}

// The whole second of the day in which a wait that began at `elapsed` and
// lasted `seconds` ended.
double endSecond(double elapsed, double seconds) {
    return std::floor(kStart + elapsed + seconds);
}

TEST(IdlePrompt, RemoteCallSleepsUntilTheBarsNextMinuteOrTheInactivityLimit) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCall(rt, "45");  // the end time 10:44:00 (38640)
    const double endTime = kStart + 44 * 60;
    rt.whenSent(kQuestion, [&] { rt.callerSends("n\r\r"); });
    double promptAt = -1;
    rt.whenSent(kBetPrompt, [&] { promptAt = rt.scriptedClock().elapsed; });
    // What the bar shows each time the door goes to sleep at the prompt.
    int staleBars = 0;
    rt.onWait = [&] {
        if (promptAt < 0) return;
        const double now = rt.clock().secondsOfDay();
        const int left = static_cast<int>(std::floor((endTime - now) / 60));
        if (minutesShown(rt) != std::to_string(left)) ++staleBars;
    };
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kInactivity);
    ASSERT_GE(promptAt, 0);
    EXPECT_EQ(staleBars, 0);

    // The prompt gives up in the first second past its five minutes.
    const double promptSecond = std::floor(kStart + promptAt);
    const double endSecondOfCall = rt.clock().secondsOfDay();
    EXPECT_EQ(endSecondOfCall, promptSecond + 301);
    EXPECT_NE(rt.line().sent.find("No input in 5 minutes!"), std::string::npos);

    // It woke exactly in the seconds the bar's minutes changed (10:00:01
    // and every minute on) and at the limit, and never else.
    std::vector<double> expected;
    for (double second = promptSecond + 1; second < endSecondOfCall; ++second)
        if (std::fmod(second - (kStart + 1), 60) == 0) expected.push_back(second);
    expected.push_back(endSecondOfCall);
    std::vector<double> woke;
    for (const ScriptedRuntime::WaitAsked& wait : rt.waitsAsked)
        if (wait.at >= promptAt) woke.push_back(endSecond(wait.at, wait.seconds));
    EXPECT_EQ(woke, expected);
}

// The warning and the time limit come in their own seconds while the
// caller sits at a prompt, in a remote call (before its inactivity limit)
// as in a local one (which has none).
TEST(IdlePrompt, WarningAndTimeLimitComeInTheirSecondsWhileWaiting) {
    for (bool remote : {true, false}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        CallFixture f;
        f.ctx.minutesLeft = "5";  // the end time 10:04:00: warned from 10:01:01, ended at 10:04:01
        if (remote)
            f.remote(false);
        else
            f.local(false);
        f.start();
        double warnedAt = -1;
        f.rt.onWait = [&] {
            if (warnedAt < 0 && f.rt.screenContains(kWarning))
                warnedAt = f.rt.clock().secondsOfDay();
        };
        f.editor.maxInputLength = 255;
        EXPECT_EQ(CallFixture::ends([&] { f.editor.readLine(); }), ExitStatus::kTimeLimit);
        EXPECT_EQ(warnedAt, kStart + 61);
        EXPECT_EQ(f.rt.clock().secondsOfDay(), kStart + 241);
        EXPECT_EQ(f.rt.screenRow(1), kWarning);
        EXPECT_EQ(f.rt.screenRow(2), "TIME LIMIT EXCEEDED!");
        EXPECT_EQ(f.sent(), remote ? "\x07\r" + kWarning + "\rTIME LIMIT EXCEEDED!\r" : "");
        // Asleep between the bar's minutes, the warning's among them.
        EXPECT_EQ(f.rt.waitsAsked.size(), 5u);
    }
}

// A limit that passes while the caller is part-way through a prompt starts
// on a line of its own, on both screens ("Quit: 5TIME LIMIT EXCEEDED!" was
// one line before).
TEST(IdlePrompt, TheTimeLimitAtAPromptStartsOnANewLine) {
    for (bool lineFeed : {true, false}) {
        SCOPED_TRACE(lineFeed ? "CR LF" : "CR");
        CallFixture f;
        f.ctx.minutesLeft = "5";  // warned from 10:01:01, ended at 10:04:01
        f.remote(false, lineFeed);
        f.start();
        f.term.pendingLine = "Quit: ";
        f.editor.maxInputLength = 1;
        // The caller types 5 after the warning, and then nothing more.
        bool typed = false;
        f.rt.onWait = [&] {
            if (typed || !f.rt.screenContains(kWarning)) return;
            f.rt.callerSends("5", f.rt.scriptedClock().elapsed + 1);
            typed = true;
        };
        EXPECT_EQ(CallFixture::ends([&] { f.editor.readLine(); }), ExitStatus::kTimeLimit);
        const std::string end = lineFeed ? "\r\n" : "\r";
        EXPECT_EQ(f.sent(), "Quit: \x07\r" + kWarning + "\r5" + end + "TIME LIMIT EXCEEDED!\r");
        EXPECT_EQ(f.rt.screenRow(2), "5");
        EXPECT_EQ(f.rt.screenRow(3), "TIME LIMIT EXCEEDED!");
    }
}

// The chat has no deadline: it sleeps until either side types, and a held
// ESC settles in its own time.
TEST(IdlePrompt, ChatSleepsUntilSomebodyTypes) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCall(rt, "45");
    rt.whenSent(kQuestion, [&] { rt.pressF(7); });
    std::size_t chatFrom = 0, chatTo = 0;
    rt.whenSent("Hello JANE CALLER", [&] {
        chatFrom = rt.waitsAsked.size();
        rt.callerSends("\x1b", rt.scriptedClock().elapsed + 600);
    });
    rt.whenSent("I'll type at you again...", [&] {
        chatTo = rt.waitsAsked.size();
        rt.callerSends("n\r");
        rt.pressF(10, rt.scriptedClock().elapsed + 0.5);
    });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    ASSERT_GT(chatTo, chatFrom);
    std::vector<double> asked;
    for (std::size_t i = chatFrom; i < chatTo; ++i) asked.push_back(rt.waitsAsked[i].seconds);
    // Ten minutes without a word, then the ESC's hold.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], RuntimeServices::kForever);
    EXPECT_NEAR(asked[1], CallerKeys::kHoldSeconds, 1e-9);
}

}  // namespace
}  // namespace rattlebone::testing
