// The sysop's practice game with the built binary (--practice LOCAL): it
// plays from the sysop's record as the ledger holds it and leaves every
// file of the door's directory as it found it, the call log aside, however
// many plays the day has seen.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

constexpr char kQuestion[] = "Do you want ANSI? (y/n):";
constexpr char kCallLog[] = "rattlebone.log";

// Every file of the directory but the call log, by name, with its bytes.
std::map<std::string, std::string> filesOf(const ScratchDirectory& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        const std::string name = entry.path().filename().string();
        if (name != kCallLog) files[name] = directory.read(name);
    }
    return files;
}

// Plays one practice game in `door` from the files `before`: one set of 10,
// then Q. Gives the account the board showed at the first bet prompt.
double playPractice(DoorProcess& door, const std::map<std::string, std::string>& before) {
    for (const auto& [name, bytes] : before) door.directory().write(name, bytes);
    PtyTerminal& term = door.console();
    door.start({"--practice", "--web", "standings.html", "LOCAL"});
    EXPECT_TRUE(door.waitForConsole(kQuestion)) << term.dump();
    term.send("y\r");
    EXPECT_TRUE(door.waitForConsole(kPressEnter)) << term.dump();
    term.send("\r");
    EXPECT_TRUE(door.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
        << term.dump();
    const double account = accountShown(term);
    SetSeen set;
    playAnsiSet(door, term, 25, 10, set);
    EXPECT_NE(set.result, SetSeen::Result::kUnseen) << term.dump();
    term.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    expectClosingLinesAt(term, 1);
    return account;
}

// The sysop's record after three plays today, with the bulletins and the
// web page their last store left; or no file at all.
struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    double account;     // the account the practice starts from
    const char* plays;  // the call log's plays field
    int games;          // practice games played one after another
};

TEST(PracticeGame, LeavesEveryFileAsItWasAndIsNeverRefused) {
    const std::string today = todaysDate();
    const Case cases[] = {
        {"no files", {}, 250, "plays=0/3", 1},
        {"three plays today",
         {{"crapuser.dat", ledgerBytes({ledgerName("JANE CALLER"), today, 1, 900}) +
                               ledgerBytes({ledgerName("SYSOP"), today, 3, 480})},
          {"RATLBONE.BBS", "\x1b[2J the ANSI bulletin of the last store\r\n"},
          {"RATLBONE.SCR", "the score file of the last store\r\n"},
          {"standings.html", "<html>the last store's page</html>\n"},
          {"standings.json", "{\"players\": []}\n"}},
         480,
         "plays=3/3",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After three plays today a practice is the fourth game, and the
        // next one the fifth: neither is refused.
        for (int game = 1; game <= c.games; ++game) {
            SCOPED_TRACE("game " + std::to_string(game));
            PtyTerminal term;
            DoorProcess door(term);
            EXPECT_EQ(playPractice(door, c.files), c.account);
            EXPECT_EQ(filesOf(door.directory()), c.files);
            EXPECT_NE(term.received().find(", a practice game, nothing stored"), std::string::npos);
            const std::string log = door.directory().read(kCallLog);
            EXPECT_NE(log.find(" line=local practice=yes "), std::string::npos) << log;
            EXPECT_NE(log.find(" " + std::string(c.plays) + " "), std::string::npos) << log;
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

// A practice game is the sysop's alone: a caller's play is always stored.
TEST(PracticeGame, IsALocalGameOnly) {
    PtyTerminal term;
    DoorProcess door(term);
    writeRemoteCallFiles(door, "JANE CALLER", "GR");
    door.captureStandardError();
    door.start({"--practice", "door.cfg"});
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(64));
    EXPECT_NE(door.standardError().find("--practice is for a LOCAL game"), std::string::npos)
        << door.standardError();
}

}  // namespace
}  // namespace rattlebone::testing
