// The door binary run end to end on a pseudo-terminal: start-up, the ANSI
// question, the status bar, the ways a call ends and what it leaves behind.

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "door/command_line_options.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kQuestion[] = "Do you want ANSI? (y/n): ";

// An 80-column row made of texts placed at 1-based columns, trailing blanks
// trimmed as rowText() gives it.
std::string rowOf(std::initializer_list<std::pair<int, std::string>> pieces) {
    std::string row(80, ' ');
    for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The sysop's screen while a LOCAL call waits at the ANSI question, as the
// call starts: 998 minutes on the bar.
std::vector<std::string> questionScreen() {
    std::vector<std::string> rows(25);
    rows[0] = "Do you want ANSI? (y/n):";
    rows[23] = rowOf({{2, "Sysop"}, {32, "Rattlebone 1.5"}, {60, "(Local)"}, {76, " 998"}});
    rows[24] = rowOf({{2, "[ALT-D]=Drop to DOS"}, {24, "[F10]=Return to BBS"}, {49, "[F7]=Chat"}});
    return rows;
}

// The part of an 80x25 picture that a terminal of another size shows: its
// top-left corner, and nothing beyond the 80x25 area.
std::string visiblePart(const std::vector<std::string>& picture, const PtyTerminal& term, int row) {
    if (row > static_cast<int>(picture.size())) return "";
    std::string text =
        picture[row - 1].substr(0, std::min<std::size_t>(picture[row - 1].size(), term.columns()));
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Whether a row of the screen is the row of the picture. The bar's minutes
// are 998 as the call starts and 997 from the first whole second after it,
// which the waiting door shows at once, so either will do.
bool sameRow(const std::string& shown, const std::string& pictured) {
    if (shown == pictured) return true;
    std::string later = pictured;
    if (later.size() < 79 || later.compare(75, 4, " 998") != 0) return false;
    return shown == later.replace(75, 4, " 997");
}

// Whether `text` has the shape of `pattern`, where '#' stands for one digit
// and '*' for one digit or more.
bool hasShape(std::string_view text, std::string_view pattern) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t t = 0;
    for (char p : pattern) {
        if (p == '#' || p == '*') {
            if (t >= text.size() || !digit(text[t])) return false;
            ++t;
            while (p == '*' && t < text.size() && digit(text[t])) ++t;
        } else {
            if (t >= text.size() || text[t] != p) return false;
            ++t;
        }
    }
    return t == text.size();
}

// The whole question screen is there (a paint can arrive in pieces), with
// the cursor after the question.
bool showsQuestion(const PtyTerminal& term) {
    const std::vector<std::string> expected = questionScreen();
    for (int row = 1; row <= term.rows(); ++row)
        if (!sameRow(term.rowText(row), visiblePart(expected, term, row))) return false;
    return term.cursorRow() == 1 && term.cursorColumn() == 26;
}

// Starts a LOCAL call and waits for the ANSI question.
void startLocalCall(DoorProcess& door) {
    door.start({"LOCAL"});
    ASSERT_TRUE(door.waitForConsole(showsQuestion)) << door.console().dump();
}

void expectTerminalRestored(const PtyTerminal& term, const termios& before) {
    termios after = term.slaveModes();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before.c_cc)));
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_FALSE(term.alternateScreen());
}

void expectClosingLines(const PtyTerminal& term) {
    int row = term.findRow("Closing Rattlebone");
    ASSERT_NE(row, 0) << term.dump();
    EXPECT_EQ(term.rowText(row), "Closing Rattlebone");
    EXPECT_EQ(term.rowText(row + 1), "Now Returning to BBS");
    EXPECT_EQ(term.cell(row, 1).fg, 11);
    EXPECT_EQ(term.cell(row, 9).fg, 14);
    EXPECT_EQ(term.cell(row + 1, 1).fg, 10);
}

TEST(DoorStart, EmptyCommandLineEndsAtOnce) {
    // No arguments, or only blanks: the command line is empty either way.
    const std::vector<std::vector<std::string>> commandLines = {{}, {"   "}, {"", ""}};
    for (const auto& arguments : commandLines) {
        PtyTerminal term;
        const termios before = term.slaveModes();
        DoorProcess door(term);
        door.captureStandardError();
        door.start(arguments);
        EXPECT_EQ(door.waitExit(), ProcessEnd::exited(2)) << arguments.size() << " arguments";
        EXPECT_EQ(term.rowText(1), "NO CONFIGURATION FILE GIVEN") << term.dump();
        // The usage on standard error alone, the screen left as it was.
        EXPECT_EQ(door.standardError(), CommandLineOptions::usageLine() + "\n");
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(term.rowText(row), "") << term.dump();
        EXPECT_FALSE(door.directory().exists("door.ERR"));
        expectTerminalRestored(term, before);
    }
}

TEST(LocalCall, QuestionAndStatusBarOnAnAnsiScreen) {
    PtyTerminal term;
    DoorProcess door(term);
    // The wait for the question has matched every row of the screen.
    ASSERT_NO_FATAL_FAILURE(startLocalCall(door));

    for (int row = 24; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            ScreenCell cell = term.cell(row, column);
            EXPECT_EQ(cell.fg, 15) << "row " << row << " column " << column;
            EXPECT_EQ(cell.bg, 1) << "row " << row << " column " << column;
        }
    }
    for (int column = 1; column <= 25; ++column) {
        EXPECT_EQ(term.cell(1, column).fg, 10) << "column " << column;
        EXPECT_EQ(term.cell(1, column).bg, 0) << "column " << column;
    }
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_TRUE(term.alternateScreen());
    termios raw = term.slaveModes();
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ECHO);

    term.send("n\r\rq\r");  // the answer, ENTER at the title, quit at the bet
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
}

// Answers typed at the ANSI question, one after another; only the last one
// is a Y or an N.
struct AnswerCase {
    const char* name;
    std::vector<std::string> answers;
};

void PrintTo(const AnswerCase& answerCase, std::ostream* out) {
    *out << answerCase.name;
}

class AnsiAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnsiAnswers, AskUntilYesOrNoThenClose) {
    PtyTerminal term;
    const termios before = term.slaveModes();
    DoorProcess door(term);
    ASSERT_NO_FATAL_FAILURE(startLocalCall(door));

    const std::vector<std::string>& answers = GetParam().answers;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        term.send(answers[i]);
        // The answer is echoed after the question, in colour 15.
        ASSERT_TRUE(door.waitForConsole([&](const PtyTerminal& t) {
            return t.rowText(1) == kQuestion + answers[i];
        })) << term.dump();
        EXPECT_EQ(term.cell(1, 26).fg, 15);
        term.send("\r");
        if (i + 1 < answers.size()) {
            // Not an answer: the screen is cleared and the question asked
            // again, with the bar still in place.
            ASSERT_TRUE(door.waitForConsole(showsQuestion)) << term.dump();
            EXPECT_FALSE(term.contains("Closing"));
        }
    }
    term.send("\rq\r");  // ENTER at the title, quit at the first bet
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    // The play ends on a cleared screen with the closing lines at its top.
    EXPECT_EQ(term.findRow("Closing Rattlebone"), 1) << term.dump();
    expectClosingLines(term);
    expectTerminalRestored(term, before);
}

INSTANTIATE_TEST_SUITE_P(LocalCall, AnsiAnswers,
                         ::testing::Values(AnswerCase{"Yes", {"y"}},
                                           AnswerCase{"OtherThenNo", {"x", "n"}}),
                         [](const auto& info) { return info.param.name; });

TEST(ConfigFile, EightLinesFailThroughTheErrorTrap) {
    PtyTerminal term;
    const termios before = term.slaveModes();
    DoorProcess door(term);
    door.directory().write("door.cfg",
                           "TEST BBS\nline 2\nline 3\nDOOR.SYS\nDOOR.SYS\nRATLBONE.BBS\n"
                           "RATLBONE.SCR\n3\n");
    door.captureStandardError();
    door.start({"--console", "door.cfg"});
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(1));
    EXPECT_EQ(door.standardError(), "rattlebone: cannot read the configuration " +
                                        (door.directory() / "door.cfg").string() +
                                        ": it has 8 lines, and the door reads 9: add line 9 "
                                        "(the locked speed, or NO)\n");

    const std::string log = door.directory().read("door.ERR");
    EXPECT_TRUE(hasShape(log, "Rattlebone ERROR 62 at line * on ##-##-#### at ##:##:##\r\n"))
        << "door.ERR: " << log;
    expectClosingLines(term);
    expectTerminalRestored(term, before);
}

// Terminals of 80x25 and larger: the door paints its screen in the
// top-left corner, and nothing else. (80x24 shows the status bar on one
// row, and a smaller one a notice that asks for a larger window:
// sysop_screen_test.cpp.)
class TerminalSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TerminalSizes, LocalCallShowsTheTopLeftCorner) {
    const auto [rows, columns] = GetParam();
    PtyTerminal term(rows, columns);
    const termios before = term.slaveModes();
    DoorProcess door(term);
    ASSERT_NO_FATAL_FAILURE(startLocalCall(door));

    const std::vector<std::string> expected = questionScreen();
    for (int row = 1; row <= rows; ++row)
        EXPECT_TRUE(sameRow(term.rowText(row), visiblePart(expected, term, row)))
            << "row " << row << "\n"
            << term.dump();
    if (rows > 25 && columns > 80) {
        // The blue of the bar stops at column 80.
        EXPECT_EQ(term.cell(24, 80).bg, 1);
        EXPECT_EQ(term.cell(24, 81).bg, 0);
        EXPECT_EQ(term.cell(26, 1).bg, 0);
    }

    term.send("y\r\rq\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    std::vector<std::string> closing(25);
    closing[0] = "Closing Rattlebone";
    closing[1] = "Now Returning to BBS";
    for (int row = 1; row <= std::min(rows, 23); ++row)
        EXPECT_EQ(term.rowText(row), visiblePart(closing, term, row)) << "row " << row << "\n"
                                                                      << term.dump();
    for (int row = 26; row <= rows; ++row) EXPECT_EQ(term.rowText(row), "") << "row " << row;
    expectTerminalRestored(term, before);
}

INSTANTIATE_TEST_SUITE_P(LocalCall, TerminalSizes,
                         ::testing::Values(std::pair{25, 80}, std::pair{30, 100}),
                         [](const auto& info) {
                             return std::to_string(info.param.second) + "x" +
                                    std::to_string(info.param.first);
                         });

// Started in a window too small for the screen (which then shows only a
// notice), the door paints the whole screen once the window has grown.
TEST(LocalCall, GrownWindowIsRepaintedWhole) {
    PtyTerminal term(20, 60);
    DoorProcess door(term);
    door.start({"LOCAL"});
    ASSERT_TRUE(door.waitForConsole("enlarge the window to 80x24")) << term.dump();
    term.resize(25, 80);
    const std::vector<std::string> expected = questionScreen();
    EXPECT_TRUE(door.waitForConsole([&](const PtyTerminal& t) {
        return sameRow(t.rowText(24), expected[23]) && t.rowText(25) == expected[24];
    })) << term.dump();
    EXPECT_EQ(term.rowText(1), expected[0]);
    EXPECT_EQ(term.cell(25, 80).bg, 1);
    term.send("y\r\rq\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
}

TEST(LocalCall, SigtermAtTheQuestionEndsTheCall) {
    PtyTerminal term;
    const termios before = term.slaveModes();
    DoorProcess door(term);
    ASSERT_NO_FATAL_FAILURE(startLocalCall(door));
    door.signal(SIGTERM);
    // The question waits for a key for many seconds at a time; the signal
    // has to cut that wait short.
    EXPECT_EQ(door.waitExit(1s), ProcessEnd::exited(143));
    // Ended from outside: no closing sequence.
    EXPECT_FALSE(term.contains("Closing")) << term.dump();
    expectTerminalRestored(term, before);
}

TEST(LocalCall, HangUpOfTheSysopTerminalEndsTheCall) {
    PtyTerminal term;
    DoorProcess door(term);
    ASSERT_NO_FATAL_FAILURE(startLocalCall(door));
    // The terminal window goes away: the door gets SIGHUP and must end
    // (with the ledger as it was), not wait or spin on a dead terminal.
    term.hangUp();
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(3));
}

TEST(LocalCall, IdleAtTheQuestionUsesNoCpu) {
    PtyTerminal term;
    DoorProcess door(term);
    ASSERT_NO_FATAL_FAILURE(startLocalCall(door));
    const auto used = door.cpuTime();
    ASSERT_GE(used.count(), 0);
    // A second with nothing typed: the door must sleep, not spin.
    EXPECT_FALSE(door.waitForConsole([](const PtyTerminal& t) { return !showsQuestion(t); }, 1s));
    EXPECT_LT(door.cpuTime() - used, 50ms);
    term.send("n\r\rq\r");  // the answer, ENTER at the title, quit at the bet
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
}

}  // namespace
}  // namespace rattlebone::testing
