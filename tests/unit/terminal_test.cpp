/*
 * Drives the terminal's output routines through a CallFixture and compares two results: the bytes
 * recorded for the caller's line and the cells and cursor of the local console. Text waits in
 * pendingLine, with an optional escape sequence in pendingPrefix, until a colour routine or
 * printLine uses it up. The recorded bytes pile up through a test unless cleared, so later
 * expectations repeat the earlier output. Whether start has run matters as well: without it, the
 * first coloured piece goes out in normal intensity.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/call_fixture.h"
#include "text/cp437.h"

namespace rattlebone::testing {
namespace {

// One row for each bright colour routine, held as a member pointer so that the same checks can run
// on all of them.
struct ColourRoutine {
    const char* name;
    void (Terminal::*routine)();
    // The bright colour number on the local console; the normal one is 8 lower, so 9 becomes 1.
    int colour;
    const char* sequence;  // after ESC
};

// Console and ANSI number their colours differently: red is 12 on the console but 31 in the
// sequence. The sequences hold no intensity, which is switched separately with ESC[1m and ESC[0m.
const ColourRoutine kColourRoutines[] = {
    {"printBlue", &Terminal::printBlue, 9, "[34;40m"},
    {"printGreen", &Terminal::printGreen, 10, "[32;40m"},
    {"printCyan", &Terminal::printCyan, 11, "[36;40m"},
    {"printRed", &Terminal::printRed, 12, "[31;40m"},
    {"printYellow", &Terminal::printYellow, 14, "[33;40m"},
    {"printWhite", &Terminal::printWhite, 15, "[37;40m"},
};

TEST(TerminalColour, BrightRoutineSendsItsSequenceThenTheText) {
    for (const ColourRoutine& r : kColourRoutines) {
        // Intensity carries over from piece to piece, so each routine needs a fixture of its own.
        CallFixture f;
        f.remote(true);
        f.start();  // the status bar's drawing has put the caller in bold
        f.term.pendingLine = "abc";
        (f.term.*r.routine)();
        EXPECT_EQ(f.sent(), esc(r.sequence) + "abc") << r.name;
        EXPECT_EQ(f.rt.console().cell(1, 1), (Cell{'a', static_cast<std::uint8_t>(r.colour), 0}))
            << r.name;
        // Three characters printed from column 1 leave the cursor in column 4.
        EXPECT_EQ(f.rt.console().cursorColumn(), 4) << r.name;
        // Neither the text nor the sequence is left pending for the next line.
        f.term.printLine();
        EXPECT_EQ(f.sent(), esc(r.sequence) + "abc\r\n") << r.name;
    }
}

TEST(TerminalColour, NormalIntensityPieceIsWrappedInResetAndBold) {
    for (const ColourRoutine& r : kColourRoutines) {
        // The first piece of a run, before anything has switched bold on.
        CallFixture f;
        f.remote(true);
        f.term.pendingLine = "abc";
        (f.term.*r.routine)();
        // For printBlue this is ESC[0m, ESC[34;40m, abc, ESC[1m: the reset makes the piece normal,
        // and bold is switched on only after the text.
        EXPECT_EQ(f.sent(), esc("[0m") + esc(r.sequence) + "abc" + esc("[1m")) << r.name;
        EXPECT_EQ(f.rt.console().cell(1, 1).fg, r.colour - 8) << r.name;
        // Bold stays on: the next piece is bright, with no reset around it.
        f.term.pendingLine = "d";
        (f.term.*r.routine)();
        EXPECT_EQ(f.sent(),
                  esc("[0m") + esc(r.sequence) + "abc" + esc("[1m") + esc(r.sequence) + "d")
            << r.name;
        EXPECT_EQ(f.rt.console().cell(1, 4).fg, r.colour) << r.name;
    }
}

// The normal-then-bright rule still holds on the local screen without colour on the line: 14 is
// shown as 6 for the first piece, and 12 stays 12 for the second.
TEST(TerminalColour, MonoSendsBareTextAndKeepsLocalColours) {
    CallFixture f;
    f.remote(false);
    f.term.print("dim", 14);
    f.term.print("lit", 12);
    EXPECT_EQ(f.sent(), "dimlit");
    EXPECT_EQ(f.rt.console().cell(1, 1).fg, 6);
    EXPECT_EQ(f.rt.console().cell(1, 4).fg, 12);
}

TEST(TerminalColour, EmptyPieceOnlySwitchesColour) {
    CallFixture f;
    f.remote(true);
    // With bold already on, the white sequence stands alone, with no reset or bold around it.
    f.start();
    f.term.printWhite();
    EXPECT_EQ(f.sent(), esc("[37;40m"));
    EXPECT_EQ(f.rt.console().foreground(), 15);
    EXPECT_EQ(f.rt.console().cursorColumn(), 1);
}

TEST(TerminalColour, EachPieceEndsWithTheCarrierTest) {
    CallFixture f;
    f.remote(true);
    f.rt.setCarrier(false);
    f.term.pendingLine = "abc";
    // The carrier is down before the piece is printed, so the routine itself has to end the call;
    // ends turns that into an exit status to compare.
    EXPECT_EQ(CallFixture::ends([&] { f.term.printGreen(); }), ExitStatus::kCarrierLost);
    EXPECT_TRUE(f.rt.screenContains("Carrier Dropped"));
}

TEST(TerminalPrintLine, CallerBytes) {
    struct Case {
        const char* what;
        bool lineFeed;
        bool noNewline;
        std::string prefix;
        std::string text;
        std::string sent;
    };
    // The line feed setting changes only what the caller gets: without it the line ends in CR
    // alone, yet the local cursor still moves to row 2. An unfinished line sends neither CR nor
    // LF.
    const Case cases[] = {
        {"line with LF", true, false, "", "abc", "abc\r\n"},
        {"line without LF", false, false, "", "abc", "abc\r"},
        {"empty line", true, false, "", "", "\r\n"},
        {"unfinished line", true, true, "", "abc", "abc"},
        {"unfinished empty line", true, true, "", "", ""},
        {"prefix goes first", true, false, esc("[3;44H"), "abc", esc("[3;44H") + "abc\r\n"},
        {"prefix of an unfinished line", false, true, esc("[2J"), "x", esc("[2J") + "x"},
    };
    for (const Case& c : cases) {
        CallFixture f;
        f.remote(true, c.lineFeed);
        f.term.pendingPrefix = c.prefix;
        f.term.pendingLine = c.text;
        f.term.noNewline = c.noNewline;
        f.term.printLine();
        EXPECT_EQ(f.sent(), c.sent) << c.what;
        // The prefix goes to the caller only; the local row holds the bare text.
        EXPECT_EQ(f.rt.screenRow(1), c.text) << c.what;
        EXPECT_EQ(f.rt.console().cursorRow(), c.noNewline ? 1 : 2) << c.what;
        // The line's state is spent: the next line is a line end alone.
        f.rt.line().sent.clear();
        // Anything left in the prefix, the text or noNewline would show here as extra bytes or a
        // missing line end.
        f.term.printLine();
        EXPECT_EQ(f.sent(), c.lineFeed ? "\r\n" : "\r") << c.what;
    }
}

TEST(TerminalPrintLine, KeepsTheConsoleColourAndTestsTheCarrier) {
    CallFixture f;
    f.remote(false);
    // Set on the console directly, past the colour routines, to show that printLine prints in
    // whatever colour it finds.
    f.rt.console().setColour(13, 0);
    f.term.pendingLine = "abc";
    f.term.printLine();
    EXPECT_EQ(f.rt.console().cell(1, 1).fg, 13);

    f.rt.setCarrier(false);
    f.term.noNewline = true;  // even a line that prints nothing tests it
    EXPECT_EQ(CallFixture::ends([&] { f.term.printLine(); }), ExitStatus::kCarrierLost);
}

TEST(TerminalCursor, AnsiMovesBothCursorsAndPrintLineRepeatsTheSequence) {
    CallFixture f;
    f.remote(true);
    f.term.cursorRow = "3";
    f.term.cursorColumn = "44";
    f.term.moveCursor();
    EXPECT_EQ(f.sent(), esc("[3;44H"));
    EXPECT_EQ(f.rt.console().cursorRow(), 3);
    EXPECT_EQ(f.rt.console().cursorColumn(), 44);
    f.term.pendingLine = "abc";
    f.term.printLine();
    // moveCursor sends the sequence and also keeps it as the next line's prefix. The repeat does
    // not shift the text, as the position is absolute.
    EXPECT_EQ(f.sent(), esc("[3;44H") + esc("[3;44H") + "abc\r\n");
    EXPECT_EQ(f.rt.screenRow(3), std::string(43, ' ') + "abc");
}

TEST(TerminalCursor, SequenceUsesTheTextsUnpadded) {
    CallFixture f;
    f.remote(true);
    f.start();
    // Row first, then column, the order the sequence itself uses.
    f.term.at(10, 5);
    EXPECT_EQ(f.sent(), esc("[10;5H"));
    // A colour routine replaces the cursor sequence with its own.
    f.term.print("x", 15);
    EXPECT_EQ(f.sent(), esc("[10;5H") + esc("[37;40m") + "x");
}

// Without colour the caller gets no cursor sequence, so the local cursor must stay put too: it
// remains in column 3, just after "ab".
TEST(TerminalCursor, MonoMovesNeitherCursor) {
    CallFixture f;
    f.remote(false);
    f.term.print("ab", 15);
    f.term.at(3, 44);
    EXPECT_EQ(f.sent(), "ab");
    EXPECT_EQ(f.rt.console().cursorRow(), 1);
    EXPECT_EQ(f.rt.console().cursorColumn(), 3);
    // No sequence is kept for the next line either.
    f.term.printLine();
    EXPECT_EQ(f.sent(), "ab\r\n");
}

TEST(TerminalStatusMessage, SendsCarriageReturnOnlyAndLeavesTheLineState) {
    CallFixture f;
    // Line feeds are on here, which shows that the status message leaves out the LF whatever the
    // setting.
    f.remote(true, true);
    f.term.pendingLine = "half";
    f.term.pendingPrefix = esc("[32;40m");
    f.term.noNewline = true;
    f.term.statusMessage = "TIME LIMIT EXCEEDED!";
    f.term.printStatusMessage();
    EXPECT_EQ(f.sent(), "TIME LIMIT EXCEEDED!\r");
    EXPECT_EQ(f.rt.screenRow(1), "TIME LIMIT EXCEEDED!");
    EXPECT_EQ(f.rt.console().cursorRow(), 2);
    // The unfinished line goes on where it was.
    f.term.printLine();
    // The prefix, the text and noNewline all outlive the message: the half line follows with its
    // colour sequence and no line end.
    EXPECT_EQ(f.sent(), "TIME LIMIT EXCEEDED!\r" + esc("[32;40m") + "half");
    EXPECT_EQ(f.rt.screenRow(2), "half");
}

// A local call prints the same texts but never writes to the line, even
// when a port happens to be open, and never reads the UART.
TEST(TerminalLocal, NothingReachesTheSerialPortOrTheUart) {
    CallFixture f;
    f.local(true);
    f.rt.serial().open("COM1:2400,N,8,1");
    // With no carrier a remote call would end at its first piece; a local one has to run on.
    f.rt.setCarrier(false);
    f.term.print("Closing ", 11);
    f.term.print("Rattlebone", 14);
    f.term.printLine();
    f.term.at(5, 10);
    f.term.pendingLine = "moved";
    f.term.printLine();
    f.term.statusMessage = "status";
    f.term.printStatusMessage();
    f.term.noNewline = true;
    f.term.printLine();
    EXPECT_EQ(f.sent(), "");
    EXPECT_TRUE(f.rt.ports().reads.empty());
    EXPECT_TRUE(f.rt.ports().writes.empty());
    EXPECT_EQ(f.rt.screenRow(1), "Closing Rattlebone");
    // Column 10 leaves nine blanks before the text. Finishing this line takes the cursor to row 6,
    // where the status message lands.
    EXPECT_EQ(f.rt.screenRow(5), "         moved");
    EXPECT_EQ(f.rt.screenRow(6), "status");
    EXPECT_EQ(f.rt.console().cell(1, 1).fg, 3);  // first piece: normal intensity
    // "Closing " fills columns 1 to 8, so column 9 is the second piece, by then in bright
    // intensity.
    EXPECT_EQ(f.rt.console().cell(1, 9).fg, 14);
}

TEST(TerminalUtf8, CallerGetsUtf8AndEscapeSequencesUnchanged) {
    // A frame piece and a line with a bell, as the board draws them.
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "utf8" : "code page 437");
        CallOptions options;
        // The options go in through the constructor, so the choice has to be made before the
        // fixture exists.
        options.utf8 = utf8;
        CallFixture f("TEST", options);
        f.remote(true);
        f.start();
        f.term.print(cp437("╔══╗"), 14);
        // The bell is added after the conversion to code page 437 and has to reach the caller as
        // the single byte 0x07 in both modes.
        f.term.pendingLine = cp437("║ ░▒▓ é") + "\x07";
        f.term.printLine();
        // Each frame character is one byte in code page 437 and three in UTF-8: 0xC9 goes out as
        // E2 95 94.
        const std::string frame =
            utf8 ? "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97" : "\xC9\xCD\xCD\xBB";
        const std::string line = utf8 ? "║ ░▒▓ é" : "\xBA \xB0\xB1\xB2 \x82";
        EXPECT_EQ(f.sent(), esc("[33;40m") + frame + line + "\x07\r\n");
        // The local screen holds code page 437 either way.
        EXPECT_EQ(f.rt.console().cell(1, 1).ch, 0xC9);
    }
}

}  // namespace
}  // namespace rattlebone::testing
