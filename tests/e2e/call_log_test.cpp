// What the built door tells the sysop of each call: the call log in the
// door's directory (or where --log points it), the summary a LOCAL game
// leaves on the sysop's terminal, a command line with a stray argument, and
// the dice of two doors started together.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "support/door_process.h"
#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kQuestion[] = "Do you want ANSI? (y/n):";

// The lines of a log file, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A log line from its key=value fields on: past the date, the time and the
// process id.
std::string fieldsOf(const std::string& line) {
    std::size_t event = line.find(' ', line.find(" pid=") + 1);
    return event == std::string::npos ? "" : line.substr(event + 1);
}

// Starts a LOCAL game and waits at the first bet prompt of an ANSI play.
void startLocalGame(DoorProcess& door) {
    PtyTerminal& term = door.console();
    door.start({"LOCAL"});
    ASSERT_TRUE(door.waitForConsole(kQuestion)) << term.dump();
    term.send("y\r");
    ASSERT_TRUE(door.waitForConsole(kPressEnter)) << term.dump();
    term.send("\r");
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
        << term.dump();
}

TEST(LocalSummary, ComesAfterTheGameScreenClosesAndTheLogHasTheCall) {
    PtyTerminal term;
    DoorProcess door(term);
    ASSERT_NO_FATAL_FAILURE(startLocalGame(door));
    term.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));

    // The game's own screen keeps its closing lines; the summary is written
    // on the terminal's main screen once the game's screen has closed, and
    // is the last thing the door writes.
    expectClosingLinesAt(term, 1);
    const std::string summary = "SYSOP: account 250, 1 of 3 plays today";
    EXPECT_FALSE(term.alternateScreen());
    EXPECT_NE(term.mainScreenFindRow(summary), 0) << term.received();
    const std::string& bytes = term.received();
    const std::size_t closed = bytes.rfind("\x1b[?1049l");
    ASSERT_NE(closed, std::string::npos);
    EXPECT_EQ(bytes.find(summary), bytes.size() - summary.size() - 2) << bytes.substr(closed);
    EXPECT_TRUE(bytes.ends_with(summary + "\r\n"));
    EXPECT_LT(closed, bytes.find(summary));

    const std::vector<std::string> log = linesOf(door.directory().read("rattlebone.log"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(fieldsOf(log[0]), "start version=1.5");
    EXPECT_EQ(fieldsOf(log[1]),
              "end node=- caller=\"SYSOP\" line=local minutes=1 account=250 after=250 plays=1/3 "
              "status=0 ended=\"normal\"");
    // The door's own process, and today's date first, so that lines sort.
    const std::string pid = " pid=" + std::to_string(door.pid()) + " ";
    EXPECT_NE(log[0].find(pid), std::string::npos) << log[0];
    const std::string today = todaysDate();  // MM-DD-YYYY
    EXPECT_EQ(log[0].substr(0, 10), today.substr(6) + "-" + today.substr(0, 5)) << log[0];
}

// A remote call's standard output is never given the summary, and the node
// the command line gives and the log it names are the ones used.
TEST(CallLogFile, ARemoteCallLogsItsNodeWhereTheSysopSays) {
    RemoteDoor call;
    std::filesystem::create_directory(call.directory() / "logs");
    const std::string logPath = (call.directory() / "logs" / "calls.log").string();
    std::vector<std::string> arguments = call.arguments();
    arguments.insert(arguments.begin(), {"--node", "5", "--log", logPath});
    call.door.start(arguments);
    ASSERT_TRUE(call.lineShows("Do you want ANSI?")) << call.line.dump();
    call.line.hangUp();
    EXPECT_EQ(call.door.waitExit(), ProcessEnd::exited(3));

    const std::vector<std::string> log = linesOf(call.directory().read("logs/calls.log"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(fieldsOf(log[1]),
              "end node=5 caller=\"JANE CALLER\" line=tty minutes=1 account=- after=- plays=- "
              "status=3 ended=\"carrier lost\"");
    EXPECT_FALSE(call.directory().exists("rattlebone.log"));
    EXPECT_EQ(call.console.received().find("plays today"), std::string::npos);
    EXPECT_EQ(call.line.received().find("plays today"), std::string::npos);
}

// A signal's end is logged; SIGKILL cannot be, and leaves the start line
// alone, which tells the sysop that the call never ended.
TEST(CallLogFile, ASignalledEndIsLoggedAndAKilledCallLeavesItsStart) {
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        PtyTerminal term;
        DoorProcess door(term);
        door.start({"LOCAL"});
        ASSERT_TRUE(door.waitForConsole(kQuestion)) << term.dump();
        door.signal(signal);
        const std::vector<std::string> log = [&] {
            door.waitExit();
            return linesOf(door.directory().read("rattlebone.log"));
        }();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(fieldsOf(log[0]), "start version=1.5");
        if (signal == SIGKILL) {
            EXPECT_EQ(log.size(), 1u);
            continue;
        }
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[1].find(" status=143 ended=\"terminated\""), std::string::npos) << log[1];
    }
}

TEST(CommandLine, AnArgumentAfterTheConfigurationOrLocalIsAUsageError) {
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {{"door.cfg", "extra"}, "unexpected argument 'extra' after 'door.cfg'"},
        {{"LOCAL", "extra"}, "unexpected argument 'extra' after LOCAL"},
        {{"--utf8", "local", "--port", "COM1=-", "extra"},
         "unexpected argument 'extra' after local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        PtyTerminal term;
        DoorProcess door(term);
        // A file that the joined words would name is not opened.
        door.directory().write("door.cfg extra", "not a configuration\r\n");
        door.captureStandardError();
        door.start(c.arguments);
        EXPECT_EQ(door.waitExit(), ProcessEnd::exited(64));
        const std::string said = door.standardError();
        EXPECT_TRUE(said.starts_with("rattlebone: " + c.said + "; usage: rattlebone ")) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_FALSE(door.directory().exists("rattlebone.log"));
        EXPECT_FALSE(door.directory().exists("door.ERR"));
        EXPECT_FALSE(door.directory().exists("crapuser.dat"));
    }
}

// Two doors started in the same moment (two nodes answering at once) play
// different games: the odds and the outcome of their first sets differ.
TEST(Dice, TwoDoorsStartedTogetherRollDifferently) {
    PtyTerminal firstTerm, secondTerm;
    DoorProcess first(firstTerm), second(secondTerm);
    first.start({"LOCAL"});
    second.start({"LOCAL"});
    std::vector<std::vector<int>> games;
    for (DoorProcess* door : {&first, &second}) {
        PtyTerminal& term = door->console();
        ASSERT_TRUE(door->waitForConsole(kQuestion)) << term.dump();
        term.send("y\r");
        ASSERT_TRUE(door->waitForConsole(kPressEnter)) << term.dump();
        term.send("\r");
        std::vector<int> game;
        for (int rolls = 25; rolls > 21; --rolls) {
            SetSeen set;
            ASSERT_NO_FATAL_FAILURE(playAnsiSet(*door, term, rolls, 1, set));
            game.push_back(set.odds);
            game.push_back(static_cast<int>(set.result));
        }
        games.push_back(game);
        term.send("q\r");
        EXPECT_EQ(door->waitExit(), ProcessEnd::exited(0));
    }
    EXPECT_NE(games[0], games[1]);
}

}  // namespace
}  // namespace rattlebone::testing
