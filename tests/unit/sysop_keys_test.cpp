#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "door/door_call.h"
#include "support/scripted_runtime.h"
#include "terminal/caller_keys.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

const std::string kQuestion = "Do you want ANSI? (y/n): ";
const std::string kEsc = "\x1b";

// A remote DOOR.SYS caller, JANE CALLER (line 10) on COM1, in ANSI ("GR") or plain
// ("NG") mode, with the given minutes left.
void writeRemoteCall(const ScriptedRuntime& rt, const std::string& graphics,
                     const std::string& minutes = "45") {
    writeFile(rt, "door.cfg",
              joinLines({"Test BBS", "", "", "DOOR.SYS", "DOOR.SYS", "", "", "3", "NO"}, "\r\n"));
    writeFile(rt, "DOOR.SYS",
              joinLines(withLines(doorSys52(), {{19, minutes}, {20, graphics}}), "\r\n"));
}

// What the caller received after the first time `marker` was sent.
std::string sentAfter(ScriptedRuntime& rt, const std::string& marker) {
    auto at = rt.line().sent.find(marker);
    if (at == std::string::npos) return "<marker not sent>";
    return rt.line().sent.substr(at + marker.size());
}

// Ends whatever the call is doing a little later with F10, so each test
// ends the same way however far the call has got.
void sendBackSoon(ScriptedRuntime& rt) {
    rt.pressF(10, rt.scriptedClock().elapsed + 0.5);
}

int rowOf(const ScriptedRuntime& rt, const std::string& text) {
    for (int r = 1; r <= ConsoleModel::kRows; ++r)
        if (rt.screenRow(r).find(text) != std::string::npos) return r;
    return 0;
}

// What the caller was sent in a chat, between the greeting and the closing
// line.
std::string chatSent(ScriptedRuntime& rt) {
    const std::string after = sentAfter(rt, "Hello JANE CALLER\r\n\r\n");
    return after.substr(0, after.find("I'll type at you again..."));
}

// The sysop's screen row under the chat's greeting, as the chat ends.
void keepChatRow(ScriptedRuntime& rt, std::string& row) {
    rt.whenScreenShows("I'll type at you again...", [&rt, &row] {
        int hello = rowOf(rt, "Hello JANE CALLER");
        row = hello > 0 ? rt.screenRow(hello + 2) : "<no greeting>";
    });
}

TEST(ReturnToBbs, SendsTheCallerBackInBothModes) {
    struct Case {
        const char* graphics;
        std::string expected;  // what the caller receives after the question
    };
    const std::string crlf = "\r\n";
    const std::vector<Case> cases = {
        {"NG", std::string(79, ' ') + crlf + crlf + crlf + "A CRITICAL error has occured!!!!!" +
                   crlf + "Returning you to Test BBS" + crlf + "Closing Rattlebone" + crlf +
                   "Now Returning to BBS" + crlf},
        {"GR", kEsc + "[2J" + kEsc + "[H" + kEsc + "[33;40m" + std::string(79, ' ') + crlf + kEsc +
                   "[H" + crlf + crlf + kEsc + "[31;40mA CRITICAL error has occured!!!!!" + crlf +
                   kEsc + "[36;40mReturning you to " + kEsc + "[33;40mTest BBS" + crlf + kEsc +
                   "[36;40mClosing " + kEsc + "[33;40mRattlebone" + crlf + kEsc +
                   "[32;40mNow Returning to BBS" + crlf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graphics);
        ScriptedRuntime rt("door.cfg");
        writeRemoteCall(rt, c.graphics);
        rt.whenSent(kQuestion, [&] { rt.pressF(10); });
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        // F10 is taken at the poll point right after the question, before
        // the echo colour is chosen.
        EXPECT_EQ(sentAfter(rt, kQuestion), c.expected);

        int kicking = rowOf(rt, "Kicking back JANE CALLER...");
        ASSERT_GT(kicking, 0);
        EXPECT_EQ(rt.console().cell(kicking, 1).fg, 10);
        int critical = rowOf(rt, "A CRITICAL error has occured!!!!!");
        ASSERT_EQ(critical, kicking + 3);
        EXPECT_EQ(rt.console().cell(critical, 1).fg, 12);
        EXPECT_EQ(rt.screenRow(critical + 1), "Returning you to Test BBS");
        EXPECT_EQ(rt.screenRow(critical + 2), "Closing Rattlebone");
        EXPECT_FALSE(std::filesystem::exists(rt.path("crapuser.dat")) &&
                     std::filesystem::file_size(rt.path("crapuser.dat")) > 0);
        EXPECT_FALSE(std::filesystem::exists(rt.path("door.ERR")));
    }
}

// The banner gives the word that leaves the sysop's shell: EXIT, or exit
// for a shell that the door cannot teach EXIT.
TEST(DropToDos, ShowsTheBannerRunsTheShellAndComesBack) {
    for (auto [graphics, word] : {std::pair{"NG", "EXIT"}, std::pair{"GR", "exit"}}) {
        SCOPED_TRACE(graphics);
        ScriptedRuntime rt("door.cfg");
        rt.shellExit = word;
        writeRemoteCall(rt, graphics);
        rt.whenSent(kQuestion, [&] { rt.pressAltD(); });
        std::string banner;
        Cell type, exitWord;
        std::string callerAtShell;
        rt.onShell = [&] {
            banner = rt.screenRow(1);
            type = rt.console().cell(1, 22);
            exitWord = rt.console().cell(1, 28);
            callerAtShell = sentAfter(rt, kQuestion);
            rt.scriptedClock().elapsed += 120;  // two minutes in the shell
        };
        rt.whenSent("You may now continue...", [&] {
            rt.callerSends("n\r", rt.scriptedClock().elapsed + 0.1);
            sendBackSoon(rt);
        });
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_EQ(rt.shellRuns, 1);

        EXPECT_EQ(banner, std::string(21, ' ') + " Type " + word + " to return to Rattlebone");
        EXPECT_EQ(type.fg, 14);
        EXPECT_EQ(type.bg, 1);
        EXPECT_EQ(exitWord.ch, word[0]);
        EXPECT_EQ(exitWord.fg, 15);
        EXPECT_EQ(exitWord.bg, 1);

        // The caller sees two empty lines and the notice; nothing of the
        // banner.
        std::string yellow = std::string(graphics) == "GR" ? kEsc + "[33;40m" : "";
        EXPECT_EQ(callerAtShell,
                  "\r\n\r\n" + yellow + "Sysop has dropped to DOS.  Please wait a sec...\r\n");
        EXPECT_NE(sentAfter(rt, "Please wait a sec...\r\n")
                      .find("\r\n" + yellow +
                            "Sysop has returned from DOS, You may now continue...\r\n \r\n"),
                  std::string::npos);
        // The status bar is drawn again, and the caller's clock ran on.
        EXPECT_EQ(rt.screenRow(25).substr(0, 20), " [ALT-D]=Drop to DOS");
    }
}

// After the shell the sysop's screen is the one the shell covered, as the
// caller's screen still is: the question stays at the top, and the door's
// lines follow on the rows the caller has them on.
TEST(DropToDos, PutsTheLocalScreenBackAsTheCallerHasIt) {
    ScriptedRuntime rt("LOCAL");
    rt.whenScreenShows(kQuestion, [&] { rt.pressAltD(); });
    std::vector<std::string> rows;
    rt.whenScreenShows("You may now continue...", [&] {
        for (int r = 1; r <= 6; ++r) rows.push_back(rt.screenRow(r));
        rt.typeLocal("y\r", rt.scriptedClock().elapsed + 0.1);
        sendBackSoon(rt);
    });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    const std::vector<std::string> expected = {
        "Do you want ANSI? (y/n):",
        "",
        "Sysop has dropped to DOS.  Please wait a sec...",
        "",
        "",
        "Sysop has returned from DOS, You may now continue...",
    };
    EXPECT_EQ(rows, expected);
}

TEST(DropToDos, TakesAltDWithShiftOrCapsLockButNotWithNumLock) {
    struct Case {
        std::uint8_t shiftState;
        int shells;
    };
    const std::vector<Case> cases = {{8, 1}, {11, 1}, {72, 1}, {8 | 0x20, 0}, {8 | 0x04, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shiftState));
        ScriptedRuntime rt("LOCAL");
        rt.whenScreenShows(kQuestion, [&] {
            rt.pressAltD(c.shiftState);
            rt.typeLocal("y\r", rt.scriptedClock().elapsed + 1);
            sendBackSoon(rt);
        });
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_EQ(rt.shellRuns, c.shells);
    }
}

TEST(Chat, IsIgnoredInALocalCall) {
    ScriptedRuntime rt("LOCAL");
    rt.whenScreenShows(kQuestion, [&] {
        rt.pressF(7);
        rt.typeLocal("y\r", rt.scriptedClock().elapsed + 1);
        sendBackSoon(rt);
    });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_FALSE(rt.screenContains("Sysop, press"));
    EXPECT_TRUE(rt.line().sent.empty());
}

TEST(Chat, StartedDuringTypingEchoesBothWaysAndRestoresThePrompt) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCall(rt, "NG");
    // The caller has typed "a" at the question when the sysop opens the chat.
    rt.whenSent(kQuestion, [&] { rt.callerSends("a"); });
    rt.whenSent(kQuestion + "a", [&] { rt.pressF(7, rt.scriptedClock().elapsed + 1); });
    rt.whenSent("Hello JANE CALLER", [&] {
        double now = rt.scriptedClock().elapsed;
        rt.callerSends("hi\b\r", now + 1);
        rt.typeLocal("yo", now + 2);
        rt.callerSends(kEsc, now + 3);
    });
    double closedAt = -1;
    rt.whenSent("I'll type at you again...", [&] { closedAt = rt.scriptedClock().elapsed; });
    // The caller then says nothing: the prompt gives up 240 s after the chat.
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kInactivity);

    EXPECT_EQ(sentAfter(rt, kQuestion + "a"),
              "\r\n\r\nHello JANE CALLER\r\n\r\n"
              "hi\b \b\r\nyo"
              "\r\nI'll type at you again...\r\n\r\na\r\n"
              "No input in 5 minutes! You will now be returned to the BBS.\r");
    ASSERT_GE(closedAt, 0);
    double gaveUpAfter = rt.scriptedClock().elapsed - closedAt;
    EXPECT_GE(gaveUpAfter, 240);
    EXPECT_LT(gaveUpAfter, 243);
    EXPECT_TRUE(rt.screenContains("Sysop, press ESC to exit."));
    // The caller's back-space erased the "i" on the local screen too.
    int hello = 0;
    for (int r = 1; r <= 23 && hello == 0; ++r)
        if (rt.screenRow(r) == "Hello JANE CALLER") hello = r;
    ASSERT_GT(hello, 0);
    EXPECT_EQ(rt.screenRow(hello + 2), "h");
    EXPECT_EQ(rt.screenRow(hello + 3), "yo");
}

// What the caller had typed at the prompt when the chat began is shown
// again after it but thrown away: the answer typed after the chat stands
// alone.
TEST(Chat, ThrowsAwayWhatWasTypedBeforeIt) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCall(rt, "NG");
    rt.whenSent(kQuestion, [&] { rt.callerSends("n"); });
    rt.whenSent(kQuestion + "n", [&] { rt.pressF(7, rt.scriptedClock().elapsed + 1); });
    rt.whenSent("Hello JANE CALLER", [&] { rt.callerSends(kEsc, rt.scriptedClock().elapsed + 1); });
    rt.whenSent("I'll type at you again...", [&] {
        rt.callerSends("y\r", rt.scriptedClock().elapsed + 1);
        rt.pressF(10, rt.scriptedClock().elapsed + 3);
    });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    const std::string after = sentAfter(rt, "I'll type at you again...");
    // "y" alone answers: the question is not asked again, and the title
    // comes in ANSI.
    EXPECT_NE(after.find("\r\n\r\nn"), std::string::npos) << after;
    EXPECT_EQ(after.find(kQuestion), std::string::npos);
    EXPECT_NE(after.find(kEsc + "[2J"), std::string::npos);
}

// The caller's terminal sends cursor keys as escape sequences and
// Backspace as DEL: a sequence is neither echoed nor the end of the chat, a
// DEL from either side erases, and an ESC alone ends the chat as soon as
// its short hold is over.
TEST(Chat, CallersSequencesAreDroppedDelErasesAndEscAloneEnds) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCall(rt, "NG");
    rt.whenSent(kQuestion, [&] { rt.pressF(7); });
    double escAt = -1, closedAt = -1;
    rt.whenSent("Hello JANE CALLER", [&] {
        double now = rt.scriptedClock().elapsed;
        rt.callerSends("ab\x1b[A\x1bOP", now + 1);
        rt.callerSends("\x1b[24;80R\x7f", now + 1.5);
        rt.typeLocal("xy\x7f", now + 2);
        escAt = now + 3;
        rt.callerSends(kEsc, escAt);
    });
    rt.whenSent("I'll type at you again...", [&] {
        closedAt = rt.scriptedClock().elapsed;
        rt.callerSends("n\r", closedAt + 1);
        rt.pressF(10, closedAt + 2);
    });
    std::string sysopSaw;
    keepChatRow(rt, sysopSaw);
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_EQ(chatSent(rt), "ab\b \bxy\b \b\r\n");
    EXPECT_EQ(sysopSaw, "ax");
    // The wait in the chat wakes when the ESC's hold is over.
    ASSERT_GE(closedAt, 0);
    EXPECT_GE(closedAt - escAt, CallerKeys::kHoldSeconds);
    EXPECT_LT(closedAt - escAt, CallerKeys::kHoldSeconds + 0.05);
    // The answer after the chat is read as typed: nothing of the sequences
    // was left over for it, so it answers the question, which is not asked
    // again.
    const std::string afterChat = sentAfter(rt, "I'll type at you again...");
    EXPECT_NE(afterChat.find("n\r\n"), std::string::npos);
    EXPECT_EQ(afterChat.find(kQuestion), std::string::npos);
}

TEST(Chat, Utf8CallerIsEchoedInUtf8AndShownToTheSysop) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCall(rt, "NG");
    rt.whenSent(kQuestion, [&] { rt.pressF(7); });
    rt.whenSent("Hello JANE CALLER", [&] {
        double now = rt.scriptedClock().elapsed;
        rt.callerSends("caf\xC3", now + 1);
        rt.callerSends("\xA9 \xE2\x98\xBA", now + 1.05);  // é and a smiley
        rt.callerSends(kEsc, now + 2);
    });
    rt.whenSent("I'll type at you again...", [&] { sendBackSoon(rt); });
    std::string sysopSaw;
    keepChatRow(rt, sysopSaw);
    CallOptions options;
    options.utf8 = true;
    DoorCall call(rt, options);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_EQ(chatSent(rt), "caf\xC3\xA9 ?\r\n");
    EXPECT_EQ(sysopSaw, "café ?");
}

TEST(Chat, StopsTheCallersClockForItsLength) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCall(rt, "NG", "6");  // five minutes once the minute is taken off
    // The minutes left on the sysop's status bar (columns 76-79 of row 24).
    auto minutesShown = [&rt] { return rt.console().rowText(24).substr(75, 4); };
    std::string shownAtStart, shownAtEnd;
    rt.whenSent(kQuestion, [&] { rt.pressF(7); });
    rt.whenSent("Hello JANE CALLER", [&] {
        shownAtStart = minutesShown();
        rt.callerSends(kEsc, rt.scriptedClock().elapsed + 600);  // ten minutes of chat
    });
    rt.whenSent("I'll type at you again...", [&] {
        shownAtEnd = minutesShown();
        rt.callerSends("y\r");
        sendBackSoon(rt);
    });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    // Five minutes left as the chat begins, and as many after its ten.
    EXPECT_EQ(shownAtStart, " 5  ");
    EXPECT_EQ(shownAtEnd, " 5  ");
    EXPECT_EQ(rt.line().sent.find("TIME LIMIT"), std::string::npos);
}

TEST(HotKeys, APressWhileAHandlerRunsIsDropped) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCall(rt, "NG");
    rt.whenSent(kQuestion, [&] { rt.pressF(7); });
    rt.whenSent("Hello JANE CALLER", [&] {
        double now = rt.scriptedClock().elapsed;
        rt.pressF(10, now + 1);    // F10 inside the chat: dropped
        rt.pressAltD(8, now + 2);  // and Alt+D too
        rt.callerSends(kEsc, now + 3);
    });
    DoorCall call(rt);
    // Nothing sends the caller back: the prompt's inactivity limit ends it.
    EXPECT_EQ(call.run(), ExitStatus::kInactivity);
    EXPECT_EQ(rt.line().sent.find("A CRITICAL error"), std::string::npos);
    EXPECT_EQ(rt.shellRuns, 0);
}

}  // namespace
}  // namespace rattlebone::testing
