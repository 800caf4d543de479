#include "supervision/sysop_keys.h"

#include "call/serial_link.h"
#include "supervision/time_keeper.h"
#include "terminal/caller_keys.h"
#include "terminal/closing_sequence.h"
#include "terminal/line_editor.h"
#include "terminal/status_bar.h"
#include "terminal/terminal.h"
#include "text/text.h"

namespace rattlebone {
namespace {

constexpr std::uint8_t kAltShiftState = 8;
constexpr std::uint8_t kAltShiftShiftState = 11;
constexpr std::uint8_t kAltCapsShiftState = 72;
constexpr char kEscape = 27;
constexpr char kDelete = 127;

// Back-space, and DEL, which most terminals send for Backspace.
bool isEraseKey(char first) {
    return first == '\b' || first == kDelete;
}

}  // namespace

SysopKeys::SysopKeys(RuntimeServices& runtime, CallContext& call, KeyTraps& traps,
                     Terminal& terminal, LineEditor& editor, StatusBar& statusBar, SerialLink& link,
                     TimeKeeper& timeKeeper, ClosingSequence& closing, CallerKeys& callerKeys)
    : runtime_(runtime),
      call_(call),
      traps_(traps),
      terminal_(terminal),
      editor_(editor),
      statusBar_(statusBar),
      link_(link),
      timeKeeper_(timeKeeper),
      closing_(closing),
      callerKeys_(callerKeys) {}

void SysopKeys::arm() {
    traps_.defineUserKey(15, kAltShiftState, ScanCode::kD);
    traps_.defineUserKey(16, kAltShiftShiftState, ScanCode::kD);
    traps_.defineUserKey(17, kAltCapsShiftState, ScanCode::kD);
    for (int trap : {15, 16, 17, KeyTraps::kF7}) traps_.arm(trap);
    if (call_.local) traps_.disarm(KeyTraps::kF7);
    traps_.arm(KeyTraps::kF10);
    for (int trap : {15, 16, 17}) traps_.bind(trap, [this] { dropToDos(); });
    traps_.bind(KeyTraps::kF10, [this] { returnToBbs(); });
    traps_.bind(KeyTraps::kF7, [this] { chat(); });
}

void SysopKeys::dropToDos() {
    terminal_.pendingLine.clear();
    terminal_.printLine();
    terminal_.pendingLine.clear();
    terminal_.printLine();
    terminal_.print("Sysop has dropped to DOS.  Please wait a sec...", 14);
    terminal_.printLine();
    traps_.busyPause(kChatPause);

    ConsoleModel& console = runtime_.console();
    // The screen as the caller also has it, put back after the shell.
    const ConsoleModel before = console;
    console.clearWindow();
    int column = (54 - static_cast<int>(call_.programName.size())) / 2;
    console.locate(1, column);
    console.setColour(14, 1);
    console.print(" Type");
    console.setColour(15, 1);
    // EXIT where the door can teach it to the sysop's shell, as on a PC;
    // else the shell's own exit.
    console.print(" " + runtime_.shellExitWord() + " ");
    console.setColour(14, 1);
    console.printLine("to return to " + call_.programName + " ");
    runtime_.present();

    whileDoing("start the sysop's shell", {}, [this] { runtime_.runShell(); });

    // The door's screen comes back whole, as it was when the sysop left it
    // and as the caller still has it (the caller's screen is never
    // cleared): the board's frame and labels stay under what the game draws
    // next, and the sysop's terminal is painted anew from it.
    console.setColour(14, 0);
    console.putBack(before, 1, 23);
    statusBar_.redrawOverWindow();
    link_.checkCarrier();
    terminal_.pendingLine.clear();
    terminal_.printLine();
    terminal_.print("Sysop has returned from DOS, You may now continue...", 14);
    terminal_.printLine();
    terminal_.pendingLine = " ";
    terminal_.printLine();
}

void SysopKeys::returnToBbs() {
    terminal_.clearScreen();
    ConsoleModel& console = runtime_.console();
    console.setColour(10, 0);
    // The name came from the drop file: its bytes are shown as glyphs, so a
    // control byte in it cannot ring, break the line or move the cursor.
    console.print("Kicking back ");
    console.printGlyphs(Text::trimTrailingBlanks(call_.callerName));
    console.printLine("...");
    terminal_.pendingLine.clear();
    terminal_.printLine();
    terminal_.pendingLine.clear();
    terminal_.printLine();
    terminal_.print("A CRITICAL error has occured!!!!!", 12);
    terminal_.printLine();
    terminal_.print("Returning you to ", 11);
    terminal_.print(call_.bbsName, 14);
    terminal_.printLine();
    call_.endCause = "sent back";
    closing_.closeDoor();
}

void SysopKeys::chat() {
    savedRemaining_ = timeKeeper_.suspendClock();
    savedPendingLine_ = terminal_.pendingLine;
    terminal_.noNewline = false;
    terminal_.pendingLine.clear();
    terminal_.printLine();
    terminal_.printLine();

    ConsoleModel& console = runtime_.console();
    console.setColour(15, 0);
    console.print("Sysop, press ");
    console.setColour(14, 0);
    console.print("ESC ");
    console.setColour(15, 0);
    console.printLine("to exit.");

    terminal_.print("Hello " + Text::upperCase(call_.callerName), 11);
    terminal_.printLine();
    terminal_.printLine();
    console.setColour(11, 0);
    console.setCursorVisible(true);
    link_.checkCarrier();

    chatLoop();

    timeKeeper_.resumeClock(savedRemaining_);
    editor_.inputDeadline = runtime_.clock().secondsOfDay() + 240;
    terminal_.pendingLine.clear();
    terminal_.printLine();
    editor_.inputLine.clear();
    terminal_.print("I'll type at you again...", 10);
    terminal_.printLine();
    traps_.busyPause(kChatPause);
    terminal_.printLine();
    terminal_.pendingLine = savedPendingLine_;
    terminal_.printLine();
}

void SysopKeys::echoChat(const std::string& key) {
    runtime_.console().print(key);
    std::string echo = key;
    if (key[0] == kCarriageReturn) echo.push_back(kLineFeed);
    terminal_.send(echo);
}

void SysopKeys::eraseChat() {
    runtime_.console().print(call_.localErase);
    terminal_.send(call_.remoteErase);
}

void SysopKeys::chatLoop() {
    for (;;) {
        traps_.poll();
        // The sysop's terminal has gone, and with it the ESC that would end
        // the chat: the caller plays on.
        if (!runtime_.hasLocalConsole()) return;
        // The caller's keys are served first. A cursor or function key
        // (an escape sequence) is nobody's text: it is dropped unseen and
        // never ends the chat.
        std::string c = terminal_.remote() ? callerKeys_.next() : "";
        if (!c.empty()) {
            if (CallerKeys::isSequence(c)) continue;
            if (isEraseKey(c[0])) {
                eraseChat();
            } else if (c[0] == kEscape) {
                return;
            } else {
                echoChat(c);
            }
            continue;
        }
        link_.checkCarrier();
        std::string k = traps_.readKey();
        if (k.empty()) {
            if (traps_.trapPending()) continue;
            // The chat has no limit of its own (the caller's clock stands
            // still meanwhile): it sleeps until either side types, the
            // caller hangs up or a signal comes, or a held ESC settles.
            runtime_.waitForInput(callerKeys_.wait(RuntimeServices::kForever));
            continue;
        }
        if (k[0] == kEscape) return;
        if (isEraseKey(k[0])) {
            eraseChat();
            continue;
        }
        echoChat(k);
    }
}

}  // namespace rattlebone
