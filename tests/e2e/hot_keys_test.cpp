// The sysop's hot keys during a remote call with the built binary, typed
// on the sysop's terminal as a real terminal sends them (TERM is
// xterm-256color): F10 sends the caller back, F7 opens the chat, Alt+D
// runs a shell.

#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <string>
#include <thread>

#include "e2e/call_helpers.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kCaller[] = "JANE CALLER";
constexpr char kF7[] = "\x1b[18~";
constexpr char kF10[] = "\x1b[21~";
constexpr char kAltD[] =
    "\x1b"
    "d";

// A remote ANSI call, with a caller who has played once today, brought to
// the first bet prompt.
class SysopHotKeys : public ::testing::Test {
  protected:
    SysopHotKeys() : caller_(25, 80, PtyTerminal::Encoding::kCp437), door_(sysop_) {}

    void startAndReachTheBet() {
        door_.directory().write("crapuser.dat", ledger_);
        writeRemoteCallFiles(door_, kCaller, "GR");
        door_.attach(caller_);
        door_.start({"--console", "--port", "COM1=" + caller_.slavePath(), "door.cfg"});
        ASSERT_TRUE(waitOn(door_, caller_, [](const PtyTerminal& t) {
            return t.contains("Do you want ANSI? (y/n):");
        })) << caller_.dump();
        ASSERT_TRUE(typeAndSettle(door_, caller_, caller_, "y\r", [](const PtyTerminal& t) {
            return t.contains(kPressEnter) && t.contains("Version 1.5");
        })) << caller_.dump();
        ASSERT_TRUE(typeAndSettle(door_, caller_, caller_, "\r", [](const PtyTerminal& t) {
            return atBetPrompt(t, 25);
        })) << caller_.dump();
        ASSERT_TRUE(door_.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
            << sysop_.dump();
    }

    // Waits until `done` holds for both screens.
    bool waitForBoth(const std::function<bool(const PtyTerminal&)>& done) {
        return waitOn(door_, caller_,
                      [&](const PtyTerminal& t) { return done(t) && done(sysop_); });
    }

    const std::string ledger_ = ledgerBytes({ledgerName(kCaller), todaysDate(), 1, 250});
    PtyTerminal sysop_;
    PtyTerminal caller_;
    DoorProcess door_;
};

TEST_F(SysopHotKeys, F10SendsTheCallerBack) {
    ASSERT_NO_FATAL_FAILURE(startAndReachTheBet());
    sysop_.send(kF10);
    EXPECT_EQ(door_.waitExit(), ProcessEnd::exited(0));

    // Both screens cleared, each cursor at the top: the sysop's notice at
    // row 1 (for the sysop alone), then on both sides two empty lines and
    // the texts.
    EXPECT_EQ(sysop_.rowText(1), "Kicking back JANE CALLER...") << sysop_.dump();
    EXPECT_EQ(colourAt(sysop_, 1, 1), 10);
    for (PtyTerminal* screen : {&sysop_, &caller_}) {
        const int top = screen == &sysop_ ? 2 : 1;
        for (int row = top; row <= top + 1; ++row)
            EXPECT_EQ(screen->rowText(row), "") << screen->dump();
        EXPECT_EQ(screen->rowText(top + 2), "A CRITICAL error has occured!!!!!") << screen->dump();
        EXPECT_EQ(colourAt(*screen, top + 2, 1), 12);
        EXPECT_EQ(screen->rowText(top + 3), "Returning you to RATTLE BBS");
        EXPECT_EQ(colourAt(*screen, top + 3, 1), 11);
        EXPECT_EQ(colourAt(*screen, top + 3, 18), 14);
        expectClosingLinesAt(*screen, top + 4);
    }
    EXPECT_EQ(caller_.rowText(1), "");
    EXPECT_FALSE(caller_.contains("Kicking back"));
    EXPECT_EQ(door_.directory().read("crapuser.dat"), ledger_);
    EXPECT_FALSE(door_.directory().exists("door.ERR"));
}

TEST_F(SysopHotKeys, F7ChatsBothWaysUntilTheCallersEscape) {
    ASSERT_NO_FATAL_FAILURE(startAndReachTheBet());
    sysop_.send(kF7);
    const std::string hello = "Hello " + ledgerName(kCaller);
    ASSERT_TRUE(waitForBoth([&](const PtyTerminal& t) { return t.contains(trimmed(hello)); }))
        << caller_.dump() << sysop_.dump();
    EXPECT_EQ(sysop_.findRow("Sysop, press ESC to exit."), sysop_.findRow("Hello") - 1)
        << sysop_.dump();
    EXPECT_FALSE(caller_.contains("Sysop, press"));
    const int first = sysop_.findRow("Hello") + 2;
    EXPECT_EQ(caller_.findRow("Hello") + 2, caller_.cursorRow());
    EXPECT_EQ(sysop_.cursorRow(), first);

    // The caller's keys, echoed on both screens.
    auto rowsAre = [](int row, std::initializer_list<const char*> texts) {
        return [row, texts](const PtyTerminal& t) {
            int r = row;
            for (const char* text : texts)
                if (t.rowText(r++) != text) return false;
            return true;
        };
    };
    const int callerFirst = caller_.cursorRow();
    ASSERT_TRUE(typeAndSettle(door_, caller_, sysop_, "hi\r", rowsAre(first, {"hi"})))
        << sysop_.dump();
    EXPECT_TRUE(rowsAre(callerFirst, {"hi"})(caller_)) << caller_.dump();
    // The sysop's keys, sent to the caller; a carriage return reaches the
    // caller as CR LF.
    ASSERT_TRUE(
        typeAndSettle(door_, sysop_, caller_, "yo\rok", rowsAre(callerFirst, {"hi", "yo", "ok"})))
        << caller_.dump();
    EXPECT_TRUE(rowsAre(first, {"hi", "yo", "ok"})(sysop_)) << sysop_.dump();
    EXPECT_NE(caller_.received().find("hi\r\nyo\r\nok"), std::string::npos);

    // ESC from the caller ends the chat; the call goes on at the prompt.
    ASSERT_TRUE(typeAndSettle(door_, caller_, caller_, "\x1b", [](const PtyTerminal& t) {
        return t.contains("I'll type at you again...");
    })) << caller_.dump();
    ASSERT_TRUE(door_.waitForConsole("I'll type at you again...")) << sysop_.dump();
    EXPECT_EQ(colourAt(caller_, caller_.findRow("I'll type"), 1), 10);
    caller_.send("q\r");
    EXPECT_EQ(door_.waitExit(), ProcessEnd::exited(0));
    expectClosingLinesAt(caller_, 1);
    const std::vector<LedgerEntry> entries = ledgerEntries(door_.directory().read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].plays, 2);
}

TEST_F(SysopHotKeys, AltDRunsAShellAndComesBack) {
    door_.setEnvironment("SHELL=/bin/sh");
    door_.setEnvironment("PS1=$ ");
    door_.setEnvironment("ENV=");
    ASSERT_NO_FATAL_FAILURE(startAndReachTheBet());
    sysop_.send(kAltD);
    ASSERT_TRUE(waitForBoth([](const PtyTerminal& t) {
        return t.contains("Sysop has dropped to DOS.  Please wait a sec...");
    })) << caller_.dump();

    // The shell has the sysop's terminal in its normal modes, its prompt
    // below the banner, which stays on the door's screen while it runs.
    ASSERT_TRUE(door_.waitForConsole([](const PtyTerminal& t) {
        const termios modes = t.slaveModes();
        return (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO) && t.rowText(2) == "$";
    })) << sysop_.dump();
    EXPECT_EQ(sysop_.text(1, 22, 35), " Type EXIT to return to Rattlebone ") << sysop_.dump();
    for (auto [column, fg] : {std::pair{23, 14}, {28, 15}, {34, 14}}) {
        EXPECT_EQ(colourAt(sysop_, 1, column), fg) << "column " << column;
        EXPECT_EQ(sysop_.cell(1, column).bg, 1) << "column " << column;
    }
    EXPECT_TRUE(sysop_.alternateScreen());
    EXPECT_FALSE(caller_.contains("Type EXIT"));

    sysop_.send("echo hi; exit\r");
    ASSERT_TRUE(waitForBoth([](const PtyTerminal& t) {
        return t.contains("Sysop has returned from DOS, You may now continue...");
    })) << caller_.dump()
        << sysop_.dump();
    EXPECT_NE(sysop_.received().find("hi\r\n"), std::string::npos);
    EXPECT_EQ(colourAt(caller_, caller_.findRow("Sysop has returned"), 1), 14);
    // The door's screen is back, the bar redrawn (the rows come in order,
    // the bar's after the message's).
    ASSERT_TRUE(door_.waitForConsole([](const PtyTerminal& t) {
        return t.text(24, 2, 11) == kCaller && t.text(25, 2, 19) == "[ALT-D]=Drop to DOS";
    })) << sysop_.dump();
    for (int column : {1, 40, 80}) EXPECT_EQ(sysop_.cell(25, column).bg, 1);
    EXPECT_FALSE(sysop_.contains("Type EXIT"));
    EXPECT_FALSE(sysop_.slaveModes().c_lflag & ICANON);

    caller_.send("q\r");
    EXPECT_EQ(door_.waitExit(), ProcessEnd::exited(0));
    EXPECT_EQ(ledgerEntries(door_.directory().read("crapuser.dat")).at(0).plays, 2);
}

// Jobs the sysop leaves behind on leaving the shell: one running in the
// background goes on (and is not left a zombie when it ends), a stopped
// one is hung up as when any shell goes.
TEST_F(SysopHotKeys, AltDExitKeepsRunningJobsAndEndsStoppedOnes) {
    door_.setEnvironment("SHELL=/bin/sh");
    door_.setEnvironment("PS1=$ ");
    door_.setEnvironment("ENV=");
    ASSERT_NO_FATAL_FAILURE(startAndReachTheBet());
    sysop_.send(kAltD);
    ASSERT_TRUE(door_.waitForConsole([](const PtyTerminal& t) { return t.rowText(2) == "$"; }))
        << sysop_.dump();
    // A shell that has seen the job stop by the time it runs `exit` says
    // "You have stopped jobs." and stays: the second `exit` leaves then.
    sysop_.send("sleep 61 & sleep 0.3 & sleep 62 & kill -STOP $!; exit; exit\r");
    ASSERT_TRUE(waitForBoth([](const PtyTerminal& t) {
        return t.contains("Sysop has returned from DOS, You may now continue...");
    })) << sysop_.dump();

    // In the end the door and the running job are all that is left.
    const int door = door_.pid();
    auto settled = [door](const std::vector<SessionProcess>& members) {
        bool running = false;
        for (const SessionProcess& member : members) {
            if (member.command == "sleep 61" && member.state != 'Z' && member.state != 'T')
                running = true;
            else if (member.pid != door)
                return false;
        }
        return running;
    };
    std::vector<SessionProcess> members = sessionProcesses(door_.pid());
    for (int i = 0; i < 150 && !settled(members); ++i) {
        std::this_thread::sleep_for(20ms);
        door_.pump();
        members = sessionProcesses(door_.pid());
    }
    std::string seen;
    for (const SessionProcess& member : members) {
        seen += std::to_string(member.pid) + " " + member.state + " " + member.command + "\n";
        if (member.command == "sleep 61") ::kill(member.pid, SIGKILL);
    }
    EXPECT_TRUE(settled(members)) << seen;

    caller_.send("q\r");
    EXPECT_EQ(door_.waitExit(), ProcessEnd::exited(0));
}

}  // namespace
}  // namespace rattlebone::testing
