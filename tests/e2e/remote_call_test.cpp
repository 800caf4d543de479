// Remote calls with the built binary: the BBS's configuration and DOOR.SYS
// in the door's directory, the caller on a second pty (COM1) or on the
// door's own standard input and output, the sysop watching on the console.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kCaller[] = "JANE CALLER";
constexpr char kQuestion[] = "Do you want ANSI? (y/n):";

// The caller's terminal: what the door sends is code page 437.
PtyTerminal::Encoding cp437() {
    return PtyTerminal::Encoding::kCp437;
}

// Starts a DOOR.SYS call with `caller` as COM1.
void startCall(DoorProcess& door, PtyTerminal& caller, const std::string& graphics) {
    writeRemoteCallFiles(door, kCaller, graphics);
    door.attach(caller);
    door.start({"--console", "--port", "COM1=" + caller.slavePath(), "door.cfg"});
    ASSERT_TRUE(waitOn(door, caller, [](const PtyTerminal& t) { return t.contains(kQuestion); }))
        << caller.dump();
}

// From the ANSI question to the first bet prompt of an ANSI call, answered
// on the caller's terminal.
void answerToFirstBet(DoorProcess& door, PtyTerminal& caller) {
    ASSERT_TRUE(typeAndSettle(door, caller, caller, "y\r", [](const PtyTerminal& t) {
        return t.contains(kPressEnter) && t.findRow("Version 1.5") == 5;
    })) << caller.dump();
    // The title stands on the rows it has on the sysop's screen.
    expectTitle(caller, 1);
    ASSERT_TRUE(typeAndSettle(door, caller, caller, "\r", [](const PtyTerminal& t) {
        return atBetPrompt(t, 25);
    })) << caller.dump();
}

TEST(RemoteDoorCall, AnsiCallerPlaysASetWhileTheSysopWatches) {
    PtyTerminal sysop;
    PtyTerminal caller(25, 80, cp437());
    DoorProcess door(sysop);
    ASSERT_NO_FATAL_FAILURE(startCall(door, caller, "GR"));
    ASSERT_NO_FATAL_FAILURE(answerToFirstBet(door, caller));

    // The board on the caller's terminal, its box drawing sent as code page
    // 437 bytes, and the same board on the sysop's screen.
    expectFreshBoard(caller);
    EXPECT_NE(caller.received().find("\xDA\xC4\xC4\xC4\xC4\xC4\xB6"), std::string::npos);
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
        << sysop.dump();
    expectFreshBoard(sysop);
    EXPECT_EQ(sysop.text(24, 2, 11), kCaller) << sysop.dump();
    EXPECT_EQ(sysop.text(24, 60, 7), "(38400)");
    EXPECT_EQ(accountShown(caller), 250);

    SetSeen set;
    ASSERT_NO_FATAL_FAILURE(playAnsiSet(door, caller, 25, 10, set));
    const double account = accountShown(caller);
    EXPECT_EQ(account, set.result == SetSeen::Result::kWon ? 250 + 10 * set.odds : 240);
    EXPECT_NE(set.result, SetSeen::Result::kUnseen);

    caller.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    expectClosingLinesAt(caller, 1);
    expectClosingLinesAt(sysop, 1);
    const std::vector<LedgerEntry> entries = ledgerEntries(door.directory().read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, ledgerName(kCaller));
    EXPECT_EQ(entries[0].plays, 1);
    EXPECT_EQ(entries[0].account, account);
}

TEST(RemoteDoorCall, Utf8CallerSeesTheBoardInUnicode) {
    PtyTerminal sysop;
    PtyTerminal caller(25, 80, PtyTerminal::Encoding::kUtf8Caller);
    DoorProcess door(sysop);
    writeRemoteCallFiles(door, kCaller, "GR");
    door.attach(caller);
    door.start({"--console", "--utf8", "--port", "COM1=" + caller.slavePath(), "door.cfg"});
    ASSERT_TRUE(waitOn(door, caller, [](const PtyTerminal& t) { return t.contains(kQuestion); }))
        << caller.dump();
    ASSERT_NO_FATAL_FAILURE(answerToFirstBet(door, caller));
    // The board read through a UTF-8 terminal: the frame and labels at their
    // cells, sent as UTF-8 and never as code page 437 bytes.
    expectFreshBoard(caller);
    EXPECT_EQ(caller.text(1, 1, 8), " ┌─────╢");
    EXPECT_NE(caller.received().find("\xE2\x94\x8C\xE2\x94\x80"), std::string::npos);
    EXPECT_EQ(caller.received().find("\xDA\xC4"), std::string::npos);
    caller.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    expectClosingLinesAt(caller, 1);
}

// The lines the caller has been sent, split at CR LF.
std::vector<std::string> linesSent(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    lines.push_back(bytes.substr(start));
    return lines;
}

int pipsIn(const std::string& line) {
    int count = 0;
    for (char c : line) count += c == '*';
    return count;
}

TEST(RemoteDoorCall, PlainCallerGetsNoEscapeSequences) {
    PtyTerminal sysop;
    PtyTerminal caller(25, 80, cp437());
    DoorProcess door(sysop);
    ASSERT_NO_FATAL_FAILURE(startCall(door, caller, "NG"));

    auto endsWith = [](const PtyTerminal& t, const std::string& tail) {
        return t.received().ends_with(tail);
    };
    const std::string betPrompt = std::string(kBetPrompt) + " ";
    ASSERT_TRUE(typeAndSettle(door, caller, caller, "n\r", [&](const PtyTerminal& t) {
        return endsWith(t, " to continue <--\r\n");
    })) << caller.dump();
    ASSERT_TRUE(typeAndSettle(door, caller, caller, "\r", [&](const PtyTerminal& t) {
        return endsWith(t, betPrompt);
    })) << caller.dump();
    const std::string table =
        "Account:  250\r\nRolls:    25\r\nMax Bet: 10,000\r\n\r\n\r\n" + betPrompt;
    EXPECT_TRUE(caller.received().ends_with(table)) << caller.dump();
    const std::size_t setStart = caller.received().size();

    // One set: the bet, then ENTER at every pause until the next table.
    std::string keys = "10\r";
    for (int pause = 0;; ++pause) {
        ASSERT_LT(pause, 200) << caller.dump();
        ASSERT_TRUE(typeAndSettle(door, caller, caller, keys, [&](const PtyTerminal& t) {
            return endsWith(t, " to continue <--\r\n") || endsWith(t, betPrompt);
        })) << caller.dump();
        if (endsWith(caller, betPrompt)) break;
        keys = "\r";
    }
    const std::string set = caller.received().substr(setStart);
    EXPECT_NE(set.find("Rolls:    24\r\n"), std::string::npos) << set;

    // Every roll is eleven lines: two five-line dice and the total, the
    // total being the pips shown.
    const std::vector<std::string> lines = linesSent(set);
    int rolls = 0;
    for (std::size_t i = 10; i < lines.size(); ++i) {
        if (!lines[i].starts_with("Total: ")) continue;
        ++rolls;
        for (std::size_t die : {i - 10, i - 5}) {
            EXPECT_EQ(lines[die], "+-----------+");
            EXPECT_EQ(lines[die + 4], "+-----------+");
        }
        const int first = pipsIn(lines[i - 9]) + pipsIn(lines[i - 8]) + pipsIn(lines[i - 7]);
        const int second = pipsIn(lines[i - 4]) + pipsIn(lines[i - 3]) + pipsIn(lines[i - 2]);
        EXPECT_EQ(lines[i], "Total:  " + std::to_string(first + second)) << set;
    }
    EXPECT_GE(rolls, 1) << set;
    EXPECT_NE(set.find("Odds:  "), std::string::npos) << set;

    caller.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    EXPECT_TRUE(caller.received().ends_with("Closing Rattlebone\r\nNow Returning to BBS\r\n"))
        << caller.dump();
    EXPECT_EQ(caller.received().find('\x1b'), std::string::npos);
    // The sysop saw the same plain game.
    EXPECT_EQ(sysop.findRow("Closing Rattlebone") + 1, sysop.findRow("Now Returning to BBS"));
    EXPECT_EQ(ledgerEntries(door.directory().read("crapuser.dat")).size(), 1u);
}

// The caller's terminal sends cursor keys as escape sequences and
// Backspace as DEL: at the bet prompt the arrows leave the field as it was
// and DEL corrects a typo, so "15" Backspace Enter bets 1.
TEST(RemoteDoorCall, CallersArrowKeysAndBackspaceAtTheBetPrompt) {
    PtyTerminal sysop;
    PtyTerminal caller(25, 80, cp437());
    DoorProcess door(sysop);
    ASSERT_NO_FATAL_FAILURE(startCall(door, caller, "GR"));
    ASSERT_NO_FATAL_FAILURE(answerToFirstBet(door, caller));
    const std::size_t before = caller.received().size();

    ASSERT_TRUE(typeAndSettle(door, caller, caller, "\x1b[A15\x1b[D\x7f", [](const PtyTerminal& t) {
        return t.text(9, 55, 4) == "1   " && t.cursorColumn() == 56;
    })) << caller.dump();
    EXPECT_EQ(caller.received().substr(before), "15\b \b");
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
        return t.text(9, 55, 4) == "1   " && t.cursorColumn() == 56;
    })) << sysop.dump();

    // ENTER bets 1: the set is played and the account moves by the odds
    // or by 1.
    std::string keys = "\r";
    for (int pause = 0; !atBetPrompt(caller, 24); ++pause) {
        ASSERT_LT(pause, 200) << caller.dump();
        ASSERT_TRUE(typeAndSettle(door, caller, caller, keys, [](const PtyTerminal& t) {
            return atBetPrompt(t, 24) || t.findRow(kPressEnter) > 0;
        })) << caller.dump();
    }
    const double account = accountShown(caller);
    EXPECT_TRUE(account == 249 || (account >= 251 && account <= 270)) << account;
    caller.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    const std::vector<LedgerEntry> entries = ledgerEntries(door.directory().read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].account, account);
}

TEST(RemoteDoorCall, HangUpAtTheBetPromptEndsTheCall) {
    PtyTerminal sysop;
    PtyTerminal caller(25, 80, cp437());
    DoorProcess door(sysop);
    // The caller has played once today already.
    const std::string ledger = ledgerBytes({ledgerName(kCaller), todaysDate(), 1, 123.5});
    door.directory().write("crapuser.dat", ledger);
    ASSERT_NO_FATAL_FAILURE(startCall(door, caller, "GR"));
    ASSERT_NO_FATAL_FAILURE(answerToFirstBet(door, caller));
    EXPECT_EQ(accountShown(caller), 123.5);

    caller.hangUp();
    EXPECT_EQ(door.waitExit(1s), ProcessEnd::exited(3));

    const std::string notice = std::string("Carrier Dropped - Returning to ") + kBbsName;
    for (int row = 1; row <= 25; ++row) {
        // Centred: (51 - 10) / 2 gives column 20.
        EXPECT_EQ(sysop.rowText(row), row == 5 ? std::string(19, ' ') + notice : "")
            << "row " << row << "\n"
            << sysop.dump();
    }
    EXPECT_EQ(colourAt(sysop, 5, 20), 12);
    EXPECT_EQ(door.directory().read("crapuser.dat"), ledger);
    EXPECT_FALSE(door.directory().exists("door.ERR"));
}

TEST(RemoteDoorCall, CallerOnStandardInputAndOutput) {
    // The BBS hands the door its caller as its own standard input and
    // output; there is no sysop terminal.
    PtyTerminal caller(25, 80, cp437());
    DoorProcess door(caller);
    writeRemoteCallFiles(door, kCaller, "GR");
    door.start({"--port", "COM1=-", "door.cfg"});
    ASSERT_TRUE(door.waitForConsole(kQuestion)) << caller.dump();
    ASSERT_NO_FATAL_FAILURE(answerToFirstBet(door, caller));
    expectFreshBoard(caller);

    caller.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    expectClosingLinesAt(caller, 1);
    // Nothing of the local screen reached the caller's line.
    EXPECT_EQ(caller.received().find("[ALT-D]"), std::string::npos);
    EXPECT_EQ(caller.received().find("\x1b[?1049h"), std::string::npos);
    const std::vector<LedgerEntry> entries = ledgerEntries(door.directory().read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, ledgerName(kCaller));
    EXPECT_EQ(entries[0].account, 250);
}

// A board that runs native doors on the caller's own pty writes DOOR32.SYS
// comm type 0 and handle -1 for every call, remote callers included, and
// passes a TERM of its own. That call is the caller's on standard input
// and output: no sysop's screen, and no hot key reaches the shell or ends
// the call, whatever the caller types.
TEST(RemoteDoorCall, Door32LocalMarksOnAPtyAreTheCallersWithNoHotKeys) {
    PtyTerminal caller(25, 80, cp437());
    DoorProcess door(caller);
    door.setEnvironment("TERM=pc3");
    door.setEnvironment("SHELL=/bin/sh");
    door.directory().write("door.cfg",
                           "TEST BBS\r\nSYSOP\r\n\r\nDOOR32.SYS\r\nDOOR32\r\nRATLBONE.BBS\r\n"
                           "RATLBONE.SCR\r\n3\r\nNO\r\n");
    door.directory().write("DOOR32.SYS",
                           "0\r\n-1\r\n38400\r\nTEST BBS 1.0\r\n1\r\nJane Caller\r\nJANE CALLER\r\n"
                           "50\r\n45\r\n1\r\n1\r\n");
    door.start({"door.cfg"});
    ASSERT_TRUE(door.waitForConsole(kQuestion)) << caller.dump();
    // Alt+D as ESC d and as the meta byte, F10 and F7 as an xterm sends
    // them: answers to the question, which is asked again.
    caller.send(
        "\x1b"
        "d\xe4\x1b[21~\x1b[18~\r");
    ASSERT_TRUE(waitOn(door, caller, [](const PtyTerminal& t) {
        const std::string& sent = t.received();
        const std::size_t first = sent.find(kQuestion);
        return first != std::string::npos && sent.find(kQuestion, first + 1) != std::string::npos;
    })) << caller.dump();
    ASSERT_NO_FATAL_FAILURE(answerToFirstBet(door, caller));
    expectFreshBoard(caller);
    caller.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    expectClosingLinesAt(caller, 1);
    for (const char* sysopText :
         {"[ALT-D]", "Type EXIT", "Kicking back", "Sysop, press", "A CRITICAL", "\x1b[?1049h"})
        EXPECT_EQ(caller.received().find(sysopText), std::string::npos) << sysopText;
    const std::vector<LedgerEntry> entries = ledgerEntries(door.directory().read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, ledgerName(kCaller));
}

}  // namespace
}  // namespace rattlebone::testing
