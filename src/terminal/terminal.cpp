#include "terminal/terminal.h"

#include <algorithm>

#include "terminal/status_bar.h"
#include "text/cp437.h"
#include "text/number_text.h"

namespace rattlebone {

Terminal::Terminal(RuntimeServices& runtime, CallContext& call, StatusBar& statusBar,
                   OutputSupervisor& supervisor)
    : runtime_(runtime), call_(call), statusBar_(statusBar), supervisor_(supervisor) {}

AnsiCodes AnsiCodes::ansi() {
    const std::string esc = "\x1b";
    // The clear homes the cursor as well: ANSI.SYS-style terminals do that
    // on ESC[2J alone, xterm-style ones (most callers today) do not.
    return AnsiCodes{esc + "[0m",     esc + "[1m",     esc + "[2J" + esc + "[H", esc + "[34;40m",
                     esc + "[32;40m", esc + "[36;40m", esc + "[31;40m",          esc + "[33;40m",
                     esc + "[37;40m", esc + "[H"};
}

const std::string& AnsiCodes::forColour(int colour) const {
    switch (colour) {
        case 9:
            return blue;
        case 10:
            return green;
        case 11:
            return cyan;
        case 12:
            return red;
        case 14:
            return yellow;
        default:
            return white;
    }
}

void Terminal::enableAnsiCodes() {
    codes_ = AnsiCodes::ansi();
}

void Terminal::disableAnsiCodes() {
    codes_ = AnsiCodes{};
}

bool Terminal::remote() const {
    return !call_.local && runtime_.serial().isOpen();
}

void Terminal::send(std::string_view bytes) {
    if (bytes.empty() || !remote()) return;
    if (call_.utf8) {
        runtime_.serial().write(Cp437::toUtf8Terminal(bytes));
        return;
    }
    // Code page 437's 0xFF is a blank, and the telnet IAC byte: a board
    // that wraps a door's raw output in its own telnet stream may pass it on
    // unescaped (Synchronet's Standard I/O does, with its character set
    // translation on), where it would start a command in the caller's
    // client (0xFF 0xFA: a subnegotiation that swallows the rest of the
    // call). On a line that is not telnet it goes out as the blank it shows.
    if (call_.lineKind != LineKind::kTelnet && bytes.find('\xff') != std::string_view::npos) {
        std::string blanked(bytes);
        std::replace(blanked.begin(), blanked.end(), '\xff', ' ');
        runtime_.serial().write(blanked);
        return;
    }
    runtime_.serial().write(bytes);
}

void Terminal::printColour(int colour, const std::string& sequence) {
    supervisor_.pollPoint();
    currentColour = colour;
    pendingPrefix = sequence;
    emitColoured();
}

void Terminal::emitColoured() {
    ConsoleModel& console = runtime_.console();
    if (!brightOn) {
        currentColour -= 8;
        send(codes_.reset);
    }
    console.setColour(currentColour, 0);
    send(pendingPrefix);
    send(pendingLine);
    console.print(pendingLine);
    if (!brightOn) {
        currentColour += 8;
        brightOn = true;
        send(codes_.bold);
    }
    pendingPrefix.clear();
    pendingLine.clear();
    supervisor_.checkCarrier();
}

void Terminal::printLine() {
    supervisor_.pollPoint();
    supervisor_.refreshClock();
    ConsoleModel& console = runtime_.console();
    if (noNewline) {
        noNewline = false;
        console.print(pendingLine);
        if (!call_.local) {
            send(pendingPrefix);
            pendingPrefix.clear();
            send(pendingLine);
            supervisor_.checkCarrier();
        }
    } else {
        console.printLine(pendingLine);
        if (!call_.local) {
            send(pendingPrefix);
            pendingPrefix.clear();
            std::string line = pendingLine;
            line.push_back(kCarriageReturn);
            if (call_.sendLineFeed) line.push_back(kLineFeed);
            send(line);
            supervisor_.checkCarrier();
        }
    }
    supervisor_.checkTime();
    pendingLine.clear();
    noNewline = false;
}

void Terminal::clearScreen() {
    supervisor_.pollPoint();
    runtime_.console().clearWindow();
    pendingPrefix = codes_.clearScreen;
    emitColoured();
    statusBar_.drawStatusBar();
    // The status bar's blank line has taken the caller's first row; the
    // sysop's cursor is back at the top of the cleared screen, and so the
    // caller's goes too, so that each new screen stands on the same rows on
    // both sides.
    send(codes_.home);
}

void Terminal::moveCursor() {
    supervisor_.pollPoint();
    if (!call_.ansi) return;
    int row = static_cast<int>(NumberText::valueOf(cursorRow));
    int column = static_cast<int>(NumberText::valueOf(cursorColumn));
    runtime_.console().locate(row, column);
    pendingPrefix = "\x1b[" + cursorRow + ";" + cursorColumn + "H";
    if (!call_.local) send(pendingPrefix);
}

void Terminal::startLine() {
    ConsoleModel& console = runtime_.console();
    if (console.cursorColumn() == 1) return;
    console.newLine();
    std::string end(1, kCarriageReturn);
    if (call_.sendLineFeed) end.push_back(kLineFeed);
    if (!call_.local) send(end);
}

void Terminal::printStatusMessage() {
    supervisor_.pollPoint();
    runtime_.console().printLine(statusMessage);
    if (!call_.local) send(statusMessage + "\r");
}

void Terminal::print(std::string_view text, int colour) {
    pendingLine = text;
    switch (colour) {
        case 9:
            printBlue();
            break;
        case 10:
            printGreen();
            break;
        case 11:
            printCyan();
            break;
        case 12:
            printRed();
            break;
        case 14:
            printYellow();
            break;
        default:
            printWhite();
            break;
    }
}

void Terminal::at(int row, int column) {
    cursorRow = std::to_string(row);
    cursorColumn = std::to_string(column);
    moveCursor();
}

}  // namespace rattlebone
