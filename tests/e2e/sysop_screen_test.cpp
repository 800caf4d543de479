// The sysop's screen with the built binary, read back through the terminal
// emulator: a window too small for it shows a notice until it is enlarged,
// a terminal that cannot place its cursor is refused (or left alone in a
// remote call), and the screen is whole again after the command shell.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kQuestion[] = "Do you want ANSI? (y/n):";
constexpr char kNotice[] = "Please enlarge the window to 80x24";
constexpr char kCaller[] = "JANE CALLER";
constexpr char kAltD[] =
    "\x1b"
    "d";

// The notice for a window of this size is on the screen, and nothing of
// the door's own screen (a cut screen shows its top rows and part of the
// bar).
bool showsNotice(const PtyTerminal& t) {
    const std::string size =
        "(it is " + std::to_string(t.columns()) + "x" + std::to_string(t.rows()) + " now)";
    return t.contains(kNotice) && t.contains(size) && !t.contains("ANSI") &&
           !t.contains("Rattlebone 1.5") && !t.contains("[ALT-D]") && !t.contains("Bet");
}

// The notice stands in the middle of the window: as many blank rows above
// it as below (give or take one), its first line as far from either side.
void expectNoticeCentred(const PtyTerminal& t) {
    const int first = t.findRow(kNotice);
    ASSERT_GT(first, 0) << t.dump();
    int last = first;
    while (last < t.rows() && !t.rowText(last + 1).empty()) ++last;
    for (int row = 1; row <= t.rows(); ++row)
        if (row < first || row > last) {
            EXPECT_EQ(t.rowText(row), "") << row << "\n" << t.dump();
        }
    EXPECT_LE(std::abs((first - 1) - (t.rows() - last)), 1) << t.dump();
    const std::string line = t.rowText(first);
    const int left = static_cast<int>(line.find('P'));
    const int right = t.columns() - static_cast<int>(line.size());
    EXPECT_LE(std::abs(left - right), 1) << t.dump();
    EXPECT_FALSE(t.cursorVisible());
}

// The status bar of a LOCAL game on rows 24 and 25.
bool showsLocalBar(const PtyTerminal& t) {
    return t.text(24, 60, 7) == "(Local)" && t.text(24, 32, 14) == "Rattlebone 1.5" &&
           t.text(25, 2, 19) == "[ALT-D]=Drop to DOS" && t.cell(25, 80).bg == 1;
}

// The status bar of a LOCAL game on row 24 of a window of 24 rows: the
// name, the title, the speed, the minutes left and the hot keys on one row
// (the minutes those of the two-row bar once the window has grown).
bool showsLocalOneRowBar(const PtyTerminal& t) {
    const std::string row = t.rowText(24);
    // The name is the ledger's (upper case) once the sysop is checked in.
    const std::string name = row.substr(0, 6);
    return (name == " Sysop" || name == " SYSOP") && row.substr(6, 17) == "  Rattlebone 1.5 " &&
           row.ends_with("ALT-D=DOS F10=BBS F7=Chat") &&
           row.find(" (Local) ") != std::string::npos && t.cell(24, 1).bg == 1 &&
           t.cell(24, 80).bg == 1 && t.cell(24, 40).fg == 15;
}

// At 80x24 a LOCAL game is played with its screen whole above a one-row
// bar, and the two-row bar is back at 80x25.
TEST(OneRowBar, LocalGameAtEightyByTwentyFour) {
    PtyTerminal term(24, 80);
    DoorProcess door(term);
    door.start({"LOCAL"});
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
        return t.contains(kQuestion) && showsLocalOneRowBar(t);
    })) << term.dump();
    ASSERT_TRUE(typeAndSettle(door, term, term, "y\r\r", [](const PtyTerminal& t) {
        return atBetPrompt(t, 25) && showsLocalOneRowBar(t);
    })) << term.dump();
    expectFreshBoard(term);
    EXPECT_FALSE(term.contains("enlarge")) << term.dump();
    EXPECT_TRUE(term.cursorVisible());
    const std::string row = term.rowText(24);
    const int minutes = std::stoi(row.substr(row.find("(Local)") + 7));

    term.resize(25, 80);
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
        return atBetPrompt(t, 25) && showsLocalBar(t);
    })) << term.dump();
    // The same clock (a minute may have gone by meanwhile).
    const int later = numberAt(term, 24, 76, 4);
    EXPECT_TRUE(later == minutes || later == minutes - 1) << minutes << " " << later;
    term.resize(24, 80);
    ASSERT_TRUE(door.waitForConsole(showsLocalOneRowBar)) << term.dump();
    expectFreshBoard(term);
    term.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
}

class SmallWindow : public ::testing::TestWithParam<std::pair<int, int>> {};

// A LOCAL game in a window smaller than 80x24 shows the notice in place of
// a cut screen; the sysop's keys still act meanwhile, and the screen comes
// back whole when the window is enlarged (and the notice when it shrinks
// again).
TEST_P(SmallWindow, LocalGameAsksForALargerWindowAndGoesOnWhenEnlarged) {
    const auto [rows, columns] = GetParam();
    PtyTerminal term(rows, columns);
    DoorProcess door(term);
    door.start({"LOCAL"});
    ASSERT_TRUE(door.waitForConsole(showsNotice)) << term.dump();
    expectNoticeCentred(term);

    // Typed blind: the answer and ENTER at the title reach the game, and
    // the notice stays.
    for (const char* keys : {"y\r", "\r"})
        ASSERT_TRUE(typeAndSettle(door, term, term, keys, showsNotice)) << keys << term.dump();
    term.resize(25, 80);
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
        return atBetPrompt(t, 25) && showsLocalBar(t);
    })) << term.dump();
    expectFreshBoard(term);
    EXPECT_FALSE(term.contains("enlarge")) << term.dump();
    EXPECT_TRUE(term.cursorVisible());

    term.resize(rows, columns);
    ASSERT_TRUE(door.waitForConsole(showsNotice)) << term.dump();
    term.resize(25, 80);
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
        return atBetPrompt(t, 25) && showsLocalBar(t);
    })) << term.dump();
    term.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
}

INSTANTIATE_TEST_SUITE_P(LocalCall, SmallWindow,
                         ::testing::Values(std::pair{23, 80}, std::pair{24, 79},
                                           std::pair{20, 70}),
                         [](const auto& info) {
                             return std::to_string(info.param.second) + "x" +
                                    std::to_string(info.param.first);
                         });

// A remote call whose sysop has too small a window: the caller plays on
// meanwhile, and the sysop sees the board whole once the window is large
// enough.
TEST(SmallWindow, RemoteCallerIsNotHeldUp) {
    PtyTerminal sysop(23, 80);
    PtyTerminal caller(25, 80, PtyTerminal::Encoding::kCp437);
    DoorProcess door(sysop);
    writeRemoteCallFiles(door, kCaller, "GR");
    door.attach(caller);
    door.start({"--console", "--port", "COM1=" + caller.slavePath(), "door.cfg"});
    ASSERT_TRUE(waitOn(door, caller, [](const PtyTerminal& t) { return t.contains(kQuestion); }))
        << caller.dump();
    ASSERT_TRUE(typeAndSettle(door, caller, caller, "y\r", [](const PtyTerminal& t) {
        return t.contains(kPressEnter);
    })) << caller.dump();
    ASSERT_TRUE(typeAndSettle(door, caller, caller, "\r", [](const PtyTerminal& t) {
        return atBetPrompt(t, 25);
    })) << caller.dump();
    expectFreshBoard(caller);
    EXPECT_TRUE(door.waitForConsole(showsNotice)) << sysop.dump();

    sysop.resize(25, 80);
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
        return atBetPrompt(t, 25) && t.text(24, 2, 11) == kCaller;
    })) << sysop.dump();
    expectFreshBoard(sysop);
    caller.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
}

// A terminal that cannot place its cursor cannot show the door's screen: a
// LOCAL game is refused with status 69 and a word on standard error, before
// anything is painted or any file is touched. A remote call is played with
// the caller as usual, with no sysop's screen on such a terminal.
TEST(DumbTerminal, LocalGameIsRefused) {
    PtyTerminal term;
    DoorProcess door(term);
    door.setEnvironment("TERM=dumb");
    door.captureStandardError();
    door.start({"LOCAL"});
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(69));
    EXPECT_EQ(door.standardError(),
              "rattlebone: the terminal cannot place its cursor (TERM is dumb): the door's screen "
              "needs one that can, such as xterm or linux\n");
    term.feed(100ms);
    EXPECT_EQ(term.received(), "");
    EXPECT_FALSE(door.directory().exists("crapuser.dat"));
    EXPECT_FALSE(door.directory().exists("door.ERR"));
}

TEST(DumbTerminal, RemoteCallRunsWithoutTheSysopsScreen) {
    PtyTerminal sysop;
    PtyTerminal caller(25, 80, PtyTerminal::Encoding::kCp437);
    DoorProcess door(sysop);
    door.setEnvironment("TERM=dumb");
    writeRemoteCallFiles(door, kCaller, "NG");
    door.attach(caller);
    door.start({"--port", "COM1=" + caller.slavePath(), "door.cfg"});
    ASSERT_TRUE(waitOn(door, caller, [](const PtyTerminal& t) { return t.contains(kQuestion); }))
        << caller.dump();
    // No hot key is read from that terminal, and nothing is painted there.
    sysop.send(kAltD);
    caller.send("n\r\rq\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    EXPECT_TRUE(caller.contains("Closing Rattlebone")) << caller.dump();
    EXPECT_EQ(caller.received().find("Sysop has dropped"), std::string::npos);
    for (const char* painted : {"[ALT-D]", "Rattlebone", "\x1b["})
        EXPECT_EQ(sysop.received().find(painted), std::string::npos) << painted;
}

// The cells of the rows from `first` to `last`.
std::vector<ScreenCell> cellsOf(const PtyTerminal& t, int first, int last) {
    std::vector<ScreenCell> cells;
    for (int row = first; row <= last; ++row)
        for (int column = 1; column <= t.columns(); ++column) cells.push_back(t.cell(row, column));
    return cells;
}

// Whether two runs of cells look the same: a blank written and a cell never
// written (or cleared) show alike.
bool sameCells(const std::vector<ScreenCell>& a, const std::vector<ScreenCell>& b) {
    auto shown = [](const ScreenCell& cell) { return cell.text.empty() ? " " : cell.text; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (shown(a[i]) != shown(b[i]) || a[i].fg != b[i].fg || a[i].bg != b[i].bg) return false;
    return true;
}

// Alt+D in a LOCAL game at the bet prompt: the banner stands at row 1 from
// column 22; the shell then writes over the whole terminal, bar included.
// When it exits, the door's screen is back cell for cell (the board's frame
// and labels, the prompt, the bar), with the door's two lines below it and
// none of the shell's text left.
TEST(ShellReturn, LocalScreenIsPaintedWholeAgain) {
    PtyTerminal term;
    DoorProcess door(term);
    door.setEnvironment("SHELL=/bin/sh");
    door.setEnvironment("PS1=$ ");
    door.setEnvironment("ENV=");
    door.start({"LOCAL"});
    ASSERT_TRUE(door.waitForConsole(kQuestion)) << term.dump();
    ASSERT_TRUE(typeAndSettle(door, term, term, "y\r", [](const PtyTerminal& t) {
        return t.contains(kPressEnter);
    })) << term.dump();
    ASSERT_TRUE(typeAndSettle(door, term, term, "\r", [](const PtyTerminal& t) {
        return atBetPrompt(t, 25) && showsLocalBar(t);
    })) << term.dump();
    const int prompt = term.findRow("Enter bet");
    ASSERT_GT(prompt, 0);
    const std::vector<ScreenCell> board = cellsOf(term, 1, prompt + 1);
    const std::vector<ScreenCell> bar = cellsOf(term, 24, 25);

    term.send(kAltD);
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) { return t.rowText(2) == "$"; }))
        << term.dump();
    EXPECT_EQ(term.text(1, 1, 56), std::string(21, ' ') + " Type EXIT to return to Rattlebone ")
        << term.dump();
    for (auto [column, fg] :
         {std::pair{22, 14}, {23, 14}, {27, 15}, {28, 15}, {33, 14}, {56, 14}}) {
        EXPECT_EQ(term.cell(1, column).fg, fg) << "column " << column;
        EXPECT_EQ(term.cell(1, column).bg, 1) << "column " << column;
    }
    EXPECT_EQ(term.cell(1, 21).bg, 0);
    EXPECT_EQ(term.cell(1, 57).bg, 0);

    term.send("seq 100 160\r");
    ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
        return t.rowText(24) == "160" && t.rowText(25) == "$";
    })) << term.dump();
    term.send("exit\r");
    auto whole = [&](const PtyTerminal& t) {
        return sameCells(cellsOf(t, 1, prompt + 1), board) && sameCells(cellsOf(t, 24, 25), bar) &&
               t.rowText(prompt + 5) == "Sysop has returned from DOS, You may now continue...";
    };
    ASSERT_TRUE(door.waitForConsole(whole)) << term.dump();
    EXPECT_EQ(term.rowText(prompt + 2), "Sysop has dropped to DOS.  Please wait a sec...");
    for (int row = prompt + 3; row <= 23; ++row)
        if (row != prompt + 5) {
            EXPECT_EQ(term.rowText(row), "") << row << "\n" << term.dump();
        }
    EXPECT_FALSE(term.contains("Type EXIT"));

    term.send("q\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
}

// EXIT, as the banner says, leaves bash and a POSIX shell alike, which
// have read the sysop's own start-up file first (~/.bashrc, or the file
// ENV names); the door's own start-up file is gone afterwards, and ENV is
// the sysop's inside the shell.
TEST(ShellReturn, TypingExitAsTheBannerSaysComesBack) {
    struct Shell {
        const char* program;
        const char* startFile;  // the sysop's, in HOME
    };
    for (const Shell& shell : {Shell{"/bin/bash", ".bashrc"}, Shell{"/bin/sh", ".shrc"}}) {
        SCOPED_TRACE(shell.program);
        PtyTerminal term;
        DoorProcess door(term);
        const std::string home = door.directory().path().string();
        std::filesystem::create_directory(door.directory() / "tmp");
        door.directory().write(shell.startFile, "PS1='rb$ '\nSYSOP_MARK=read\n");
        door.setEnvironment("SHELL=" + std::string(shell.program));
        door.setEnvironment("HOME=" + home);
        door.setEnvironment("ENV=$HOME/.shrc");
        door.setEnvironment("TMPDIR=" + home + "/tmp");
        door.start({"LOCAL"});
        ASSERT_TRUE(door.waitForConsole(kQuestion)) << term.dump();
        ASSERT_TRUE(typeAndSettle(door, term, term, "y\r\r", [](const PtyTerminal& t) {
            return atBetPrompt(t, 25);
        })) << term.dump();
        term.send(kAltD);
        ASSERT_TRUE(door.waitForConsole([](const PtyTerminal& t) {
            return t.contains("Type EXIT to return") && t.rowText(2) == "rb$";
        })) << term.dump();
        term.send("echo \"mark=$SYSOP_MARK env=$ENV\"\r");
        ASSERT_TRUE(door.waitForConsole("mark=read env=$HOME/.shrc")) << term.dump();
        term.send("EXIT\r");
        ASSERT_TRUE(door.waitForConsole("Sysop has returned from DOS")) << term.dump();
        EXPECT_TRUE(std::filesystem::is_empty(door.directory() / "tmp"));
        term.send("q\r");
        EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    }
}

}  // namespace
}  // namespace rattlebone::testing
