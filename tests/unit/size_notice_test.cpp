/*
 * Checks when a window counts as too small and how the notice asking for a larger one is laid out
 * in it. Both functions take rows first and then columns, and layout returns lines placed by row
 * and column counted from 0. The windows tried run from an ordinary one down to one of no size,
 * which gets no lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/size_notice.h"

namespace rattlebone {
namespace {

// 80x24 shows the screen with its status bar on one row.
TEST(SizeNotice, NeededBelowEightyByTwentyFour) {
    // One dimension too small is enough, however large the other is.
    EXPECT_TRUE(SizeNotice::needed(23, 80));
    EXPECT_TRUE(SizeNotice::needed(24, 79));
    EXPECT_TRUE(SizeNotice::needed(25, 79));
    EXPECT_TRUE(SizeNotice::needed(20, 70));
    EXPECT_FALSE(SizeNotice::needed(24, 80));
    EXPECT_FALSE(SizeNotice::needed(25, 80));
    EXPECT_FALSE(SizeNotice::needed(60, 200));
}

TEST(SizeNotice, ThreeCentredLinesInAnOrdinaryWindow) {
    const auto lines = SizeNotice::layout(23, 80);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Please enlarge the window to 80x24");
    EXPECT_EQ(lines[1].text, "(it is 80x23 now)");
    EXPECT_EQ(lines[2].text, "The game goes on meanwhile.");
    EXPECT_TRUE(lines[0].first);
    EXPECT_FALSE(lines[1].first);
    EXPECT_EQ(lines[0].row, 10);  // 10 rows above, 10 below
    // The text has 34 characters, so (80 - 34) / 2 = 23 blanks go before it. The second line has
    // 17, and 31.5 is rounded down to 31.
    EXPECT_EQ(lines[0].column, 23);
    EXPECT_EQ(lines[1].column, 31);
}

// However small the window, every line fits inside it, one per row, and
// what shows begins with the request to enlarge it.
TEST(SizeNotice, FitsAnyWindow) {
    struct Case {
        int rows, columns;
        const char* firstLine;
    };
    // Text breaks at blanks: 30 columns hold the 28 characters up to "to" but not 80x24. A word
    // wider than the window is cut, so 4 columns show "Plea".
    const Case cases[] = {
        {20, 70, "Please enlarge the window to 80x24"},
        {5, 30, "Please enlarge the window to"},
        {2, 10, "Please"},
        {1, 4, "Plea"},
        {24, 1, "P"},
        {3, 200, "Please enlarge the window to 80x24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const auto lines = SizeNotice::layout(c.rows, c.columns);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(static_cast<int>(lines.size()), c.rows);
        EXPECT_EQ(lines[0].text, c.firstLine);
        EXPECT_TRUE(lines[0].first);
        // Starts below row 0 so that the first line may stand there.
        int previousRow = -1;
        for (const SizeNotice::Line& line : lines) {
            EXPECT_GT(line.row, previousRow);
            EXPECT_LT(line.row, c.rows);
            EXPECT_GE(line.column, 0);
            EXPECT_LE(line.column + static_cast<int>(line.text.size()), c.columns) << line.text;
            EXPECT_FALSE(line.text.empty());
            previousRow = line.row;
        }
    }
    EXPECT_TRUE(SizeNotice::layout(0, 0).empty());
}

}  // namespace
}  // namespace rattlebone
