#pragma once

// What the end-to-end tests of whole calls share: the ledger's records as
// bytes, the files a BBS leaves for a remote call, and a player that drives
// the game by reading the screen (the dice are random in the real binary).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/pty_terminal.h"

namespace rattlebone::testing {

// One 50-byte record of crapuser.dat, decoded.
struct LedgerEntry {
    std::string name;  // 30 bytes, blank-padded
    std::string date;  // MM-DD-YYYY
    std::int16_t plays = 0;
    double account = 0;
};

// The 50 bytes of a record, built byte by byte (little-endian fields).
std::string ledgerBytes(const LedgerEntry& entry);
// The whole records of a ledger file's bytes.
std::vector<LedgerEntry> ledgerEntries(const std::string& bytes);
// A name in the ledger's form: blank-padded to 30.
std::string ledgerName(const std::string& name);

// Today's date as the door writes it (MM-DD-YYYY, local time).
std::string todaysDate();

// A DOOR.SYS of 52 lines for a remote caller on COM1 at 38400, graphics
// "GR" (ANSI) or "NG" (none), and the door's configuration naming it.
std::string doorSys(const std::string& callerName, const std::string& graphics);
constexpr char kBbsName[] = "RATTLE BBS";
std::string doorConfig();
// Writes door.cfg and DOOR.SYS into the door's directory.
void writeRemoteCallFiles(const DoorProcess& door, const std::string& callerName,
                          const std::string& graphics);

// Waits for `done` on `screen`, which is the door's console or a terminal
// attached to it; every terminal of the door is drained meanwhile.
bool waitOn(DoorProcess& door, PtyTerminal& screen,
            const std::function<bool(const PtyTerminal&)>& done,
            std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The PC colour a cell shows in: on a caller's ANSI terminal, bold makes
// colours 0 to 7 bright (8 to 15), as the door's bold sequence intends.
int colourAt(const PtyTerminal& screen, int row, int column);

// The ANSI game screen read back.
constexpr char kBetPrompt[] = "Enter bet, or <I> for Instructions, or <Q> to Quit:";
constexpr char kPressEnter[] = "--> Press [ENTER] to continue <--";
// The number in a field of the board ("" or garbage reads as -1).
int numberAt(const PtyTerminal& screen, int row, int column, int length);
std::string trimmed(std::string text);
// The ordinary bet prompt of the set with `rolls` sets left.
bool atBetPrompt(const PtyTerminal& screen, int rolls);
// Both dice drawn in their frames and the total field their sum; gives
// the pips of each die.
bool diceShown(const PtyTerminal& screen, int* first = nullptr, int* second = nullptr);
// Checks the board's frame and labels, in their colours, and the fields as
// a fresh board has them.
void expectFreshBoard(const PtyTerminal& screen);
// Checks the title's frame of shading and the version text. The caller's
// screen has the line the status bar sends after every clear above it, so
// its title starts at row 2.
void expectTitle(const PtyTerminal& screen, int top = 1);
void expectClosingLinesAt(const PtyTerminal& screen, int row);

// Types `keys` on `typedOn`, then waits until the door has read them,
// painted its answer on `screen` and gone to sleep again, and `done` holds
// for `screen`. Unlike a wait for a change on the screen, this also sees an
// answer that looks the same as what was there before.
bool typeAndSettle(DoorProcess& door, PtyTerminal& typedOn, PtyTerminal& screen,
                   const std::string& keys, const std::function<bool(const PtyTerminal&)>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

// What one set looked like.
struct SetSeen {
    double accountBefore = 0;
    int odds = -1;
    enum class Result { kUnseen, kWon, kLost } result = Result::kUnseen;
};

// From the bet prompt of the set with `rolls` sets left: bets `bet` and
// presses ENTER at every pause until the next set's bet prompt. The
// account shown at the start of the set, the odds and the result are
// recorded. The bet is typed as its text ("125.5", say) or as a whole
// number.
void playAnsiSet(DoorProcess& door, PtyTerminal& screen, int rolls, const std::string& bet,
                 SetSeen& seen);
inline void playAnsiSet(DoorProcess& door, PtyTerminal& screen, int rolls, int bet, SetSeen& seen) {
    playAnsiSet(door, screen, rolls, std::to_string(bet), seen);
}
// The account in the board's field.
double accountShown(const PtyTerminal& screen);

// A process of a session (a door started by DoorProcess leads its own).
struct SessionProcess {
    int pid = 0;
    char state = '?';     // 'Z' ended and not yet reaped, 'T' stopped, ...
    std::string command;  // the command line, its words joined by blanks
};
std::vector<SessionProcess> sessionProcesses(int session);

}  // namespace rattlebone::testing
