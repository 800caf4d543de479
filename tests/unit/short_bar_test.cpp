// The status bar's one-row form, for a sysop's terminal of 24 rows.

#include <gtest/gtest.h>

#include <string>

#include "support/call_fixture.h"
#include "terminal/status_bar.h"

namespace rattlebone::testing {
namespace {

constexpr char kTitle[] = "Rattlebone 1.5";
constexpr char kRight[] = "  ALT-D=DOS F10=BBS F7=Chat ";

std::string padded(const std::string& name) {
    return name + std::string(name.size() < 30 ? 30 - name.size() : 0, ' ');
}

// Whatever the fields hold, the row is 80 characters: the name and the
// title at the left as far as they fit, the rest always whole at the right.
TEST(ShortBar, FieldsOnOneRow) {
    const std::string thirty(30, 'N');
    struct Case {
        std::string name, speed, minutes;
        std::string left;   // the row's start, up to its blanks
        std::string right;  // the row's end
    };
    const Case cases[] = {
        {padded("SYSOP"), "Local", " 998", " SYSOP  Rattlebone 1.5",
         "(Local)  998" + std::string(kRight)},
        {padded("JANE CALLER"), "38400", " 5", " JANE CALLER  Rattlebone 1.5",
         "(38400)  5  " + std::string(kRight)},
        // No room for the title after 30 characters of name.
        {thirty, "Local", "-1", " " + thirty, "(Local) -1  " + std::string(kRight)},
        // A name longer than the room is cut one blank before the speed;
        // a long speed is cut to ten characters.
        {std::string(60, 'L'), "115200 ARQ/V42BIS", "9999", " " + std::string(35, 'L'),
         "(115200 AR 9999" + std::string(kRight)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string row = StatusBar::shortBarText(c.name, kTitle, c.speed, c.minutes);
        ASSERT_EQ(row.size(), 80u);
        EXPECT_TRUE(row.starts_with(c.left + " ")) << row;
        EXPECT_TRUE(row.ends_with(" " + c.right)) << row;
        EXPECT_EQ(row.find_first_not_of(' ', c.left.size()), 80 - c.right.size()) << row;
    }
}

// The one-row bar keeps the clock of the two-row bar, and is gone once its
// rows hold something else.
TEST(ShortBar, FollowsTheClockAndGoesWithTheRows) {
    CallFixture f;
    f.local(false);
    f.ctx.minutesLeft = "101";
    f.start();
    auto text = [&] {
        const ConsoleModel::Row* bar = f.rt.console().shortBar();
        std::string row;
        if (bar != nullptr)
            for (const Cell& cell : *bar) row += static_cast<char>(cell.ch);
        return row;
    };
    EXPECT_EQ(text(), StatusBar::shortBarText(f.ctx.callerName, kTitle, "Local", " 100"));
    const ConsoleModel::Row& bar = *f.rt.console().shortBar();
    EXPECT_EQ(bar[0].fg, 15);
    EXPECT_EQ(bar[79].bg, 1);
    f.clockAt(1);
    f.term.printLine();
    EXPECT_EQ(text(), StatusBar::shortBarText(f.ctx.callerName, kTitle, "Local", " 99"));

    ConsoleModel& console = f.rt.console();
    console.setWindow(1, 25);
    console.locate(25, 2);
    console.print("Carrier");
    EXPECT_EQ(console.shortBar(), nullptr);
}

}  // namespace
}  // namespace rattlebone::testing
