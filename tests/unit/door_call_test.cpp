#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "door/door_call.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

// The first row of the framed board of an ANSI play.
const std::string kBoardTitle = "Rattlebonejamboree 1.5 by Morvantelish";

void writeLines(const std::string& path, int count) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= count; ++i) out << "line " << i << "\r\n";
}

// Nothing of a LOCAL call reaches a serial port or an I/O port.
void expectNoLine(ScriptedRuntime& rt) {
    EXPECT_TRUE(rt.line().openStrings.empty());
    EXPECT_EQ(rt.line().sent, "");
    EXPECT_TRUE(rt.ports().reads.empty());
    EXPECT_TRUE(rt.ports().writes.empty());
}

TEST(DoorCall, LocalCallAnsweredYes) {
    ScriptedRuntime rt("LOCAL");
    rt.typeLocal("y\r\rq\r");
    // The question's screen as the answer is entered.
    std::string question;
    Cell prompt, echo;
    rt.whenScreenShows("(y/n): y", [&] {
        question = rt.screenRow(1);
        prompt = rt.console().cell(1, 1);
        echo = rt.console().cell(1, 26);
    });
    bool sawBoard = false;
    rt.whenScreenShows(kBoardTitle, [&] { sawBoard = true; });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_EQ(question, "Do you want ANSI? (y/n): y");
    // ANSI: the play is at the framed board.
    EXPECT_TRUE(sawBoard);
    // The question in green, the answer echoed in white.
    EXPECT_EQ(prompt.fg, 10);
    EXPECT_EQ(echo.fg, 15);
    // The play (quit at once) ends on a cleared screen with the closing lines.
    EXPECT_EQ(rt.screenRow(1), "Closing Rattlebone");
    EXPECT_EQ(rt.screenRow(2), "Now Returning to BBS");
    EXPECT_EQ(rt.console().cell(1, 1).fg, 11);
    EXPECT_EQ(rt.console().cell(1, 9).fg, 14);
    EXPECT_EQ(rt.console().cell(2, 1).fg, 10);
    EXPECT_EQ(rt.screenRow(24).substr(59, 7), "(Local)");
    expectNoLine(rt);
    EXPECT_EQ(rt.fileService().openCount(), 0);
    // The only files written are the ledger (and its lock); no failure log.
    EXPECT_EQ(std::filesystem::file_size(rt.path("crapuser.dat")), 50u);
    EXPECT_FALSE(std::filesystem::exists(rt.path("door.ERR")));
}

TEST(DoorCall, UnclearAnswerAsksAgain) {
    ScriptedRuntime rt("LOCAL");
    rt.typeLocal("x\r");
    std::string askedAgain;
    rt.at(1, [&] { askedAgain = rt.screenRow(1); });
    rt.typeLocal("\r", 2);  // the empty answer asks again too
    rt.typeLocal("n\r\rq\r", 3);
    bool sawBoard = false, sawPlainTable = false;
    rt.whenScreenShows(kBoardTitle, [&] { sawBoard = true; });
    rt.whenScreenShows("Max Bet: 10,000", [&] { sawPlainTable = true; });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_EQ(askedAgain, "Do you want ANSI? (y/n):");
    // Plain text: the play is at the plain table, never the board.
    EXPECT_TRUE(sawPlainTable);
    EXPECT_FALSE(sawBoard);
    EXPECT_EQ(rt.screenRow(1), "Closing Rattlebone");
    EXPECT_EQ(rt.screenRow(2), "Now Returning to BBS");
    expectNoLine(rt);
}

TEST(DoorCall, LocalInAnyCaseStartsALocalCall) {
    for (const char* word : {"local", "Local", "LOCAL"}) {
        ScriptedRuntime rt(word);
        rt.typeLocal("Y\r\rq\r");
        // The LOCAL defaults as the sysop's status bar shows them at the
        // question: the name, the speed, and 999 minutes less the one taken
        // off.
        std::string bar;
        rt.whenScreenShows("Do you want ANSI?", [&] { bar = rt.console().rowText(24); });
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly) << word;
        EXPECT_EQ(bar.substr(0, 7), " Sysop ") << word;
        EXPECT_EQ(bar.substr(59, 7), "(Local)") << word;
        EXPECT_EQ(bar.substr(75, 5), " 998 ") << word;
        // Since the check-in it shows the name in its ledger form.
        EXPECT_EQ(rt.screenRow(24).substr(0, 7), " SYSOP ") << word;
        // The play is counted for SYSOP, and the bulletins are written to
        // the LOCAL names.
        EXPECT_EQ(rt.fileBytes("crapuser.dat").substr(0, 30), "SYSOP" + std::string(25, ' '));
        EXPECT_FALSE(rt.fileBytes("RATLBONE.BBS").empty()) << word;
        EXPECT_FALSE(rt.fileBytes("RATLBONE.SCR").empty()) << word;
        // The dice are seeded once, by the system, not by the clock.
        EXPECT_EQ(rt.scriptedRandom().systemSeeds, 1);
        EXPECT_TRUE(rt.scriptedRandom().seeds.empty());
        expectNoLine(rt);
    }
}

TEST(DoorCall, EmptyCommandLineEndsAtOnce) {
    ScriptedRuntime rt("");
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kEmptyCommandLine);
    EXPECT_EQ(rt.screenRow(1), "NO CONFIGURATION FILE GIVEN");
    EXPECT_EQ(rt.screenRow(2), "");
    EXPECT_TRUE(rt.scriptedRandom().seeds.empty());
    EXPECT_EQ(rt.scriptedRandom().systemSeeds, 0);
    EXPECT_TRUE(readWholeFile(rt.path("door.ERR")).empty());
    // No call was made: the call log is not written either.
    EXPECT_FALSE(std::filesystem::exists(rt.path("rattlebone.log")));
    expectNoLine(rt);
}

// A configuration file one line short fails before the caller's line is
// open: the failure is logged and the call ends with nothing sent.
TEST(DoorCall, EightLineConfigurationFailsThroughTheTrap) {
    ScriptedRuntime rt("door.cfg");
    writeLines(rt.path("door.cfg"), 8);
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kFailure);
    std::string log = readWholeFile(rt.path("door.ERR"));
    EXPECT_EQ(log.rfind("Rattlebone ERROR 62 at line", 0), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_NE(log.find(" on 06-15-1992 at 10:00:00"), std::string::npos);
    EXPECT_TRUE(rt.screenContains("Now Returning to BBS"));
    expectNoLine(rt);
    EXPECT_EQ(rt.fileService().openCount(), 0);
}

TEST(DoorCall, MissingConfigurationFileFailsThroughTheTrap) {
    ScriptedRuntime rt("nowhere.cfg");
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kFailure);
    EXPECT_TRUE(rt.screenContains("File not found"));
    EXPECT_EQ(readWholeFile(rt.path("door.ERR")).rfind("Rattlebone ERROR 53 at line", 0), 0u);
    expectNoLine(rt);
}

TEST(DoorConfig, ReadsNineLinesAndIgnoresTheRest) {
    ScriptedRuntime rt;
    {
        std::ofstream out(rt.path("door.cfg"), std::ios::binary);
        out << "My BBS\r\nx\r\ny\r\nC:\\DOOR.SYS\r\nDOOR.SYS\r\nbull\r\nscore\r\n2\r\nno\r\n"
               "tenth\r\n";
    }
    DoorConfig config = readConfig(rt.files(), "door.cfg");
    EXPECT_EQ(config.bbsName, "My BBS");
    EXPECT_EQ(config.dropFilePath, "C:\\DOOR.SYS");
    EXPECT_EQ(config.bbsType, "DOOR.SYS");
    EXPECT_EQ(config.bulletinFile, "bull");
    EXPECT_EQ(config.scoreFile, "score");
    EXPECT_EQ(config.playsPerDay, "2");
    EXPECT_EQ(config.lockedSpeed, "no");
    EXPECT_EQ(rt.fileService().openCount(), 0);
}

TEST(DoorConfig, TheTenthLineIsTheMinutesOfALoginCall) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"", DoorConfig::kLoginMinutes},        // nine lines
        {"90\r\n", 90},
        {" 15 \r\n", 15},
        {"1440\r\n", 1440},
        {"\r\n", DoorConfig::kLoginMinutes},
        {"0\r\n", DoorConfig::kLoginMinutes},
        {"1441\r\n", DoorConfig::kLoginMinutes},
        {"ten\r\n", DoorConfig::kLoginMinutes},
    };
    for (const auto& [tenth, minutes] : cases) {
        ScriptedRuntime rt;
        {
            std::ofstream out(rt.path("door.cfg"), std::ios::binary);
            out << "My BBS\r\nx\r\ny\r\nDOOR.SYS\r\nDOOR.SYS\r\nbull\r\nscore\r\n2\r\nno\r\n"
                << tenth;
        }
        EXPECT_EQ(readConfig(rt.files(), "door.cfg").loginMinutes, minutes) << tenth;
    }
}

}  // namespace
}  // namespace rattlebone::testing
