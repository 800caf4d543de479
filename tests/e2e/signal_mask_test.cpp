// The signals a board hands the built door down: started with every signal
// blocked (a mask passes through fork and exec), the door still ends a call
// at once on the BBS's signals and on a hang-up, paints the sysop's screen
// for a window's new size, gives the sysop's shell no blocked signal, and
// gives up a lock held for good after 30 s. Started with a signal ignored,
// SIGINT stays ignored (the board means it) while SIGHUP and SIGTERM still
// end the call.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "support/remote_door.h"
#include "support/held_lock.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

sigset_t everySignal() {
    sigset_t all;
    sigfillset(&all);
    return all;
}

// The call at its first bet prompt.
bool atBet(RemoteDoor& call) {
    if (!call.lineShows("Do you want ANSI? (y/n):")) return false;
    call.line.send("n\r");
    if (!call.lineShows("to continue <--")) return false;
    call.line.send("\r");
    return call.lineShows("> to Quit:");
}

std::string lockPath(const RemoteDoor& call) {
    return (call.directory().path() / "crapuser.lck").string();
}

// Where the call waits when it is ended: at the bet prompt, or for the
// ledger's lock, which another node holds (`held`), before the first
// question.
struct WaitPoint {
    const char* name;
    std::function<bool(RemoteDoor&, std::optional<HeldLock>&)> reach;
};

const WaitPoint kWaitPoints[] = {
    {"Bet",
     [](RemoteDoor& call, std::optional<HeldLock>&) {
         call.start();
         return atBet(call);
     }},
    {"LockWait",
     [](RemoteDoor& call, std::optional<HeldLock>& held) {
         held.emplace(lockPath(call));
         call.start();
         return !call.lineShows("Do you want ANSI?", 700ms) && call.door.running();
     }},
};

struct Ending {
    const char* name;
    std::function<void(RemoteDoor&)> apply;
    ProcessEnd end;
};

void PrintTo(const WaitPoint& point, std::ostream* out) {
    *out << point.name;
}
void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

const Ending kEndings[] = {
    {"Sigterm", [](RemoteDoor& call) { call.door.signal(SIGTERM); }, ProcessEnd::exited(143)},
    {"Sigint", [](RemoteDoor& call) { call.door.signal(SIGINT); }, ProcessEnd::exited(143)},
    {"Sighup", [](RemoteDoor& call) { call.door.signal(SIGHUP); }, ProcessEnd::exited(3)},
    {"CallerHangsUp", [](RemoteDoor& call) { call.line.hangUp(); }, ProcessEnd::exited(3)},
};

class EverySignalBlocked : public ::testing::TestWithParam<std::tuple<WaitPoint, Ending>> {};

TEST_P(EverySignalBlocked, TheCallStillEndsAtOnce) {
    const auto& [point, ending] = GetParam();
    RemoteDoor call;
    call.door.setStartingMask(everySignal());
    std::optional<HeldLock> held;
    ASSERT_TRUE(point.reach(call, held)) << call.console.dump() << call.line.dump();
    ending.apply(call);
    EXPECT_EQ(call.door.waitExit(3s), ending.end) << call.console.dump();
    EXPECT_EQ(call.ledger(), call.ledgerBefore);
    EXPECT_FALSE(call.directory().exists("door.ERR"));
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, EverySignalBlocked,
                         ::testing::Combine(::testing::ValuesIn(kWaitPoints),
                                            ::testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(EverySignalBlocked, TheSysopsScreenFollowsTheWindowsSize) {
    RemoteDoor call;
    call.door.setStartingMask(everySignal());
    call.start();
    ASSERT_TRUE(atBet(call)) << call.console.dump();
    call.console.resize(23, 80);
    EXPECT_TRUE(call.consoleShows("Please enlarge the window to 80x24")) << call.console.dump();
    call.console.resize(25, 80);
    EXPECT_TRUE(call.door.waitForConsole([](const PtyTerminal& t) {
        return t.contains("[ALT-D]") && !t.contains("enlarge");
    })) << call.console.dump();
    call.line.send("q\r");
    EXPECT_EQ(call.door.waitExit(), ProcessEnd::exited(0));
}

// The "shell" is cat showing its own status: what the door's child had
// at its exec, which a shell such as dash would change itself.
TEST(EverySignalBlocked, TheSysopsShellHasNoSignalBlocked) {
    RemoteDoor call;
    call.door.setStartingMask(everySignal());
    const std::filesystem::path shell = call.directory().path() / "show-status";
    call.directory().write("show-status", "#!/bin/cat /proc/self/status\n");
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    call.door.setEnvironment("SHELL=" + shell.string());
    call.start();
    ASSERT_TRUE(atBet(call)) << call.console.dump();
    call.console.send("\x1b" "d");  // Alt+D
    ASSERT_TRUE(call.lineShows("You may now continue")) << call.line.dump();
    const std::string& shown = call.console.received();
    const std::size_t at = shown.find("SigBlk:\t");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(shown.substr(at, 24), "SigBlk:\t0000000000000000");
    call.line.send("q\r");
    EXPECT_EQ(call.door.waitExit(), ProcessEnd::exited(0));
}

TEST(EverySignalBlocked, TheLockWaitStillGivesUpAfterThirtySeconds) {
    RemoteDoor call;
    call.door.setStartingMask(everySignal());
    HeldLock other(lockPath(call));
    call.start();
    ASSERT_FALSE(call.lineShows("Do you want ANSI?", 700ms)) << call.line.dump();
    ASSERT_TRUE(call.door.running());
    EXPECT_EQ(call.door.waitExit(35s), ProcessEnd::exited(1)) << call.console.dump();
    EXPECT_NE(call.directory().read("door.ERR").find("ERROR 70 "), std::string::npos)
        << call.directory().read("door.ERR");
    EXPECT_EQ(call.ledger(), call.ledgerBefore);
}

// A signal ignored at start, then sent at the bet prompt; the caller quits
// after it.
struct Ignored {
    const char* name;
    int signal;
    ProcessEnd end;
};

void PrintTo(const Ignored& ignored, std::ostream* out) {
    *out << ignored.name;
}

const Ignored kIgnored[] = {
    {"SigintStaysIgnored", SIGINT, ProcessEnd::exited(0)},
    {"SighupIsStillAHangUp", SIGHUP, ProcessEnd::exited(3)},
    {"SigtermStillEndsTheCall", SIGTERM, ProcessEnd::exited(143)},
};

class IgnoredAtStart : public ::testing::TestWithParam<Ignored> {};

TEST_P(IgnoredAtStart, IsTheBoardsChoiceForSigintAlone) {
    RemoteDoor call;
    call.door.ignoreAtStart(GetParam().signal);
    call.start();
    ASSERT_TRUE(atBet(call)) << call.console.dump();
    // kill() has made the signal pending (or dropped it) before the Q is
    // typed: a door that took it ends before it reads the Q.
    call.door.signal(GetParam().signal);
    call.line.send("q\r");
    EXPECT_EQ(call.door.waitExit(3s), GetParam().end) << call.console.dump();
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, IgnoredAtStart, ::testing::ValuesIn(kIgnored),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rattlebone::testing
