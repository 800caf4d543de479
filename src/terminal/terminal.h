#pragma once

#include <string>
#include <string_view>

#include "call/call_context.h"
#include "runtime/runtime_services.h"
#include "terminal/output_supervisor.h"

namespace rattlebone {

class StatusBar;

// The escape sequences sent to the caller; all empty in plain mode.
struct AnsiCodes {
    std::string reset, bold, clearScreen;
    std::string blue, green, cyan, red, yellow, white;
    std::string home;  // the cursor to row 1, column 1

    // The sequences of an ANSI call.
    static AnsiCodes ansi();
    // The sequence of one of the door's colour numbers (9, 10, 11, 12, 14;
    // any other is white).
    const std::string& forColour(int colour) const;
};

// The one path by which text reaches the local screen and the caller. Text
// is placed in `pendingLine` and printed by one of the routines, which also
// send it to the caller unless the call is local. Every routine begins with
// a poll point for the sysop's hot keys.
class Terminal {
  public:
    Terminal(RuntimeServices& runtime, CallContext& call, StatusBar& statusBar,
             OutputSupervisor& supervisor);

    // Shared output state.
    std::string pendingLine;
    std::string pendingPrefix;
    bool noNewline = false;
    bool brightOn = false;
    int currentColour = 0;
    std::string cursorRow;
    std::string cursorColumn;
    std::string statusMessage;

    void enableAnsiCodes();
    void disableAnsiCodes();
    const AnsiCodes& codes() const { return codes_; }

    void printLine();
    void printBlue() { printColour(9, codes_.blue); }
    void printGreen() { printColour(10, codes_.green); }
    void printCyan() { printColour(11, codes_.cyan); }
    void printRed() { printColour(12, codes_.red); }
    void printYellow() { printColour(14, codes_.yellow); }
    void printWhite() { printColour(15, codes_.white); }
    void clearScreen();
    void moveCursor();
    void printStatusMessage();
    // Ends the line the cursor stands in (a prompt being answered), on both
    // screens, so that what comes next starts at the left; nothing when the
    // cursor is at the start of a line already.
    void startLine();

    // Conveniences over the routines above: a text in one colour (colour
    // numbers 9, 10, 11, 12, 14, 15), the cursor moved to a row and column.
    void print(std::string_view text, int colour);
    void at(int row, int column);

    // Writes to the caller's line alone (nothing when the call is local or
    // the line is not open). Every byte for the caller passes here: for a
    // caller on a UTF-8 terminal the code page 437 text is translated.
    void send(std::string_view bytes);
    bool remote() const;

  private:
    void printColour(int colour, const std::string& sequence);
    void emitColoured();

    RuntimeServices& runtime_;
    CallContext& call_;
    StatusBar& statusBar_;
    OutputSupervisor& supervisor_;
    AnsiCodes codes_;
};

}  // namespace rattlebone
