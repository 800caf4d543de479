#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/call_fixture.h"

namespace rattlebone::testing {
namespace {

// A remote plain-text caller with line feeds, the limit started at
// 10:00:00 with 30 minutes.
struct RemoteEditor : CallFixture {
    RemoteEditor() {
        remote(false);
        start();
    }
    std::string readLine(int maxLength) {
        editor.maxInputLength = maxLength;
        editor.readLine();
        return editor.inputLine;
    }
};

TEST(LineEditor, LengthLimitDropsExtraKeysWithoutEcho) {
    struct Case {
        int maxLength;
        std::string typed;
        std::string line;
        std::string echo;
    };
    const Case cases[] = {
        {1, "abc\r", "a", "a"},
        {0, "xy\r", "", ""},
        {5, "12345678\r", "12345", "12345"},
        {5, "  a b\r", "  a b", "  a b"},  // blanks are kept
        {255, "MiXeD\r", "MiXeD", "MiXeD"},
        // A full line still takes erase keys among the characters it drops.
        {5, "12345abc\x7f" "9\x1b[Adef\r", "12349", "12345\b \b9"},
        {3, "123\xE1\xFE\b\r", "12", "123\b \b"},
    };
    for (const Case& c : cases) {
        RemoteEditor f;
        f.rt.callerSends(c.typed);
        EXPECT_EQ(f.readLine(c.maxLength), c.line) << c.typed;
        EXPECT_EQ(f.sent(), c.echo + "\r\n") << c.typed;
        // Nothing of the line is left pending: the next line printed is its
        // line end alone.
        f.rt.line().sent.clear();
        f.term.printLine();
        EXPECT_EQ(f.sent(), "\r\n") << c.typed;
        // A prompt that sets no limit of its own then takes 255 characters.
        f.rt.callerSends(std::string(300, 'y') + "\r");
        f.editor.readLine();
        EXPECT_EQ(f.editor.inputLine, std::string(255, 'y')) << c.typed;
    }
}

TEST(LineEditor, EraseKeysAndCharactersBelowBlank) {
    struct Case {
        const char* what;
        std::string typed;
        std::string line;
        std::string echo;
    };
    const Case cases[] = {
        {"back-space", "ab\bc\r", "ac", "ab\b \bc"},
        {"byte 7", "ab\x07\x07z\r", "z", "ab\b \b\b \bz"},
        {"erase on an empty line",
         "\b\x07"
         "a\r",
         "a", "a"},
        {"DEL erases like back-space", "15\x7f\r", "1", "15\b \b"},
        {"DEL on an empty line",
         "\x7f"
         "a\r",
         "a", "a"},
        {"high bytes are characters", "\xE1\xFE\r", "\xE1\xFE", "\xE1\xFE"},
        {"control bytes are ignored", "a\x01\x1b\n\tb\r", "ab", "ab"},
    };
    for (const Case& c : cases) {
        RemoteEditor f;
        f.rt.callerSends(c.typed);
        EXPECT_EQ(f.readLine(255), c.line) << c.what;
        EXPECT_EQ(f.sent(), c.echo + "\r\n") << c.what;
    }
}

// Cursor and function keys, and a terminal's late answers to queries, are
// whole keys that nobody types text with: nothing of them is echoed or kept,
// whether they come in one piece or in several.
TEST(LineEditor, EscapeSequencesFromTheCallerLeaveNoTrace) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;  // 50 ms apart
        std::string line;
        std::string echo;
    };
    const Case cases[] = {
        {"arrow, F1, cursor report", {"\x1b[A\x1bOP\x1b[24;80R\r"}, "", ""},
        {"keys around them", {"1\x1b[D\x1b[[A5\x1b[15~\r"}, "15", "15"},
        {"split across reads", {"7\x1b", "[2", "4;80", "R8\x1bO", "P\r"}, "78", "78"},
        {"DEL after an arrow", {"12\x1b[C\x7f\r"}, "1", "12\b \b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteEditor f;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) f.rt.callerSends(c.pieces[i], 0.05 * i);
        EXPECT_EQ(f.readLine(255), c.line);
        EXPECT_EQ(f.sent(), c.echo + "\r\n");
        EXPECT_EQ(f.rt.screenRow(1), c.line);
    }
}

// An ESC alone from the caller is ignored, once its time is up, and does
// not swallow the next key.
TEST(LineEditor, LoneEscIsIgnoredAndTheNextKeyIsTyped) {
    RemoteEditor f;
    f.rt.callerSends("\x1b");
    f.rt.callerSends("[\r", 1);  // a second later: typed, not a sequence
    EXPECT_EQ(f.readLine(255), "[");
    EXPECT_EQ(f.sent(), "[\r\n");
}

// A caller on a UTF-8 terminal types in UTF-8: the line holds the code page
// 437 byte and both screens show the character.
TEST(LineEditor, Utf8CallerTypesCharactersOfTheCodePage) {
    CallOptions options;
    options.utf8 = true;
    CallFixture f("TEST", options);
    f.remote(false);
    f.start();
    f.rt.callerSends("\xC3");
    f.rt.callerSends("\xA9\xF0\x9F\x98\x80\xE2\x98\xBA\r", 0.05);  // é, an emoji, ☺
    f.editor.maxInputLength = 255;
    f.editor.readLine();
    EXPECT_EQ(f.editor.inputLine, "\x82??");
    EXPECT_EQ(f.sent(), "\xC3\xA9??\r\n");
    EXPECT_EQ(f.rt.screenRow(1), "é??");
}

TEST(LineEditor, LocalEchoAndEraseOnTheSysopScreen) {
    RemoteEditor f;
    f.rt.typeLocal("ab\bc");
    f.rt.pressLocal(KeyEvent::extended(72));  // an arrow key is ignored
    f.rt.typeLocal("\r");
    EXPECT_EQ(f.readLine(255), "ac");
    EXPECT_EQ(f.rt.screenRow(1), "ac");
    EXPECT_EQ(f.sent(), "ab\b \bc\r\n");
}

TEST(LineEditor, LineFeedAfterTheCarriageReturnIsIgnoredByTheNextCall) {
    RemoteEditor f;
    f.rt.callerSends("5\r\n7\r");
    EXPECT_EQ(f.readLine(5), "5");
    EXPECT_EQ(f.readLine(5), "7");
}

TEST(LineEditor, TypeAheadSplitsAtSemicolons) {
    struct Case {
        std::string typed;
        std::string first;
        std::vector<std::string> next;  // results of the following calls
    };
    const Case cases[] = {
        {"abc;\r", "abc", {""}},
        {";5\r", "", {"5"}},
        {"1;2;3\r", "1", {"2", "3"}},
        {"10;;20\r", "10", {"", "20"}},
    };
    for (const Case& c : cases) {
        RemoteEditor f;
        f.rt.callerSends(c.typed);
        EXPECT_EQ(f.readLine(255), c.first) << c.typed;
        // The echo shows the typed line whole, semicolons included.
        EXPECT_EQ(f.sent(), c.typed + "\n") << c.typed;
        for (const std::string& expected : c.next) EXPECT_EQ(f.readLine(255), expected) << c.typed;
        // Once the queue is used up, the next prompt waits for the caller.
        f.rt.callerSends("new\r", f.rt.scriptedClock().elapsed + 1);
        EXPECT_EQ(f.readLine(255), "new") << c.typed;
    }
}

TEST(LineEditor, QueuedKeysAreEchoedAndLimitedLikeTypedOnes) {
    RemoteEditor f;
    f.rt.callerSends("1;234\r");
    EXPECT_EQ(f.readLine(5), "1");
    f.rt.line().sent.clear();
    EXPECT_EQ(f.readLine(1), "2");
    EXPECT_EQ(f.sent(), "2\r\n");  // 3 and 4 consumed and dropped
    f.rt.callerSends("9\r");
    EXPECT_EQ(f.readLine(1), "9");
}

// A paste is taken a block at a time: the carrier is tested (and the
// clock and the sysop's keyboard looked at) once per block of the caller's
// bytes, not once per byte.
TEST(LineEditor, APasteCostsNoCarrierTestPerByte) {
    RemoteEditor f;
    const std::string paste(64 * 1024, 'x');
    f.rt.callerSends(paste + "\r");
    f.rt.ports().reads.clear();
    EXPECT_EQ(f.readLine(5), "xxxxx");
    EXPECT_LT(f.rt.ports().reads.size(), paste.size() / 100);
}

// At a prompt for text, the Enters of one burst are one empty answer (the
// prompt asks again once, not once per Enter); each Enter counts where only
// Enter is read, after a line of text, and in a later burst.
TEST(LineEditor, EntersOfOneBurstAreOneEmptyAnswer) {
    struct Case {
        const char* what;
        int maxLength;
        std::vector<std::pair<std::string, double>> bursts;  // bytes, when
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Enters", 5, {{"\r\r\r\r7\r", 0}}, {"", "7"}},
        {"CR LF and CR NUL", 5, {{std::string("\r\n\r\n\r\0\r7\r", 9), 0}}, {"", "7"}},
        {"after a line of text", 5, {{"7\r\r\r8\r", 0}}, {"7", "", "8"}},
        {"a later burst", 5, {{"\r", 0}, {"\r", 0.5}}, {"", ""}},
        {"where only Enter is read", 0, {{"\r\r\r", 0}}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteEditor f;
        for (const auto& [bytes, at] : c.bursts) f.rt.callerSends(bytes, at);
        for (const std::string& line : c.lines) EXPECT_EQ(f.readLine(c.maxLength), line);
        // Nothing else was taken: the next line is what the caller types next.
        f.rt.callerSends("end\r", f.rt.scriptedClock().elapsed + 1);
        EXPECT_EQ(f.readLine(5), "end");
    }
}

TEST(LineEditor, LineNeverExceeds255Characters) {
    for (int maxLength : {255, 300}) {
        RemoteEditor f;
        f.rt.callerSends(std::string(300, 'x') + "\r");
        EXPECT_EQ(f.readLine(maxLength), std::string(255, 'x')) << maxLength;
    }
}

TEST(LineEditor, WaitForEnterTakesOnlyEnter) {
    RemoteEditor f;
    f.ansiMode(true);
    f.rt.callerSends("yes\r");
    f.editor.waitForEnter();
    EXPECT_EQ(f.editor.inputLine, "");
    EXPECT_EQ(f.sent(), esc("[33;40m") + "                       --> Press " + esc("[37;40m") +
                            "[" + esc("[31;40m") + "ENTER" + esc("[37;40m") + "]" + esc("[33;40m") +
                            " to continue <--\r\n\r\n");
}

TEST(LineEditor, RemoteWaitEndsAfterFiveMinutesWithoutInput) {
    RemoteEditor f;
    f.rt.callerSends("abc", 10);  // typing does not move the deadline
    EXPECT_EQ(CallFixture::ends([&] { f.readLine(255); }), ExitStatus::kInactivity);
    const std::string message = "No input in 5 minutes! You will now be returned to the BBS.\r";
    EXPECT_EQ(f.sent(), "abc" + message);
    EXPECT_GT(f.rt.clock().secondsOfDay(), 36000 + 300);
    EXPECT_LE(f.rt.clock().secondsOfDay(), 36000 + 302);
    // exitDoor: DTR raised, every file and the line closed.
    ASSERT_FALSE(f.rt.ports().writes.empty());
    EXPECT_EQ(f.rt.ports().writes.back().first, 0x3FC);
    EXPECT_EQ(f.rt.ports().writes.back().second & 1, 1);
    EXPECT_FALSE(f.rt.serial().isOpen());
}

TEST(LineEditor, InputJustBeforeTheDeadlineIsAccepted) {
    RemoteEditor f;
    f.rt.callerSends("ok\r", 299.5);
    EXPECT_EQ(f.readLine(255), "ok");
}

TEST(LineEditor, LocalWaitNeverTimesOut) {
    CallFixture f;
    f.local(false);
    f.start();
    f.rt.typeLocal("late\r", 3 * 3600);
    f.editor.maxInputLength = 255;
    f.editor.readLine();
    EXPECT_EQ(f.editor.inputLine, "late");
    EXPECT_EQ(f.rt.screenRow(1), "late");
    EXPECT_EQ(f.sent(), "");
}

// The seconds of the day go on past 86399, so a wait begun just before
// midnight still ends five minutes later.
TEST(LineEditor, WaitBegunBeforeMidnightTimesOut) {
    CallFixture f;
    f.rt.scriptedClock().setStart(6, 15, 1992, 23, 57, 30);
    f.remote(false);
    f.start();
    EXPECT_EQ(CallFixture::ends([&] { f.editor.readLine(); }), ExitStatus::kInactivity);
    EXPECT_GT(f.rt.clock().secondsOfDay(), 86250 + 300);
    EXPECT_LE(f.rt.clock().secondsOfDay(), 86250 + 302);
    EXPECT_EQ(f.rt.clock().timeText(), "00:02:31");
}

// The length of every wait the door asked for, in order.
std::vector<double> waitLengths(const ScriptedRuntime& rt) {
    std::vector<double> lengths;
    for (const ScriptedRuntime::WaitAsked& wait : rt.waitsAsked) lengths.push_back(wait.seconds);
    return lengths;
}

// An idle prompt sleeps in waitForInput until the next thing is due: with
// the limit started at 10:00:00 the status bar's minutes change at
// 10:00:01 and every minute after, and a remote prompt gives up at its
// deadline. A hang-up wakes the wait, and the carrier test after it ends the
// call at once.
TEST(LineEditor, IdlePromptSleepsUntilTheNextThingDue) {
    RemoteEditor f;
    f.rt.callerSends("a\r", 150);
    EXPECT_EQ(f.readLine(255), "a");
    // 10:00:00, 10:00:01, 10:01:01, 10:02:01 (the key comes at 10:02:30).
    EXPECT_EQ(waitLengths(f.rt), (std::vector<double>{1, 60, 60, 60}));

    f.rt.waitsAsked.clear();
    f.rt.at(200, [&] { f.rt.setCarrier(false); });
    EXPECT_EQ(CallFixture::ends([&] { f.readLine(255); }), ExitStatus::kCarrierLost);
    EXPECT_EQ(f.rt.scriptedClock().elapsed, 200);
    EXPECT_EQ(waitLengths(f.rt), (std::vector<double>{31, 60}));

    // A local prompt has no deadline: only the bar's minutes wake it.
    CallFixture local;
    local.local(false);
    local.start();
    local.rt.typeLocal("b\r", 600);
    local.editor.maxInputLength = 1;
    local.editor.readLine();
    EXPECT_EQ(local.editor.inputLine, "b");
    std::vector<double> minutes(10, 60);
    minutes.front() = 1;
    minutes.push_back(60);  // cut short by the key at 10:10:00
    EXPECT_EQ(waitLengths(local.rt), minutes);
}

// The sysop's echo keeps the prompt's colour after the status bar's clock
// has changed while the prompt waited.
TEST(LineEditor, ClockChangedWhileWaitingLeavesTheEchoColour) {
    RemoteEditor f;
    f.term.printWhite();
    f.rt.callerSends("7\r", 90);
    EXPECT_EQ(f.readLine(255), "7");
    EXPECT_EQ(f.rt.console().rowText(24).substr(75, 4), " 27 ");  // 10:01:30, 1650 s left
    EXPECT_EQ(f.rt.console().cell(1, 1).ch, '7');
    EXPECT_EQ(f.rt.console().cell(1, 1).fg, 15);
}

TEST(KeyTraps, BusyPauseStepsArePauseStepsAndPollPoints) {
    CallFixture f;
    f.local(false);
    int handled = 0;
    KeyTraps& traps = f.parts.keyTraps;
    traps.arm(KeyTraps::kF10);
    traps.bind(KeyTraps::kF10, [&] { ++handled; });
    f.rt.pressF(10, 0.05);
    traps.busyPause(200);
    EXPECT_EQ(f.rt.pauseSteps, 200);
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace rattlebone::testing
