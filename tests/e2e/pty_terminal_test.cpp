// The emulated screen itself: what the end-to-end tests read off it has to
// be what a program wrote, colours in the door's own numbering.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/door_process.h"
#include "support/pty_terminal.h"

namespace rattlebone::testing {
namespace {

// Writes to the slave side, as a program running in the terminal would. The emulator reads the
// bytes from the other end, so a test has to wait for their effect before it looks at the screen.
void writeSlave(const PtyTerminal& term, std::string_view bytes) {
    ASSERT_EQ(::write(term.slaveDescriptor(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
}

TEST(PtyTerminal, CellsCarryTextAndPcColours) {
    struct Case {
        const char* bytes;
        std::string text;
        // PC numbering swaps the red and blue bits of the ANSI digit: 31 (red, 1) becomes 4 and 46
        // (cyan, 6) becomes 3. The 90s add 8, so 93 gives 6 + 8 = 14. Bold is kept apart and does
        // not brighten: 1;35 stays 5, not 13.
        int fg, bg;
        bool bold;
    } cases[] = {
        {"\x1b[97;44mW", "W", 15, 1, false},  // bright white on blue
        {"\x1b[92;40mg", "g", 10, 0, false},  // bright green
        {"\x1b[96mc", "c", 11, 0, false},     // bright cyan
        {"\x1b[93mY", "Y", 14, 0, false},     // yellow
        {"\x1b[31;46mr", "r", 4, 3, false},   // red on cyan
        {"\x1b[0;1;35mm", "m", 5, 0, true},   // magenta, bold
        {"\x1b[0m\u2554", "\u2554", 7, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh terminal for each case, so that no colour carries over and the text lands in the
        // top left cell.
        PtyTerminal term;
        writeSlave(term, c.bytes);
        ASSERT_TRUE(term.waitFor(c.text)) << c.bytes;
        ScreenCell cell = term.cell(1, 1);
        EXPECT_EQ(cell.text, c.text) << c.bytes;
        EXPECT_EQ(cell.fg, c.fg) << c.bytes;
        EXPECT_EQ(cell.bg, c.bg) << c.bytes;
        EXPECT_EQ(cell.bold, c.bold) << c.bytes;
        // One glyph moves the cursor by one cell, even the box corner, which takes three bytes in
        // UTF-8.
        EXPECT_EQ(term.cursorColumn(), 2) << c.bytes;
    }
}

TEST(PtyTerminal, TracksCursorAlternateScreenAndRawBytes) {
    PtyTerminal term(30, 100);
    // "hi" starts at column 7, after six blanks, and "z" stands at column 99, after 98. As the
    // last byte written, "z" is also the one to wait for.
    const std::string bytes = "\x1b[?1049h\x1b[?25l\x1b[5;7Hhi  \x1b[30;99Hz";
    writeSlave(term, bytes);
    ASSERT_TRUE(term.waitFor("z"));
    // The two blanks written after "hi" are gone: rowText() drops those at the end of a row.
    EXPECT_EQ(term.rowText(5), "      hi");
    EXPECT_EQ(term.rowText(30), std::string(98, ' ') + "z");
    EXPECT_EQ(term.cursorRow(), 30);
    EXPECT_FALSE(term.cursorVisible());
    EXPECT_TRUE(term.alternateScreen());
    // The single screen keeps what was painted after the switch back.
    writeSlave(term, "\x1b[?12;25h\x1b[?1049l");
    ASSERT_TRUE(term.waitFor([](const PtyTerminal& t) { return t.cursorVisible(); }));
    EXPECT_FALSE(term.alternateScreen());
    EXPECT_EQ(term.rowText(5), "      hi");
    // The raw stream keeps every escape sequence as it was written, whatever the screen made of
    // it.
    EXPECT_EQ(term.received(), bytes + "\x1b[?12;25h\x1b[?1049l");
}

// What a program writes after leaving the alternate screen lands on the
// main screen, beside what was there before it took the alternate one; the
// painted screen keeps the program's last picture.
TEST(PtyTerminal, MainScreenTakesWhatComesAfterTheAlternateScreen) {
    PtyTerminal term;
    writeSlave(term, "$ game\r\n\x1b[?1049h\x1b[H\x1b[2Jlast picture\x1b[?1049l\r\ngame over\r\n");
    // The wait has to look at the main screen, as the painted one does not get this line.
    ASSERT_TRUE(
        term.waitFor([](const PtyTerminal& t) { return t.mainScreenFindRow("game over") != 0; }));
    EXPECT_EQ(term.rowText(1), "last picture");
    EXPECT_EQ(term.findRow("game over"), 0);
    EXPECT_EQ(term.mainScreenRowText(1), "$ game");
    // "$ game" and its line break left the main cursor on row 2. Leaving the alternate screen
    // brings it back there, and the next line break moves it to row 3.
    EXPECT_EQ(term.mainScreenFindRow("game over"), 3);
    EXPECT_EQ(term.mainScreenFindRow("last picture"), 0);
    // Taking the alternate screen again paints there once more.
    writeSlave(term, "\x1b[?1049h\x1b[Hagain");
    ASSERT_TRUE(term.waitFor("again"));
    // Switching erases nothing here: "again" covers just the five cells of "last " and the rest of
    // the old picture stays.
    EXPECT_EQ(term.rowText(1), "againpicture");
}

TEST(PtyTerminal, CallerLineShowsCodePage437Glyphs) {
    PtyTerminal term(25, 80, PtyTerminal::Encoding::kCp437);
    writeSlave(term, "\x1b[33m\xC9\xCD\xBB\r\n\xB0\xDB");
    ASSERT_TRUE(term.waitFor("\u2591"));
    EXPECT_EQ(term.rowText(1), "\u2554\u2550\u2557");
    EXPECT_EQ(term.rowText(2), "\u2591\u2588");
    // Plain 33 is red and green without brightness, 4 + 2 = 6 in PC numbering.
    EXPECT_EQ(term.cell(1, 1).fg, 6);
}

TEST(PtyTerminal, WaitingForWhatNeverComesReturnsFalse) {
    PtyTerminal term;
    writeSlave(term, "something else");
    // The wait is bound to run its full length, so it is kept short.
    EXPECT_FALSE(term.waitFor("never", std::chrono::milliseconds(50)));
    EXPECT_EQ(term.rowText(1), "something else");
}

TEST(DoorProcess, ChildGetsTheTerminalAndOnlyTheGivenDescriptors) {
    PtyTerminal term;
    PtyTerminal line;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    DoorProcess door(term);
    door.attach(line);
    door.passDescriptor(pipeEnds[1], 5);
    door.start({"LOCAL"});
    // Once the question shows, the door itself is running, so /proc describes it and not a child
    // still being set up.
    ASSERT_TRUE(door.waitForConsole("Do you want ANSI?")) << term.dump();

    const std::filesystem::path fds = "/proc/" + std::to_string(door.pid()) + "/fd";
    for (int fd : {0, 1, 2})
        EXPECT_EQ(std::filesystem::read_symlink(fds / std::to_string(fd)).string(),
                  term.slavePath());
    // A pipe's link names the pipe and not a path, so equal links mean that descriptor 5 belongs
    // to the pipe made above.
    EXPECT_EQ(std::filesystem::read_symlink(fds / "5"),
              std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(pipeEnds[1])));
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        // A descriptor may close between the listing and this read; the error code then leaves
        // `target` empty instead of throwing.
        std::error_code ignored;
        std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        // /dev/ptmx is the master side of a terminal. A child that held one would keep that
        // terminal open after the test had closed it.
        EXPECT_NE(target, "/dev/ptmx") << entry.path();
        EXPECT_NE(target, line.slavePath()) << entry.path();
    }
    EXPECT_EQ(std::filesystem::canonical("/proc/" + std::to_string(door.pid()) + "/cwd"),
              std::filesystem::canonical(door.directory().path()));
    std::ifstream environ("/proc/" + std::to_string(door.pid()) + "/environ");
    std::stringstream all;
    all << environ.rdbuf();
    // Entries in environ are separated by NUL bytes. The NUL put in front lets the first entry
    // match too, and the one in the pattern keeps a name that merely ends in TERM from matching.
    // The length 6 is needed because a plain C string would end at that NUL.
    EXPECT_NE((std::string(1, '\0') + all.str())
                  .find(std::string("\0TERM=", 6) + DoorProcess::terminalType()),
              std::string::npos);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    // All the answers are typed ahead in one go: y for ANSI, ENTER at the title, q at the first
    // bet.
    term.send("y\r\rq\r");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
}

}  // namespace
}  // namespace rattlebone::testing
