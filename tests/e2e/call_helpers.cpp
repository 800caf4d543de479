/*
 * Lets the end-to-end tests set up a call, drive the door and judge what it painted. Before a call
 * the builders make the ledger, drop file and configuration as bytes; during it the screen readers
 * pick texts, numbers and colours out of fixed rows and columns. Those readers judge the screen as
 * it stands at that moment, so a test first waits, with waitOn() for a condition or with
 * typeAndSettle() for the door to take its keys and sleep again. playAnsiSet() joins both to play
 * one set from bet prompt to bet prompt. Sleep and session membership come from Linux's /proc.
 */
#include "e2e/call_helpers.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/ioctl.h>

#include <bit>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

// The five win and five loss messages, as the door prints them (the fifth
// win message ends in a blank, which a screen row does not show).
const std::set<std::string> kWinMessages = {
    "You win, but let's see about next time. . .",
    "Good Job! Now let's see how fast you can lose it.",
    "Okay you lucky dog, you won this roll.",
    "You've won! Happy earnings!",
    "Congrats, gambler. May your luck continue!",
};
// Messages are compared whole with a trimmed row, so one that is half painted counts as neither a
// win nor a loss.
const std::set<std::string> kLossMessages = {
    "Hah! You lost. Hand over the money or I'll have to introduce you to Bubba.",
    "I'm so sorry, you have lost this roll. Better luck next time.",
    "Thank you, thank you, thank you. I can always use the extra cash!",
    "Whoops. You lost your bet.",
    "Gimme the money, you lost this roll.",
};

// Takes a string and not a char because a box-drawing glyph is several bytes in UTF-8. Zero or
// fewer times gives an empty string.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// Builds one 50-byte record: name at 0, date at 30, plays at 40 and account at 42. The fields have
// no separators, so the offsets alone hold the record together; a name over 30 bytes is cut and a
// shorter one padded with blanks.
std::string ledgerBytes(const LedgerEntry& entry) {
    std::string bytes = entry.name;
    bytes.resize(30, ' ');
    bytes += entry.date;
    // Resizing to the absolute offset 40 keeps the plays in place whatever length the date has.
    bytes.resize(40, ' ');
    // Low byte first: 300 plays is 0x012C and goes out as 2C 01. A negative count wraps, so -1
    // becomes FF FF, which ledgerEntries() reads back as -1.
    auto plays = static_cast<std::uint16_t>(entry.plays);
    bytes += static_cast<char>(plays & 0xFF);
    bytes += static_cast<char>(plays >> 8);
    // The account is stored as the bits of its double, low byte first. 250.0 is
    // 0x406F400000000000, so its bytes are 00 00 00 00 00 40 6F 40.
    auto bits = std::bit_cast<std::uint64_t>(entry.account);
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// The reverse of ledgerBytes(), for any number of records in a row. Names keep their padding, so
// compare them with ledgerName() and not with the bare name.
std::vector<LedgerEntry> ledgerEntries(const std::string& bytes) {
    std::vector<LedgerEntry> entries;
    // A tail shorter than a record is left out: 120 bytes give the records at 0 and 50, and the
    // last 20 bytes are ignored.
    for (std::size_t at = 0; at + 50 <= bytes.size(); at += 50) {
        LedgerEntry entry;
        entry.name = bytes.substr(at, 30);
        entry.date = bytes.substr(at + 30, 10);
        // Without the unsigned cast a byte from 0x80 up could turn negative and fill the higher
        // bits when it is or-ed in.
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        entry.plays = static_cast<std::int16_t>(byte(40) | (byte(41) << 8));
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t{byte(42 + i)} << (8 * i);
        entry.account = std::bit_cast<double>(bits);
        entries.push_back(entry);
    }
    return entries;
}

// Pads or cuts to the 30 bytes of the record's name field, the form in which ledgerEntries()
// returns a name.
std::string ledgerName(const std::string& name) {
    std::string padded = name;
    padded.resize(30, ' ');
    return padded;
}

// Local time, in ten characters such as 01-31-2024, which fill the record's date field exactly.
// The day is taken at the call, so a value kept across midnight no longer matches a new one.
std::string todaysDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

std::string doorSys(const std::string& callerName, const std::string& graphics) {
    // A telnet node's file: port, speed, data bits, node, ..., the caller's
    // name on line 10, minutes left on line 19, graphics on line 20.
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";
    lines[1] = "38400";
    lines[2] = "8";
    lines[3] = "1";
    lines[4] = "38400";
    lines[5] = "Y";
    lines[9] = callerName;
    lines[10] = "SPRINGFIELD";
    lines[18] = "45";
    lines[19] = graphics;
    lines[20] = "23";
    lines[35] = "";  // no alias: the caller is known by line 10
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The lines count by position, so the blank third one has to stay. The fourth names the drop file
// and the fifth its kind, which here happen to read the same.
std::string doorConfig() {
    std::string text;
    for (const char* line : {kBbsName, "JOHN SYSOP", "", "DOOR.SYS", "DOOR.SYS", "RATLBONE.BBS",
                             "RATLBONE.SCR", "3", "NO"})
        text += std::string(line) + "\r\n";
    return text;
}

void writeRemoteCallFiles(const DoorProcess& door, const std::string& callerName,
                          const std::string& graphics) {
    door.directory().write("door.cfg", doorConfig());
    // This name has to match the fourth line of doorConfig().
    door.directory().write("DOOR.SYS", doorSys(callerName, graphics));
}

bool waitOn(DoorProcess& door, PtyTerminal& screen,
            const std::function<bool(const PtyTerminal&)>& done,
            std::chrono::milliseconds timeout) {
    // Pumping wakes the wait often, so a condition that changes without
    // new output (the door's state) is seen too.
    return screen.waitFor(done, timeout, [&door] { door.pump(); });
}

// Folds bold into the colour number, giving 0 to 15: colour 6 in bold is 14 and without bold stays
// 6. A colour that is already 8 or more is not raised again.
int colourAt(const PtyTerminal& screen, int row, int column) {
    const ScreenCell cell = screen.cell(row, column);
    return cell.bold && cell.fg < 8 ? cell.fg + 8 : cell.fg;
}

// Cuts blanks at both ends but keeps those inside; a text of blanks alone gives an empty string.
std::string trimmed(std::string text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Gives -1 for anything but plain digits, such as "--", "None" or an empty field. A minus sign is
// refused too, so -1 cannot be mistaken for a number on the screen. Keep the field short enough
// for an int; the calls here read three or four columns.
int numberAt(const PtyTerminal& screen, int row, int column, int length) {
    std::string text = trimmed(screen.text(row, column, length));
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(text);
}

// The prompt reads the same before every set, so the count of sets left tells a new prompt from
// the last one. The cursor's place rules out a prompt still being painted or a bet already being
// typed.
bool atBetPrompt(const PtyTerminal& screen, int rolls) {
    return screen.rowText(9) == "  " + std::string(kBetPrompt) &&
           screen.text(5, 55, 6) == "Rolls:" && numberAt(screen, 5, 65, 4) == rolls &&
           screen.cursorRow() == 9 && screen.cursorColumn() == 55;
}

// Reads the dice by counting the stars in two boxes, at columns 5 to 17 and 19 to 31 of rows 2 to
// 6. A broken frame or a strange glyph gives false, as happens while the dice are being painted.
// The results are written only on success, and either pointer may be null.
bool diceShown(const PtyTerminal& screen, int* first, int* second) {
    const std::string top = "┌" + repeated("─", 11) + "┐";
    const std::string bottom = "└" + repeated("─", 11) + "┘";
    int pips[2] = {0, 0};
    for (int die = 0; die < 2; ++die) {
        const int column = die == 0 ? 5 : 19;
        if (screen.text(2, column, 13) != top || screen.text(6, column, 13) != bottom) return false;
        for (int row = 3; row <= 5; ++row) {
            if (screen.text(row, column, 1) != "│" || screen.text(row, column + 12, 1) != "│")
                return false;
            for (int c = column + 1; c < column + 12; ++c) {
                std::string glyph = screen.text(row, c, 1);
                if (glyph == "*")
                    ++pips[die];
                else if (glyph != " ")
                    return false;
            }
        }
        // An empty box has a whole frame but no pips, so it is refused here.
        if (pips[die] < 1 || pips[die] > 6) return false;
    }
    // The roll's number must agree with the dice: 3 and 4 pips need a 7 at "Roll:". This refuses
    // new dice beside the number of an earlier, different roll.
    if (numberAt(screen, 3, 44, 3) != pips[0] + pips[1]) return false;
    if (first) *first = pips[0];
    if (second) *second = pips[1];
    return true;
}

// Checks the board as it stands before the first roll, piece by piece. The amounts differ from
// test to test, so for the account and the sets left only the colour and the leading blank are
// checked.
void expectFreshBoard(const PtyTerminal& screen) {
    struct Piece {
        int row, column;
        std::string text;
        int fg;
    };
    const std::vector<Piece> pieces = {
        {1, 1, " ┌─────╢", 11},
        {1, 9, " ──»", 14},
        {1, 13, " Rattlebonejamboree 1.5", 10},
        {1, 36, " by", 11},
        {1, 39, " Morvantelish", 10},
        {1, 52, " «──", 14},
        {1, 56, " ╟" + repeated("─", 20) + "┐", 11},
        {2, 1, " │" + std::string(75, ' ') + "│", 11},
        {3, 1, " │", 11},
        {3, 38, "Roll:", 10},
        {3, 45, "--", 11},
        {3, 55, "Account:", 14},
        {3, 78, "│", 11},
        {4, 1, " │", 11},
        {4, 38, "Point:", 14},
        {4, 45, "None", 15},
        {4, 55, "Bet:", 10},
        {4, 65, "None", 11},
        {4, 78, "│", 11},
        {5, 1, " │", 11},
        {5, 38, "Odds:", 10},
        {5, 45, "-- to 1", 11},
        {5, 55, "Rolls:", 14},
        {5, 78, "│", 11},
        {6, 1, " │" + std::string(75, ' ') + "│", 11},
        {7, 1, " └" + repeated("─", 32) + "╢", 11},
        {7, 36, " Max Bet", 12},
        {7, 44, " $10,000", 15},
        {7, 52, " ╟" + repeated("─", 24) + "┘", 11},
    };
    for (const Piece& piece : pieces) {
        // Count the glyphs, not the bytes, of the expected text.
        int length = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 glyph and are not counted. " ──»" is 9 bytes
        // but 4 columns, so from column 9 it ends at 12, and the next piece starts at 13.
        for (unsigned char c : piece.text) length += (c & 0xC0) != 0x80;
        EXPECT_EQ(screen.text(piece.row, piece.column, length), piece.text)
            << "row " << piece.row << " column " << piece.column << "\n"
            << screen.dump();
        // The colour of the piece's last glyph (a leading blank shows none).
        const int last = piece.column + length - 1;
        EXPECT_EQ(colourAt(screen, piece.row, last), piece.fg)
            << "row " << piece.row << " column " << last;
    }
    // The account and the sets left, in white, as number texts.
    EXPECT_EQ(screen.text(3, 65, 1), " ");
    EXPECT_EQ(colourAt(screen, 3, 66), 15);
    EXPECT_EQ(screen.text(5, 65, 1), " ");
    EXPECT_EQ(colourAt(screen, 5, 66), 15);
    for (int row = 8; row <= 23; ++row) {
        if (row == 9) continue;  // the prompt's row
        EXPECT_EQ(screen.rowText(row), "") << "row " << row << "\n" << screen.dump();
    }
}

void expectTitle(const PtyTerminal& screen, int top) {
    // The rows below are those of a title starting on row 1; with top at 3, row 9 is looked for on
    // row 11.
    const int offset = top - 1;
    const std::string shading = repeated("▒░", 14) + "▒";
    EXPECT_EQ(screen.rowText(9 + offset), std::string(25, ' ') + shading) << screen.dump();
    EXPECT_EQ(screen.rowText(19 + offset), std::string(25, ' ') + shading);
    EXPECT_EQ(colourAt(screen, 9 + offset, 26), 6);  // normal-intensity yellow
    EXPECT_EQ(screen.text(14 + offset, 28, 24), " └─────────┘┌─────────┐ ");
    EXPECT_EQ(colourAt(screen, 14 + offset, 29), 15);
    EXPECT_EQ(screen.text(5 + offset, 55, 13), "  Version 1.5");
    EXPECT_EQ(colourAt(screen, 5 + offset, 57), 11);
    EXPECT_EQ(trimmed(screen.rowText(21 + offset)), kPressEnter);
}

void expectClosingLinesAt(const PtyTerminal& screen, int row) {
    EXPECT_EQ(screen.rowText(row), "Closing Rattlebone") << screen.dump();
    EXPECT_EQ(screen.rowText(row + 1), "Now Returning to BBS");
    EXPECT_EQ(colourAt(screen, row, 1), 11);
    // The first line has two colours: column 9 is where "Rattlebone" starts, after "Closing" and
    // its blank.
    EXPECT_EQ(colourAt(screen, row, 9), 14);
    EXPECT_EQ(colourAt(screen, row + 1, 1), 10);
}

// Reads columns 65 to 77, just short of the frame at 78. An empty field fails the test and gives
// -1, since std::stod would throw on it.
double accountShown(const PtyTerminal& screen) {
    std::string text = trimmed(screen.text(3, 65, 13));
    EXPECT_FALSE(text.empty()) << screen.dump();
    return text.empty() ? -1 : std::stod(text);
}

namespace {

// How often the door has gone to sleep so far (-1 once it has gone).
long sleepsOf(const DoorProcess& door) {
    // Linux raises this counter when the process gives up the processor by itself, as it does on
    // blocking for input; being preempted is counted elsewhere.
    std::ifstream in("/proc/" + std::to_string(door.pid()) + "/status");
    std::string line;
    constexpr std::string_view kField = "voluntary_ctxt_switches:";
    while (std::getline(in, line))
        if (line.rfind(kField, 0) == 0) return std::stol(line.substr(kField.size()));
    // No earlier count is below -1, so answered() stays false for a door that has gone.
    return -1;
}

bool asleep(const DoorProcess& door) {
    std::ifstream in("/proc/" + std::to_string(door.pid()) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The program's name stands in parentheses and may hold blanks or a ")" itself, so the last
    // one is sought. The state letter comes two places after it, and S is a sleep that input can
    // end.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Asks the terminal's input queue on the door's side. A failed call gives -1, which answered()
// does not take for an empty queue.
int unread(const PtyTerminal& typedOn) {
    int count = 0;
    if (::ioctl(typedOn.slaveDescriptor(), FIONREAD, &count) != 0) return -1;
    return count;
}

// The door has read everything typed on `typedOn` and gone to sleep again
// since `sleepsBefore` was counted: it waits for more input.
bool answered(const DoorProcess& door, const PtyTerminal& typedOn, long sleepsBefore) {
    // An empty queue alone also fits a door still working on its answer, and sleep alone fits one
    // that has not yet woken for the keys. The raised count shows that it has woken and slept
    // since.
    return unread(typedOn) == 0 && asleep(door) && sleepsOf(door) > sleepsBefore;
}

}  // namespace

// Sends the keys, then waits until the door has taken them, sleeps again and the screen satisfies
// `done`. Waiting for `done` alone would not do where the old screen already satisfies it. Gives
// false at the timeout.
bool typeAndSettle(DoorProcess& door, PtyTerminal& typedOn, PtyTerminal& screen,
                   const std::string& keys, const std::function<bool(const PtyTerminal&)>& done,
                   std::chrono::milliseconds timeout) {
    // Counted before the keys go out: a quick door could otherwise wake, answer and sleep before
    // the count, which would then never be seen to rise.
    const long sleepsBefore = sleepsOf(door);
    typedOn.send(keys);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        door.pump();
        if (answered(door, typedOn, sleepsBefore)) {
            // What the door wrote before it slept may still be on its way.
            while ((screen.feed(20ms) || typedOn.feed()) &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            door.pump();
            // Asked again after the draining, because a door blocked on a full terminal is asleep
            // too and goes on painting once its output is read.
            if (answered(door, typedOn, sleepsBefore) && done(screen)) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        screen.feed(5ms);
    }
}

// Plays one set, with `rolls` the count of sets left before the bet; it is over when the prompt
// shows one less. A failed ASSERT only leaves this function, with `seen` filled in part, so the
// caller has to check for a fatal failure before going on.
void playAnsiSet(DoorProcess& door, PtyTerminal& screen, int rolls, const std::string& bet,
                 SetSeen& seen) {
    ASSERT_TRUE(waitOn(door, screen, [&](const PtyTerminal& t) { return atBetPrompt(t, rolls); }))
        << "waiting for the bet prompt with " << rolls << " sets left\n"
        << screen.dump();
    // Read before the bet is sent, while the account still shows the amount from before this set.
    seen.accountBefore = accountShown(screen);

    // A pause for ENTER painted whole: after a point roll at row 9, after a
    // result at row 12 with the message at row 10; the cursor on the line
    // below the prompt. A roll can show the same dice as the one before, so
    // the screen need not change from one pause to the next.
    auto waiting = [&](const PtyTerminal& t) {
        const int row = t.findRow(kPressEnter);
        if (row != 9 && row != 12) return false;
        if (t.cursorRow() != row + 1 || t.cursorColumn() != 1) return false;
        const std::string message = trimmed(t.rowText(10));
        const bool result = kWinMessages.contains(message) || kLossMessages.contains(message);
        // A message and row 12 belong together, as do no message and row 9. Any other mix is a
        // screen still being painted.
        if (result != (row == 12)) return false;
        return diceShown(t) && numberAt(t, 5, 44, 3) > 0;
    };
    // ENTER leads either to another pause or, after the result, to the next bet prompt, so both
    // end the wait.
    auto next = [&](const PtyTerminal& t) { return atBetPrompt(t, rolls - 1) || waiting(t); };

    std::string keys = bet + "\r";
    // The limit makes a set that goes on without end fail the test instead of hanging it.
    for (int pause = 0; pause < 200; ++pause) {
        ASSERT_TRUE(typeAndSettle(door, screen, screen, keys, next))
            << "set with " << rolls << " sets left\n"
            << screen.dump();
        if (atBetPrompt(screen, rolls - 1)) return;
        // Overwritten at every pause, so the odds of the last one remain.
        seen.odds = numberAt(screen, 5, 44, 3);
        const std::string message = trimmed(screen.text(10, 3, 78));
        if (kWinMessages.contains(message)) seen.result = SetSeen::Result::kWon;
        if (kLossMessages.contains(message)) seen.result = SetSeen::Result::kLost;
        // No result yet means the set goes on for a point, so "Point:" must show a number and no
        // longer "None". The result is not reset here: a SetSeen still holding that of an earlier
        // set would skip this check.
        if (seen.result == SetSeen::Result::kUnseen) {
            EXPECT_NE(numberAt(screen, 4, 44, 3), -1) << "a point roll without a point\n"
                                                      << screen.dump();
        }
        keys = "\r";
    }
    FAIL() << "the set never ended\n" << screen.dump();
}

// Finds the processes of a session by reading through /proc, so the list is a snapshot: members
// may start or end meanwhile. It is empty if /proc cannot be opened.
std::vector<SessionProcess> sessionProcesses(int session) {
    std::vector<SessionProcess> members;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return members;
    while (dirent* entry = ::readdir(proc)) {
        // Names that are not numbers, such as "self", give 0 and are skipped.
        int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string dir = "/proc/" + std::to_string(pid);
        std::ifstream in(dir + "/stat");
        std::string stat;
        // A process may end between the listing and this read; it is then left out.
        if (!std::getline(in, stat)) continue;
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the name come state, parent, group and session: "77 (sh) S 1 77 77" gives state S
        // and session 77.
        std::istringstream fields(stat.substr(close + 2));
        SessionProcess member{pid, '?', {}};
        int parent = 0, group = 0, sid = 0;
        fields >> member.state >> parent >> group >> sid;
        if (sid != session) continue;
        std::ifstream cmdline(dir + "/cmdline");
        // The arguments are separated by zero bytes and joined here with blanks. A process that
        // has ended but not been reaped has none, so its command stays empty.
        for (std::string word; std::getline(cmdline, word, '\0');)
            member.command += (member.command.empty() ? "" : " ") + word;
        members.push_back(member);
    }
    ::closedir(proc);
    return members;
}

}  // namespace rattlebone::testing
