/*
 * Emulates a terminal around a pseudo-terminal pair, so that a program's screen can be read as
 * text and colours. feed() reads the master side and passes the bytes to take(), which keeps them
 * raw, turns them into UTF-8 and writes them to two libvterm emulators. The first holds a single
 * screen with what was painted last; the second keeps the main and alternate screens apart. The
 * queries read these emulators and do no input of their own, so they show the state as of the last
 * feed() or waitFor().
 */
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "text/cp437.h"

namespace rattlebone::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Encodes one code point in one to four bytes. U+2588, for example, takes the three-byte branch
// and gives E2 96 88.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void setCloseOnExec(int descriptor) {
    int flags = ::fcntl(descriptor, F_GETFD);
    // The other descriptor flags are read first and kept.
    if (flags >= 0) ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
}

// A colour of the screen as a palette index (see ScreenCell).
int paletteIndex(VTermState* state, const VTermColor& colour, int fallback) {
    // A default colour names no palette entry, so the caller says which index it stands for.
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return fallback;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    // A direct colour is traced back to the palette by value; where several entries are equal the
    // lowest index wins.
    for (int index = 0; index < 256; ++index) {
        VTermColor entry;
        vterm_state_get_palette_color(state, index, &entry);
        // The palette entry may be in indexed form, so it is converted before its red, green and
        // blue are compared.
        vterm_state_convert_color_to_rgb(state, &entry);
        if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
            entry.rgb.blue == colour.rgb.blue)
            return index;
    }
    // The colour matches none of the 256 entries.
    return -1;
}

}  // namespace

// ANSI numbering has red in bit 0 and blue in bit 2, PC attributes the reverse. Those two bits are
// swapped while green (bit 1) and brightness (bit 3) stay, so 1 becomes 4, 3 becomes 6 and 11
// becomes 14. Values outside 0 to 15, including the -1 of paletteIndex(), pass through.
int pcColourOfAnsi(int index) {
    if (index < 0 || index > 15) return index;
    return (index & 0b1010) | ((index & 1) << 2) | ((index >> 2) & 1);
}

// libvterm takes plain function pointers, so these are static and find their terminal through the
// user pointer.
struct VtermCallbacks {
    static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* terminal = static_cast<PtyTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursorVisible_ = value->boolean != 0;
        return 1;
    }
    static void output(const char* bytes, std::size_t length, void* user) {
        // Answers to the program's queries (cursor position reports and the
        // like) go back to it as a real terminal's would.
        auto* terminal = static_cast<PtyTerminal*>(user);
        while (length > 0) {
            ssize_t written = ::write(terminal->master_, bytes, length);
            if (written < 0 && errno == EINTR) continue;
            // The master does not block, so a full or closed pty ends the answer here instead of
            // stalling feed(), from which this is called.
            if (written <= 0) return;
            bytes += written;
            length -= static_cast<std::size_t>(written);
        }
    }
};

namespace {
// The entries go by position; the fourth is the property callback, and libvterm skips the null
// ones.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, VtermCallbacks::setTermProp, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

PtyTerminal::PtyTerminal(int rows, int columns, Encoding encoding)
    : rows_(rows), columns_(columns), encoding_(encoding) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The size is given at opening, so a program started on the slave finds the right dimensions
    // from its first query.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    // A child that inherited the master would keep it open, and hangUp() would then not be seen as
    // a hang-up.
    setCloseOnExec(master_);
    setCloseOnExec(slave_);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // ptsname returns a buffer of its own that later calls overwrite, so the path is copied.
    if (const char* name = ::ptsname(master_)) slavePath_ = name;

    vterm_ = vterm_new(rows, columns);
    // UTF-8 is used for both encodings, because take() translates CP437 before the emulators see
    // it.
    vterm_set_utf8(vterm_, 1);
    // The callbacks hold this object's address, so it must stay in place as long as the emulator
    // exists.
    vterm_output_set_callback(vterm_, VtermCallbacks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    // The door paints on the alternate screen and switches back when it
    // ends, as full-screen programs do. The emulated terminal keeps a
    // single screen, so what the door painted last (the closing lines) can
    // still be read once it has gone; whether it left the alternate screen
    // is seen in the output itself (alternateScreen()).
    vterm_screen_enable_altscreen(screen_, 0);
    // A new screen has to be reset before it is used; the 1 asks for a hard reset.
    vterm_screen_reset(screen_, 1);
    twoScreens_ = vterm_new(rows, columns);
    vterm_set_utf8(twoScreens_, 1);
    // Its answers to queries are the first emulator's to give.
    vterm_output_set_callback(
        twoScreens_, [](const char*, std::size_t, void*) {}, nullptr);
    VTermScreen* both = vterm_obtain_screen(twoScreens_);
    vterm_screen_enable_altscreen(both, 1);
    vterm_screen_reset(both, 1);
}

// The VTermScreen objects belong to their emulators and go with them.
PtyTerminal::~PtyTerminal() {
    if (vterm_ != nullptr) vterm_free(vterm_);
    if (twoScreens_ != nullptr) vterm_free(twoScreens_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtyTerminal::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    // The emulators change size before the kernel is told. The ioctl sends SIGWINCH to the
    // foreground program, and its repaint should meet screens that already have the new size.
    vterm_set_size(vterm_, rows, columns);
    vterm_set_size(twoScreens_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0)
        throw std::runtime_error(std::string("TIOCSWINSZ: ") + std::strerror(errno));
}

void PtyTerminal::hangUp() {
    if (master_ >= 0) ::close(master_);
    // With -1 here feed() returns at once and the destructor does not close the descriptor again.
    master_ = -1;
}

// Follows the output one byte at a time and returns true on the byte that completes a switch
// between main and alternate screen. The state lives in members, so a sequence split over two
// reads is still recognised.
bool PtyTerminal::watchPrivateModes(char byte) {
    // States: 0 text, 1 after ESC, 2 after ESC [, 3 inside ESC [ ? ...
    bool switched = false;
    switch (scanState_) {
        case 0:
            if (byte == '\x1b') scanState_ = 1;
            return false;
        case 1:
            // ESC = and ESC > turn the application keypad on and off; they are complete after this
            // one byte.
            if (byte == '=' || byte == '>') applicationKeypad_ = byte == '=';
            // A second ESC starts a new sequence and does not end the scan.
            scanState_ = byte == '[' ? 2 : (byte == '\x1b' ? 1 : 0);
            return false;
        case 2:
            if (byte == '?') {
                scanState_ = 3;
                scanParameters_.clear();
            } else {
                scanState_ = byte == '\x1b' ? 1 : 0;
            }
            return false;
        default:
            if ((byte >= '0' && byte <= '9') || byte == ';') {
                scanParameters_ += byte;
                return false;
            }
            if (byte == 'h' || byte == 'l') {
                std::size_t start = 0;
                // One sequence can set several modes. For "1;1049" the first turn takes "1", the
                // second starts at 2 and takes "1049", and start then becomes 7, past the length
                // of 6, which ends the loop.
                while (start <= scanParameters_.size()) {
                    std::size_t end = scanParameters_.find(';', start);
                    if (end == std::string::npos) end = scanParameters_.size();
                    std::string mode = scanParameters_.substr(start, end - start);
                    if (mode == "47" || mode == "1047" || mode == "1049") {
                        alternateScreen_ = byte == 'h';
                        switched = true;
                    }
                    if (mode == "1") applicationCursorKeys_ = byte == 'h';
                    start = end + 1;
                }
            }
            // Any byte that is no digit or semicolon ends the sequence, whether or not it was
            // understood.
            scanState_ = byte == '\x1b' ? 1 : 0;
            return switched;
    }
}

void PtyTerminal::take(const char* bytes, std::size_t length) {
    // The raw bytes are kept before any translation, so received_ holds what the program sent.
    received_.append(bytes, length);
    std::string glyphs;
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        // ASCII bytes, escape sequences included, are the same in both encodings; only the upper
        // half of CP437 needs translating.
        if (byte < 0x80 || encoding_ != Encoding::kCp437)
            glyphs += static_cast<char>(byte);
        else
            Cp437::appendUtf8(glyphs, Cp437::toUnicode(byte));
        if (!watchPrivateModes(bytes[i])) continue;
        // The painted screen takes what comes up to the switch; past a
        // switch to the main screen it takes nothing more.
        if (paintedScreenLive_) vterm_input_write(vterm_, glyphs.data(), glyphs.size());
        // The text is written up to and including the final byte of the switch, so the second
        // emulator changes screens before it gets what follows.
        vterm_input_write(twoScreens_, glyphs.data(), glyphs.size());
        glyphs.clear();
        // For "A", a switch to the main screen and "B", the painted screen takes A with the switch
        // and only the second emulator sees B. Returning to the alternate screen makes it live
        // again.
        paintedScreenLive_ = alternateScreen_;
    }
    if (paintedScreenLive_) vterm_input_write(vterm_, glyphs.data(), glyphs.size());
    vterm_input_write(twoScreens_, glyphs.data(), glyphs.size());
}

// Waits up to the timeout for the first output, then reads whatever is there. The result tells
// whether any bytes came; a terminal that was hung up, a timeout and a closed line all give false.
bool PtyTerminal::feed(std::chrono::milliseconds timeout) {
    if (master_ < 0) return false;
    pollfd ready{master_, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return false;
    bool any = false;
    char buffer[4096];
    // The master was made non-blocking in the constructor, so this loop ends when the pty is empty
    // and does not hang on the last read.
    for (;;) {
        ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) {
            take(buffer, static_cast<std::size_t>(got));
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // EAGAIN: drained; EIO: no slave side left open
    }
    return any;
}

bool PtyTerminal::waitFor(const std::function<bool(const PtyTerminal&)>& done,
                          std::chrono::milliseconds timeout,
                          const std::function<void()>& pumpOthers) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Output that has already arrived is taken in before the test, so the condition is checked
        // at least once even with a timeout of zero.
        feed();
        if (pumpOthers) pumpOthers();
        if (done(*this)) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // With other terminals to pump, wake up often enough to keep them
        // flowing; otherwise sleep until output arrives.
        if (pumpOthers) left = std::min(left, std::chrono::milliseconds(10));
        // Returns early when output comes, and the loop then tests the condition again.
        feed(left);
    }
}

bool PtyTerminal::waitFor(const std::function<bool(const PtyTerminal&)>& done,
                          std::chrono::milliseconds timeout) {
    return waitFor(done, timeout, nullptr);
}

bool PtyTerminal::waitFor(std::string_view text, std::chrono::milliseconds timeout) {
    // The predicate gets a copy of the text and so does not depend on the caller's view.
    std::string wanted(text);
    return waitFor([wanted](const PtyTerminal& t) { return t.contains(wanted); }, timeout);
}

ScreenCell PtyTerminal::cell(int row, int column) const {
    ScreenCell out;
    // Rows and columns count from 1; a position off the screen gives a default cell, not an error.
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return out;
    VTermScreenCell raw{};
    VTermPos pos{row - 1, column - 1};
    if (!vterm_screen_get_cell(screen_, pos, &raw)) return out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
        // libvterm marks the right half of a double-width character with this value; it has no
        // text of its own.
        if (raw.chars[i] == static_cast<std::uint32_t>(-1)) break;
        appendUtf8(out.text, raw.chars[i]);
    }
    VTermState* state = vterm_obtain_state(vterm_);
    // Default colours are reported as ANSI 7 on 0, light grey on black.
    out.ansiFg = paletteIndex(state, raw.fg, 7);
    out.ansiBg = paletteIndex(state, raw.bg, 0);
    out.fg = pcColourOfAnsi(out.ansiFg);
    out.bg = pcColourOfAnsi(out.ansiBg);
    out.bold = raw.attrs.bold != 0;
    out.reverse = raw.attrs.reverse != 0;
    return out;
}

// Cells without text become blanks, so columns keep their places, and the range is cut at the
// right edge. `length` counts cells, not bytes: the result is UTF-8 and may be longer.
std::string PtyTerminal::text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length && c <= columns_; ++c) {
        ScreenCell one = cell(row, c);
        out += one.text.empty() ? std::string(" ") : one.text;
    }
    return out;
}

std::string PtyTerminal::rowText(int row) const {
    std::string out = text(row, 1, columns_);
    // Trimming bytes is sound here, since a blank never occurs inside a UTF-8 sequence.
    std::size_t end = out.find_last_not_of(' ');
    return end == std::string::npos ? "" : out.substr(0, end + 1);
}

bool PtyTerminal::contains(std::string_view wanted) const {
    return findRow(wanted) != 0;
}

// Each row is searched by itself, so text that wraps onto the next row is not found. Rows start at
// 1, which leaves 0 free to mean no match.
int PtyTerminal::findRow(std::string_view wanted) const {
    for (int row = 1; row <= rows_; ++row)
        if (rowText(row).find(wanted) != std::string::npos) return row;
    return 0;
}

std::string PtyTerminal::dump() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", row);
        out += label;
        out += rowText(row);
        out += '\n';
    }
    return out;
}

// Reads the screen the second emulator shows at the moment, which is the main one once the program
// has switched back. Blank cells and trailing blanks are treated as in rowText().
std::string PtyTerminal::mainScreenRowText(int row) const {
    if (row < 1 || row > rows_) return "";
    VTermScreen* both = vterm_obtain_screen(twoScreens_);
    std::string out;
    for (int column = 0; column < columns_; ++column) {
        VTermScreenCell raw{};
        if (!vterm_screen_get_cell(both, VTermPos{row - 1, column}, &raw) || raw.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
            if (raw.chars[i] == static_cast<std::uint32_t>(-1)) break;
            appendUtf8(out, raw.chars[i]);
        }
    }
    std::size_t end = out.find_last_not_of(' ');
    return end == std::string::npos ? "" : out.substr(0, end + 1);
}

int PtyTerminal::mainScreenFindRow(std::string_view wanted) const {
    for (int row = 1; row <= rows_; ++row)
        if (mainScreenRowText(row).find(wanted) != std::string::npos) return row;
    return 0;
}

int PtyTerminal::cursorRow() const {
    VTermPos pos{};
    // The position comes from the first emulator and counts from 0, so 1 is added to match cell().
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return pos.row + 1;
}

int PtyTerminal::cursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return pos.col + 1;
}

void PtyTerminal::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // The pty's input is full because the program has not read it yet. The wait is limited to
        // 100 ms at a time, and the write is then tried again.
        if (written < 0 && errno == EAGAIN) {
            pollfd ready{master_, POLLOUT, 0};
            ::poll(&ready, 1, 100);
            continue;
        }
        if (written <= 0)
            throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
        // A write may take only part of the bytes; the rest goes out on the next turn.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

termios PtyTerminal::slaveModes() const {
    termios modes{};
    // The modes are read through the slave descriptor this object holds open, so they can still be
    // checked after the program has ended.
    if (::tcgetattr(slave_, &modes) != 0)
        throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
    return modes;
}

}  // namespace rattlebone::testing
