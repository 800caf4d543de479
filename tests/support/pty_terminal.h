#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace rattlebone::testing {

// One character cell of the emulated screen. Colours are given twice: as
// the terminal's palette index (0 to 15 in the ANSI order, 8 to 15 the
// bright ones; 16 to 255 for the rest of a 256-colour palette; -1 for a
// direct RGB colour that matches no palette entry) and as the PC text
// colour it stands for (blue and red change places: PC 1 is blue, ANSI 1
// is red), which is how the door names its colours. The terminal's default
// colours read as 7 (grey) on 0 (black), which is how they look.
struct ScreenCell {
    std::string text;  // UTF-8, "" for a cell never written
    int fg = 7;        // PC colour number
    int bg = 0;
    int ansiFg = 7;  // the terminal's palette index
    int ansiBg = 0;
    bool bold = false;
    bool reverse = false;
};

// PC colour number of a terminal palette index, and back (the same swap).
int pcColourOfAnsi(int index);

// A pseudo-terminal with an emulated screen behind its master side: what a
// program writes on the slave side is rendered by libvterm and can be read
// back as rows and cells; `send` types on the keyboard.
class PtyTerminal {
  public:
    // How the program's bytes are read: the sysop's terminal speaks UTF-8;
    // a caller's terminal receives code page 437 bytes, shown here as their
    // glyphs (control bytes and escape sequences are kept as they are).
    // kUtf8: a terminal as the sysop has it. kCp437: a BBS caller's
    // terminal. kUtf8Caller: a caller's terminal that reads UTF-8 (a door
    // run with --utf8). Each behaves as an xterm-style terminal: erasing the
    // display (ESC [2J) leaves the cursor where it is.
    enum class Encoding { kUtf8, kCp437, kUtf8Caller };

    explicit PtyTerminal(int rows = 25, int columns = 80, Encoding encoding = Encoding::kUtf8);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int masterDescriptor() const { return master_; }
    int slaveDescriptor() const { return slave_; }
    // The slave's device name, such as /dev/pts/7.
    const std::string& slavePath() const { return slavePath_; }

    // Changes the window size, as a terminal window being resized does: the
    // program on the slave side gets SIGWINCH.
    void resize(int rows, int columns);

    // Closes the master side, as a terminal window being closed does: the
    // slave side is hung up. Nothing more arrives afterwards.
    void hangUp();

    // Takes what has arrived on the master side into the screen; waits up
    // to `timeout` for the first byte. True when anything arrived.
    bool feed(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
    // Feeds until `done` holds for the screen or `timeout` has passed.
    bool waitFor(const std::function<bool(const PtyTerminal&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Feeds until `text` shows anywhere on the screen.
    bool waitFor(std::string_view text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Feeds until `done` holds, pumping other terminals as well (a caller's
    // line, say) through `pumpOthers`, which is called once per pass.
    bool waitFor(const std::function<bool(const PtyTerminal&)>& done,
                 std::chrono::milliseconds timeout, const std::function<void()>& pumpOthers);

    // Screen contents; rows and columns count from 1.
    std::string rowText(int row) const;  // trailing blanks trimmed
    std::string text(int row, int column, int length) const;
    bool contains(std::string_view text) const;
    // Row (1-based) where `text` first shows, 0 when it does not.
    int findRow(std::string_view text) const;
    ScreenCell cell(int row, int column) const;
    std::string dump() const;  // all rows, for failure messages

    int cursorRow() const;
    int cursorColumn() const;
    bool cursorVisible() const { return cursorVisible_; }
    // Whether the last switch of the alternate screen seen in the output
    // turned it on.
    bool alternateScreen() const { return alternateScreen_; }
    // The screen above keeps what the program painted last: once it leaves
    // the alternate screen, what it writes goes to the main screen alone
    // (until it takes the alternate screen again). What a terminal with both
    // screens shows: the main screen once the program has left the
    // alternate one (and the alternate one while the program is on it):
    std::string mainScreenRowText(int row) const;        // trailing blanks trimmed
    int mainScreenFindRow(std::string_view text) const;  // 0 when it does not show
    // Whether the keypad (ESC =) or the cursor keys (ESC [?1h) were last
    // put in their application mode, in which their keys send other bytes.
    bool applicationKeys() const { return applicationKeypad_ || applicationCursorKeys_; }

    // Types on the keyboard (what the program reads from the slave side).
    void send(std::string_view bytes);

    // The line discipline's modes on the slave side.
    termios slaveModes() const;

    // Every byte the program wrote, in order.
    const std::string& received() const { return received_; }

  private:
    void take(const char* bytes, std::size_t length);
    // Follows the private modes; true when the byte ends a switch of the
    // alternate screen.
    bool watchPrivateModes(char byte);
    friend struct VtermCallbacks;

    int rows_;
    int columns_;
    Encoding encoding_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    // The same bytes through a terminal that switches between its two
    // screens, for the main screen.
    VTerm* twoScreens_ = nullptr;
    bool paintedScreenLive_ = true;  // the program is not past leaving the alternate screen
    std::string received_;
    bool cursorVisible_ = true;
    bool alternateScreen_ = false;
    bool applicationKeypad_ = false;
    bool applicationCursorKeys_ = false;
    // A small scanner of CSI ? ... h / l sequences in the raw output.
    int scanState_ = 0;
    std::string scanParameters_;
};

}  // namespace rattlebone::testing
