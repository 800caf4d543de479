#include <gtest/gtest.h>

#include <string>

#include "console/console_model.h"

namespace rattlebone {
namespace {

std::string trimmed(const ConsoleModel& console, int row) {
    std::string text = console.rowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Fills every row with its own number so that moved or cleared rows show.
void numberRows(ConsoleModel& console) {
    for (int r = 1; r <= ConsoleModel::kRows; ++r) {
        console.locate(r, 1);
        console.print("row" + std::to_string(r));
    }
}

TEST(ConsoleModel, WindowConfinesPrintingScrollingAndClearing) {
    ConsoleModel console;
    numberRows(console);
    console.setWindow(5, 7);
    EXPECT_EQ(console.cursorRow(), 5);
    EXPECT_EQ(console.cursorColumn(), 1);
    console.clearWindow();
    EXPECT_EQ(trimmed(console, 4), "row4");
    EXPECT_EQ(trimmed(console, 5), "");
    EXPECT_EQ(trimmed(console, 8), "row8");
    for (const char* line : {"a", "b", "c", "d"}) console.printLine(line);
    // Four line ends in a three-row window: the window scrolled twice and
    // the cursor stays on its bottom row.
    EXPECT_EQ(trimmed(console, 4), "row4");
    EXPECT_EQ(trimmed(console, 5), "c");
    EXPECT_EQ(trimmed(console, 6), "d");
    EXPECT_EQ(trimmed(console, 7), "");
    EXPECT_EQ(trimmed(console, 8), "row8");
    EXPECT_EQ(console.cursorRow(), 7);

    console.setColour(14, 1);
    console.clearWindow();
    EXPECT_EQ(trimmed(console, 4), "row4");
    EXPECT_EQ(console.cell(4, 1).bg, 0);
    EXPECT_EQ(trimmed(console, 8), "row8");
    for (int r = 5; r <= 7; ++r) {
        EXPECT_EQ(trimmed(console, r), "");
        EXPECT_EQ(console.cell(r, 1).bg, 1);
    }
    EXPECT_EQ(console.cursorRow(), 5);
}

TEST(ConsoleModel, ControlBytesBellLineEndAndCursorLeft) {
    ConsoleModel console;
    console.print("ab\x07");
    EXPECT_EQ(console.bells(), 1u);
    EXPECT_EQ(trimmed(console, 1), "ab");
    EXPECT_EQ(console.cursorColumn(), 3);

    console.print("c\x1d\x1dX");
    EXPECT_EQ(trimmed(console, 1), "aXc");

    console.print("\rnext");
    EXPECT_EQ(trimmed(console, 2), "next");
    EXPECT_EQ(console.cursorRow(), 2);

    // The door's local erase: left, blank, left.
    console.print("\x1d \x1d");
    EXPECT_EQ(trimmed(console, 2), "nex");
    EXPECT_EQ(console.cursorColumn(), 4);
}

TEST(ConsoleModel, TabToColumn) {
    struct Case {
        int startColumn;
        int n;
        int row;     // row after the tab (starting on row 1)
        int column;  // column after the tab
    };
    const Case cases[] = {
        {10, 20, 1, 20},  // ahead: blanks up to column 20
        {10, 10, 1, 10},  // already there
        {10, 5, 2, 5},    // past n: column n of the next line
        {10, 0, 2, 1},    // below 1 counts as 1
        {1, -3, 1, 1},
    };
    for (const Case& c : cases) {
        ConsoleModel console;
        console.print(std::string(c.startColumn - 1, 'x'));
        console.tabTo(c.n);
        EXPECT_EQ(console.cursorRow(), c.row) << c.startColumn << " -> " << c.n;
        EXPECT_EQ(console.cursorColumn(), c.column) << c.startColumn << " -> " << c.n;
    }
}

TEST(ConsoleModel, LastCellOfTheScreenIsWrittenWithoutScrolling) {
    ConsoleModel console;
    numberRows(console);
    console.locate(25, 80);
    console.print("Z");
    EXPECT_EQ(console.cell(25, 80).ch, 'Z');
    EXPECT_EQ(trimmed(console, 1), "row1");
    EXPECT_EQ(trimmed(console, 24), "row24");
    EXPECT_EQ(console.cursorRow(), 25);
}

TEST(ConsoleModel, LineEndRightAfterColumn80AddsNoBlankLine) {
    ConsoleModel console;
    console.printLine(std::string(80, 'a'));
    EXPECT_EQ(console.cursorRow(), 2);
    EXPECT_EQ(console.cursorColumn(), 1);
    console.print("b");
    EXPECT_EQ(trimmed(console, 2), "b");

    // Without a line end, the 81st character wraps to the next row.
    ConsoleModel wrapping;
    wrapping.print(std::string(80, 'a') + "c");
    EXPECT_EQ(trimmed(wrapping, 2), "c");
    EXPECT_EQ(wrapping.cursorColumn(), 2);
}

TEST(ConsoleModel, PrintsInTheCurrentColour) {
    ConsoleModel console;
    console.setColour(14, 0);
    console.print("y");
    console.setColour(15, 1);
    console.print("w");
    EXPECT_EQ(console.cell(1, 1), (Cell{'y', 14, 0}));
    EXPECT_EQ(console.cell(1, 2), (Cell{'w', 15, 1}));
}

}  // namespace
}  // namespace rattlebone
