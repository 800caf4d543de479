// The caller hanging up, and the BBS ending the door with a signal, at every
// kind of wait of a remote call of the built door: the call ends at once
// through the right path, the ledger is as it was (or, once a bet is taken,
// holds the play as far as it went), the sysop's terminal is
// given back and nothing the door started is left running.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "e2e/call_helpers.h"
#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kCarrierLine[] = "Carrier Dropped - Returning to TEST BBS";

// The processes of a session that still run.
std::vector<int> sessionMembers(int session) {
    std::vector<int> members;
    for (const SessionProcess& member : sessionProcesses(session))
        if (member.state != 'Z') members.push_back(member.pid);
    return members;
}

// The sysop's terminal as it was before the call.
void expectConsoleRestored(const RemoteDoor& call) {
    termios after = call.console.slaveModes();
    const termios& before = call.consoleModes;
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_TRUE(call.console.cursorVisible());
    EXPECT_FALSE(call.console.alternateScreen());
}

// Where the call is waiting when the fault comes.
struct WaitPoint {
    const char* name;
    std::function<bool(RemoteDoor&)> reach;
    // Past the play's first bet: the play counts (see expectPlayCounted).
    bool begun = false;
};

bool atQuestion(RemoteDoor& call) {
    return call.lineShows("Do you want ANSI? (y/n):");
}
bool atTitlePause(RemoteDoor& call) {
    if (!atQuestion(call)) return false;
    call.line.send("n\r");
    // The credits line comes before the picture, whose rows are paced.
    return call.lineShows("A door of dice and daring");
}
bool atPressEnter(RemoteDoor& call) {
    if (!atQuestion(call)) return false;
    call.line.send("n\r");
    return call.lineShows("to continue <--");
}
bool atBet(RemoteDoor& call) {
    if (!atPressEnter(call)) return false;
    call.line.send("\r");
    return call.lineShows("> to Quit:");
}
bool afterFirstBet(RemoteDoor& call) {
    if (!atBet(call)) return false;
    call.line.send("10\r");
    return call.lineShows("Odds:");
}
bool inChat(RemoteDoor& call) {
    if (!atBet(call)) return false;
    call.console.send("\x1b[18~");  // F7
    return call.consoleShows("Sysop, press ESC to exit.") && call.lineShows("Hello JANE CALLER");
}
bool atShellPrompt(RemoteDoor& call) {
    if (!atBet(call)) return false;
    call.console.send(
        "\x1b"
        "d");  // Alt+D
    // The shell's own prompt: keys typed before it would reach a terminal
    // still in the door's raw mode.
    return call.consoleShows("Type EXIT to return to Rattlebone") && call.consoleShows("rbshell$");
}
bool inShell(RemoteDoor& call) {
    if (!atShellPrompt(call)) return false;
    // A command that outlasts every wait here, run in the foreground.
    call.console.send("sleep 30; echo back\r");
    return call.consoleShows("sleep 30; echo back");
}
// Jobs of every kind, each in a process group of its own that does not own
// the terminal: a run of background jobs started one after another, running
// and stopped ones, one that ignores a hang-up, a background pipeline, one
// whose parent is gone, and a pipeline in the foreground. The line is longer
// than a row, so the sysop's terminal is searched in what it received.
constexpr char kJobs[] =
    "for i in 0 1 2 3 4 5 6 7 8 9; do sleep 4$i & done; sleep 31 & sleep 32 & kill -STOP $!; "
    "(trap '' HUP; exec sleep 33) & sleep 34 | sleep 35 & (sleep 36 &); echo jobs''started; "
    "sleep 37 | sleep 38\r";
bool consoleReceived(RemoteDoor& call, const std::string& text) {
    return call.door.waitForConsole(
        [&text](const PtyTerminal& t) { return t.received().find(text) != std::string::npos; }, 5s);
}
bool inShellJobs(RemoteDoor& call) {
    if (!atShellPrompt(call)) return false;
    call.console.send(kJobs);
    return consoleReceived(call, "jobsstarted");
}
// The same, the fault coming while the shell is starting them.
bool inShellStartingJobs(RemoteDoor& call) {
    if (!atShellPrompt(call)) return false;
    call.console.send(kJobs);
    return consoleReceived(call, "sleep 38");
}

const WaitPoint kWaitPoints[] = {
    {"AnsiQuestion", atQuestion},
    {"TitlePause", atTitlePause},
    {"PressEnter", atPressEnter},
    {"Bet", atBet},
    {"AfterFirstBet", afterFirstBet, true},
    {"Chat", inChat},
    {"Shell", inShell},
    {"ShellJobs", inShellJobs},
    {"ShellStartingJobs", inShellStartingJobs},
};

// The BBS's way of ending a door: SIGHUP, SIGTERM five seconds later, then
// SIGKILL. The door must be gone long before the SIGTERM: a door still
// running at 3 s is killed here and reads as timed out.
ProcessEnd bbsEndsTheDoor(DoorProcess& door) {
    door.signal(SIGHUP);
    return door.waitExit(3s);
}

struct Fault {
    const char* name;
    std::function<ProcessEnd(RemoteDoor&)> apply;
    ProcessEnd end;
    bool carrierScreen;
};

const Fault kFaults[] = {
    {"CallerHangsUp",
     [](RemoteDoor& call) {
         call.line.hangUp();
         return call.door.waitExit(3s);
     },
     ProcessEnd::exited(3), true},
    {"Sighup", [](RemoteDoor& call) { return bbsEndsTheDoor(call.door); }, ProcessEnd::exited(3),
     true},
    {"Sigterm",
     [](RemoteDoor& call) {
         call.door.signal(SIGTERM);
         return call.door.waitExit(3s);
     },
     ProcessEnd::exited(143), false},
    {"Sigint",
     [](RemoteDoor& call) {
         call.door.signal(SIGINT);
         return call.door.waitExit(3s);
     },
     ProcessEnd::exited(143), false},
};

void PrintTo(const WaitPoint& point, std::ostream* out) {
    *out << point.name;
}
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class HangUp : public ::testing::TestWithParam<std::tuple<WaitPoint, Fault>> {};

// JANE CALLER's play is stored: counted, with the set lost, won at the odds
// shown, or still undecided when the call ended.
void expectPlayCounted(const RemoteDoor& call) {
    const std::vector<LedgerEntry> entries = ledgerEntries(call.ledger());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, ledgerName("JANE CALLER"));
    EXPECT_EQ(entries[1].plays, 2);
    const std::string shown = call.line.dump();
    const std::size_t at = shown.find("Odds:");
    ASSERT_NE(at, std::string::npos) << shown;
    const double odds = std::stod(shown.substr(at + 5));
    const double account = entries[1].account;
    EXPECT_TRUE(account == 500 || account == 490 || account == 500 + 10 * odds) << account;
}

TEST_P(HangUp, EndsTheCallAtOnceAndABegunPlayCounts) {
    const auto& [point, fault] = GetParam();
    RemoteDoor call;
    call.door.setEnvironment("SHELL=/bin/sh");
    call.door.setEnvironment("PS1=rbshell$ ");
    call.start();
    ASSERT_TRUE(point.reach(call)) << "console:\n"
                                   << call.console.dump() << "line:\n"
                                   << call.line.dump();
    const int session = call.door.pid();

    EXPECT_EQ(fault.apply(call), fault.end) << call.console.dump();
    EXPECT_EQ(call.console.contains(kCarrierLine), fault.carrierScreen) << call.console.dump();
    if (fault.carrierScreen) {
        EXPECT_EQ(call.console.findRow(kCarrierLine), 5);
    }
    EXPECT_FALSE(call.console.contains("Closing Rattlebone")) << call.console.dump();
    if (point.begun)
        expectPlayCounted(call);
    else
        EXPECT_EQ(call.ledger(), call.ledgerBefore);
    EXPECT_FALSE(call.directory().exists("door.ERR"));
    expectConsoleRestored(call);
    // The sysop's shell and the job it ran were hung up with the call.
    std::vector<int> left = sessionMembers(session);
    for (int i = 0; i < 100 && !left.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        left = sessionMembers(session);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " processes of the call still run";
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, HangUp,
                         ::testing::Combine(::testing::ValuesIn(kWaitPoints),
                                            ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace rattlebone::testing
