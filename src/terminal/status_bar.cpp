#include "terminal/status_bar.h"

#include <algorithm>
#include <cmath>

#include "terminal/terminal.h"
#include "text/number_text.h"

namespace rattlebone {
namespace {

constexpr int kBarRow = 24;
constexpr int kLegendRow = 25;
constexpr int kMinutesColumn = 76;
constexpr int kSpeedColumn = 60;
// Columns 76-80 hold the minutes and their trailing blank.
constexpr std::size_t kMinutesWidth = 4;
// The one-row bar's hot keys, and the longest speed it shows.
constexpr char kShortLegend[] = "ALT-D=DOS F10=BBS F7=Chat";
constexpr std::size_t kShortSpeedWidth = 10;

}  // namespace

StatusBar::StatusBar(RuntimeServices& runtime, CallContext& call, Terminal& terminal)
    : runtime_(runtime), call_(call), terminal_(terminal) {}

namespace {

// The whole minutes left at `secondsOfDay`, as the bar shows them.
double wholeMinutesLeft(float endTime, double secondsOfDay) {
    return std::floor((static_cast<double>(endTime) - secondsOfDay) / 60.0);
}

}  // namespace

std::string StatusBar::minutesLeftText() {
    double left = wholeMinutesLeft(call_.endTime, runtime_.clock().secondsOfDay());
    std::string text = NumberText::ofSingle(static_cast<float>(left));
    if (text.size() <= kMinutesWidth) return text;
    // The field has four columns before its trailing blank. Four digits fill
    // it without their leading blank; a longer text would run past column 80
    // and scroll the screen, so it is capped.
    if (left >= 1000 && left <= 9999) return text.substr(1);
    return left < 0 ? "-999" : "9999";
}

void StatusBar::printMinutes(const std::string& text) {
    ConsoleModel& console = runtime_.console();
    console.locate(kBarRow, kMinutesColumn);
    console.setCursorVisible(false);
    console.setColour(15, 1);
    console.print(text);
}

void StatusBar::drawStatusBar() {
    ConsoleModel& console = runtime_.console();
    console.setWindow(1, 25);
    console.clearWindow();
    paintBar();
    sendBlankLine();
    console.locate(1, 1);
    console.setCursorVisible(true);
}

void StatusBar::redrawOverWindow() {
    ConsoleModel& console = runtime_.console();
    const int row = console.cursorRow();
    const int column = console.cursorColumn();
    console.setWindow(1, 25);
    paintBar();
    console.locate(row, column);
    sendBlankLine();
    console.setCursorVisible(true);
}

void StatusBar::paintBar() {
    ConsoleModel& console = runtime_.console();
    console.locate(kBarRow, 1);
    console.setCursorVisible(false);
    console.setColour(15, 1);
    terminal_.pendingLine = std::string(79, ' ');
    console.print(terminal_.pendingLine);

    shownMinutesLeft_ = minutesLeftText();
    drawn_ = true;
    std::string title = call_.programName + " " + call_.programVersion;
    int titleColumn = (79 - static_cast<int>(title.size())) / 2;

    // The name, the title and the speed share row 24 up to column 75: a
    // name too long for them is cut so the row never spills or scrolls.
    std::string name = call_.callerName;
    std::string speed = "(" + call_.speedShown + ")";
    console.locate(kBarRow, 2);
    // The name and the speed come from the drop file: their control bytes
    // are shown, never obeyed.
    console.printGlyphs(name.substr(0, kSpeedColumn - 2));
    if (console.cursorColumn() > titleColumn) titleColumn = console.cursorColumn() + 1;
    if (titleColumn + static_cast<int>(title.size()) <= kSpeedColumn) {
        console.locate(kBarRow, titleColumn);
        console.print(title);
    }
    console.locate(kBarRow, kSpeedColumn);
    console.printGlyphs(speed.substr(0, kMinutesColumn - kSpeedColumn));
    console.locate(kBarRow, kMinutesColumn);
    console.print(shownMinutesLeft_ + " ");
    console.newLine();

    console.locate(kLegendRow, 1);
    console.setColour(15, 1);
    console.print(std::string(79, ' '));
    console.locate(kLegendRow, 2);
    console.print("[ALT-D]=Drop to DOS");
    console.locate(kLegendRow, 24);
    console.print("[F10]=Return to BBS    ");
    console.locate(kLegendRow, 49);
    console.print("[F7]=Chat   ");
    console.locate(kLegendRow, 63);
    console.print(std::string(18, ' '));
    console.locate(kBarRow, 80);
    console.print(" ");
    console.setWindow(1, 23);
    setShortBar();
}

std::string StatusBar::shortBarText(const std::string& name, const std::string& title,
                                    const std::string& speed, const std::string& minutes) {
    const auto width = static_cast<std::size_t>(ConsoleModel::kColumns);
    std::string right = "(" + speed + ")";
    right.resize(std::min(right.size(), kShortSpeedWidth));
    std::string field = minutes;
    field.resize(kMinutesWidth, ' ');
    right += " " + field + "  " + kShortLegend + " ";
    // One blank at least between the left part and the right.
    const std::size_t room = width - right.size() - 1;
    std::string left = " " + name.substr(0, name.find_last_not_of(' ') + 1);
    left.resize(std::min(left.size(), room));
    if (left.size() + 2 + title.size() <= room) left += "  " + title;
    return left + std::string(width - left.size() - right.size(), ' ') + right;
}

void StatusBar::setShortBar() {
    const std::string text =
        shortBarText(call_.callerName, call_.programName + " " + call_.programVersion,
                     call_.speedShown, shownMinutesLeft_);
    ConsoleModel::Row row;
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = Cell{static_cast<unsigned char>(text[i]), 15, 1};
    runtime_.console().setShortBar(row);
}

void StatusBar::sendBlankLine() {
    // The caller gets a line of 79 blanks in yellow after every drawing of
    // the bar; the sysop's window gets the same line at its cursor.
    terminal_.pendingLine = std::string(79, ' ');
    terminal_.printYellow();
    terminal_.pendingLine.clear();
    terminal_.printLine();
}

void StatusBar::refreshClock() {
    // Before the first draw there is no bar (and no end time) to show.
    if (!drawn_) return;
    std::string text = minutesLeftText();
    if (text == shownMinutesLeft_) return;
    ConsoleModel& console = runtime_.console();
    int row = console.cursorRow();
    int column = console.cursorColumn();
    console.setWindow(1, 24);
    printMinutes("    ");
    printMinutes(text);
    console.setWindow(1, 23);
    console.locate(row, column);
    console.setCursorVisible(true);
    shownMinutesLeft_ = text;
    setShortBar();
    console.setColour(11, 0);
}

void StatusBar::refreshClockKeepingColour() {
    ConsoleModel& console = runtime_.console();
    const int fg = console.foreground();
    const int bg = console.background();
    refreshClock();
    console.setColour(fg, bg);
}

double StatusBar::secondsUntilClockChanges() {
    if (!drawn_) return RuntimeServices::kForever;
    const double now = runtime_.clock().secondsOfDay();
    // m whole minutes are left while endTime - t >= 60 m: the text changes
    // at the first whole second t past endTime - 60 m, a later second than
    // now (at least one second on, whatever the rounding).
    const double minutes = wholeMinutesLeft(call_.endTime, now);
    const double changes = std::floor(static_cast<double>(call_.endTime) - 60.0 * minutes) + 1.0;
    return std::max(changes - now, 1.0);
}

}  // namespace rattlebone
