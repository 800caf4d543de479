// The standings' web page from the built binary: written after a LOCAL
// play with --web, and by `rattlebone ledger web` from the ledger at once,
// which waits for a play holding the ledger's lock.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "e2e/call_helpers.h"
#include "e2e/local_play.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

nlohmann::json jsonIn(const ScratchDirectory& directory, const std::string& name) {
    // With exceptions off, text that does not parse gives a discarded value, which the tests check
    // with is_discarded() before reading any field.
    return nlohmann::json::parse(directory.read(name), nullptr, false);
}

// Twelve players, the one called <script> among the top ten.
std::string twelvePlayers() {
    std::string ledger;
    for (int i = 1; i <= 12; ++i) {
        const std::string name = i == 3 ? "<script>" : "PLAYER " + std::to_string(i);
        // Accounts fall by 100 a player, from 1900 for the first to 800 for the twelfth, so ledger
        // order is also rank order: <script> comes third with 1700, and the tenth has 1000.
        ledger += ledgerBytes({ledgerName(name), "06-14-1992", 1, 2000.0 - 100 * i});
    }
    return ledger;
}

// The nine lines of a configuration, with the board's name as the first; the two after it are left
// blank.
std::string configNamed(const std::string& board) {
    return board +
           "\r\n\r\n\r\nDOOR.SYS\r\nDOOR.SYS\r\nRATLBONE.BBS\r\nRATLBONE.SCR\r\n3\r\nNO\r\n";
}

// The directory starts without a ledger from the test, so the sysop's own play is the only entry
// expected on the page. The JSON file takes the page's name with its extension changed.
TEST(StandingsPage, LocalPlayWithWebWritesPageAndJson) {
    PtyTerminal term;
    DoorProcess door(term);
    playLocalOnce(door, {"--web", "standings.html", "LOCAL"});
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));

    const nlohmann::json document = jsonIn(door.directory(), "standings.json");
    ASSERT_FALSE(document.is_discarded()) << door.directory().read("standings.json");
    ASSERT_EQ(document.at("players").size(), 1u);
    EXPECT_EQ(document.at("players")[0].at("name"), "SYSOP");
    EXPECT_EQ(document.at("players")[0].at("account"), 250);
    // The date is compared with the one the play stored in the ledger, not with today's, so a run
    // across midnight does not fail.
    EXPECT_EQ(document.at("date"), ledgerEntries(door.directory().read("crapuser.dat"))[0].date);
    const std::string page = door.directory().read("standings.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page.substr(0, 100);
    EXPECT_NE(page.find("<td class=\"name\">SYSOP</td>"), std::string::npos);
    EXPECT_FALSE(door.directory().exists("door.ERR"));
}

// Every case runs in a fresh directory with the same files, except that the ledger beside the door
// may be absent. The expected status is 64 for arguments the command refuses, 66 for a ledger or
// configuration that is not there, and 78 for a configuration that is there but too short.
TEST(StandingsPage, LedgerWebCommand) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool ledger;       // crapuser.dat of twelve players in the door's directory
        int status;        // the exit status
        std::string said;  // on standard error (or, for status 0, on the console)
    };
    const std::vector<Case> cases = {
        {"the page and its JSON file",
         {"ledger", "web", "top.html", "--config", "door.cfg"},
         true,
         0,
         "wrote top.html and top.json"},
        {"another ledger",
         {"ledger", "web", "top.html", "--ledger", "node/crapuser.dat"},
         false,
         0,
         "wrote top.html and top.json"},
        {"no page", {"ledger", "web"}, true, 64, "web wants the page's file name"},
        {"two pages", {"ledger", "web", "a.html", "b.html"}, true, 64, "one page"},
        {"--ledger without a path",
         {"ledger", "web", "a.html", "--ledger"},
         true,
         64,
         "--ledger wants a path"},
        {"an unknown option", {"ledger", "web", "a.html", "--frob"}, true, 64, "unknown option"},
        {"the page over the ledger",
         {"ledger", "web", "crapuser.dat"},
         true,
         64,
         "the page crapuser.dat is the ledger, crapuser.dat, and would replace it"},
        {"no ledger",
         {"ledger", "web", "a.html"},
         false,
         66,
         "/crapuser.dat (run this in the door's directory"},
        {"no configuration",
         {"ledger", "web", "a.html", "--config", "none.cfg"},
         true,
         66,
         "cannot read the configuration"},
        {"a configuration too short",
         {"ledger", "web", "a.html", "--config", "short.cfg"},
         true,
         78,
         "cannot read the configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyTerminal console;
        DoorProcess door(console);
        const ScratchDirectory& dir = door.directory();
        // The ledger under node/ is written in every case. Leaving this one out shows that
        // --ledger is really followed, and that without the option the other ledger is not found
        // by chance.
        if (c.ledger) dir.write("crapuser.dat", twelvePlayers());
        std::filesystem::create_directory(dir / "node");
        dir.write("node/crapuser.dat", twelvePlayers());
        dir.write("door.cfg", configNamed("Rattle <&> BBS"));
        // Three lines where a configuration needs nine.
        dir.write("short.cfg", "Rattle BBS\r\n\r\n\r\n");
        door.captureStandardError();
        door.start(c.args);
        EXPECT_EQ(door.waitExit(), ProcessEnd::exited(c.status));
        // Success is reported on the terminal, failure on the captured standard error.
        const std::string said = c.status == 0 ? console.rowText(1) : door.standardError();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.status != 0) {
            EXPECT_TRUE(said.starts_with("rattlebone ledger: ")) << said;
            // The first newline must also be the last character, which rules out a second line.
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
            EXPECT_FALSE(dir.exists("a.html"));
            continue;
        }
        const nlohmann::json document = jsonIn(dir, "top.json");
        ASSERT_FALSE(document.is_discarded());
        // The board's name comes from the configuration, so the case that gives only --ledger has
        // an empty one.
        EXPECT_EQ(document.at("board"), c.args.back() == "door.cfg" ? "Rattle <&> BBS" : "");
        // Twelve players are in the ledger, but the standings stop at ten: the last one listed has
        // 1000, and those with 900 and 800 are left out.
        EXPECT_EQ(document.at("players").size(), 10u);
        EXPECT_EQ(document.at("players")[2].at("name"), "<script>");
        EXPECT_EQ(document.at("players")[9].at("account"), 1000);
        const std::string page = dir.read("top.html");
        EXPECT_NE(page.find("<td class=\"name\">&lt;script&gt;</td>"), std::string::npos);
        // No script element at all may appear, neither from the player's name nor from the page
        // itself.
        EXPECT_EQ(page.find("<script"), std::string::npos);
        // The bulletins are the door's to write after a play; this leaves them.
        EXPECT_FALSE(dir.exists("RATLBONE.BBS"));
    }
}

// A play in progress holds the ledger's lock: the command waits for it
// rather than read a ledger being written.
TEST(StandingsPage, LedgerWebWaitsForTheLock) {
    PtyTerminal console;
    DoorProcess door(console);
    door.directory().write("crapuser.dat", twelvePlayers());
    const std::string lockPath = (door.directory() / "crapuser.lck").string();
    // O_CLOEXEC matters here: the lock belongs to the open file description, so a copy of the
    // descriptor inherited by the door would keep it held after the close below.
    int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    // Zeroed start and length, counted from the start of the file, cover the whole file; the l_pid
    // of an F_OFD_SETLK request must be zero too.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    door.start({"ledger", "web", "top.html"});
    // Time for the command to reach the lock; without the wait, the two checks after it could pass
    // merely because it had not got that far.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(door.running());
    EXPECT_FALSE(door.directory().exists("top.html"));
    ::close(held);
    // Closing the only descriptor released the lock, so the waiting command can now finish and
    // write both files.
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    EXPECT_TRUE(door.directory().exists("top.html"));
    EXPECT_TRUE(door.directory().exists("top.json"));
}

}  // namespace
}  // namespace rattlebone::testing
