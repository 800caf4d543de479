#include "console/curses_console.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

#include "console/ascii_fallback.h"
#include "console/size_notice.h"
#include "platform/signal_relay.h"
#include "text/cp437.h"

namespace rattlebone {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey)
// to the terminal's ANSI order.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Scan codes of the letter keys on a PC keyboard, 'a' to 'z'.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::optional<KeyEvent> altKey(unsigned ch) {
    if (ch >= 'a' && ch <= 'z') return KeyEvent::extended(kLetterScan[ch - 'a'], ShiftState::kAlt);
    if (ch >= 'A' && ch <= 'Z')
        // A terminal sends the same bytes for Alt+Shift+letter and for
        // Alt+letter with Caps Lock on; both are reported as Alt+Shift.
        return KeyEvent::extended(kLetterScan[ch - 'A'], ShiftState::kAlt | ShiftState::kLeftShift |
                                                             ShiftState::kRightShift);
    if (ch >= '1' && ch <= '9')
        return KeyEvent::extended(static_cast<std::uint8_t>(120 + ch - '1'), ShiftState::kAlt);
    if (ch == '0') return KeyEvent::extended(129, ShiftState::kAlt);
    return std::nullopt;
}

// Whether the locale's character set has a one-column form for `glyph`.
bool localeShows(wchar_t glyph) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, glyph, &state) != static_cast<std::size_t>(-1) &&
           ::wcwidth(glyph) == 1;
}

// The terminal's string for `capability` without its padding ($<...>),
// else `fallback` (what an xterm takes).
std::string capabilityOr(const char* capability, const char* fallback) {
    const char* value = tigetstr(capability);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return fallback;
    std::string bytes;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        bytes += *p;
    }
    return bytes;
}

// What a crash writes to give the sysop's terminal back as a shell expects
// it: the main screen, the keypad in its normal mode, plain attributes and
// a visible cursor. Prepared here, as the handler may only write it.
void keepCrashReset() {
    const std::string bytes = capabilityOr("rmcup", "\x1b[?1049l") +
                              capabilityOr("rmkx", "\x1b[?1l\x1b>") +
                              capabilityOr("sgr0", "\x1b[0m") + capabilityOr("cnorm", "\x1b[?25h");
    SignalRelay::keepScreenReset(bytes.data(), bytes.size());
}

}  // namespace

CursesConsole::~CursesConsole() {
    stop();
}

bool CursesConsole::start() {
    // ncursesw needs the terminal's character set, and that alone: the
    // other categories (numbers above all) keep the C locale's rules.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    // A lone ESC must be seen quickly (it ends the sysop's chat).
    set_escdelay(25);
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return false;
    screen_ = screen;
    set_term(screen);
    keepCrashReset();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // The terminal's meta mode is left as the sysop has it: both the ESC
    // prefix and the meta byte are decoded below.
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    if (has_colors()) {
        start_color();
        colours_ = true;
        sixteenColours_ = COLORS >= 16 && COLOR_PAIRS >= 129;
        for (int fg = 0; fg < 16; ++fg) {
            for (int bg = 0; bg < 8; ++bg) {
                short pair = pairFor(fg, bg);
                if (pair <= 0) continue;
                short cfg = kPcToCurses[fg & 7];
                if (sixteenColours_ && fg >= 8) cfg = static_cast<short>(cfg + 8);
                init_pair(pair, cfg, kPcToCurses[bg]);
            }
        }
    }
    chooseGlyphs();
    running_ = true;
    forceRepaint_ = true;
    return true;
}

void CursesConsole::chooseGlyphs() {
    // The ACS map is filled in by newterm().
    for (int byte = 0; byte < 256; ++byte) {
        Glyph& glyph = glyphs_[byte];
        const auto code = static_cast<unsigned char>(byte);
        glyph = {static_cast<wchar_t>(Cp437::toUnicode(code)), A_NORMAL};
        if (utf8_ || localeShows(glyph.ch)) continue;
        // The terminal's own line-drawing set, else an ASCII stand-in.
        if (char letter = AsciiFallback::lineDrawing(code)) {
            const chtype acs = NCURSES_ACS(letter);
            glyph = {static_cast<wchar_t>(acs & A_CHARTEXT),
                     static_cast<unsigned>(acs & A_ATTRIBUTES)};
        } else {
            glyph = {static_cast<wchar_t>(AsciiFallback::ascii(code)), A_NORMAL};
        }
    }
}

short CursesConsole::pairFor(int fg, int bg) {
    if (!colours_) return 0;
    int pair = sixteenColours_ ? 1 + fg * 8 + bg : 1 + (fg & 7) * 8 + bg;
    if (pair >= COLOR_PAIRS) return 0;
    return static_cast<short>(pair);
}

void CursesConsole::stop() {
    if (!running_) return;
    running_ = false;
    SignalRelay::forgetScreenReset();
    if (!suspended_) {
        curs_set(1);
        endwin();
    }
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
}

void CursesConsole::abandon() {
    if (!running_) return;
    running_ = false;
    suspended_ = false;
    SignalRelay::forgetScreenReset();
    // Frees the screen without endwin(), which writes; curses holds no
    // output back by now (a refresh hands all of it to the terminal).
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
}

void CursesConsole::paint(const ConsoleModel& model) {
    if (!running_ || suspended_) return;
    while (bellsSounded_ < model.bells()) {
        beep();
        ++bellsSounded_;
    }
    if (SizeNotice::needed(LINES, COLS)) {
        // A cut screen would hide the bar or a prompt without a word: the
        // sysop is asked for a larger window instead, and the call goes on.
        paintSizeNotice();
        return;
    }
    if (!forceRepaint_ && model.version() == paintedVersion_) return;
    if (forceRepaint_) clearok(curscr, TRUE);
    int rows = std::min(LINES, ConsoleModel::kRows);
    int columns = std::min(COLS, ConsoleModel::kColumns);
    // A terminal one row short shows the status bar on its last row.
    const ConsoleModel::Row* bar = rows < ConsoleModel::kRows ? model.shortBar() : nullptr;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const Cell& cell =
                bar != nullptr && r == rows - 1 ? (*bar)[c] : model.cell(r + 1, c + 1);
            const Glyph& shown = glyphs_[cell.ch];
            wchar_t glyph[2] = {shown.ch, L'\0'};
            attr_t attrs = shown.attrs;
            if (!sixteenColours_ && cell.fg >= 8) attrs |= A_BOLD;
            if (!colours_ && cell.bg != 0) attrs |= A_REVERSE;
            cchar_t out;
            setcchar(&out, glyph, attrs, pairFor(cell.fg, cell.bg), nullptr);
            mvadd_wch(r, c, &out);
        }
    }
    int row = model.cursorRow() - 1;
    int column = model.cursorColumn() - 1;
    if (row < (bar != nullptr ? rows - 1 : rows) && column < columns) {
        move(row, column);
        curs_set(model.cursorVisible() ? 1 : 0);
    } else {
        curs_set(0);
    }
    refresh();
    paintedVersion_ = model.version();
    forceRepaint_ = false;
}

void CursesConsole::paintSizeNotice() {
    if (!forceRepaint_) return;
    // The terminal has just changed its size (or the screen has just
    // started): whatever it shows now is not what curses last drew.
    clearok(curscr, TRUE);
    attrset(A_NORMAL);
    erase();
    for (const SizeNotice::Line& line : SizeNotice::layout(LINES, COLS)) {
        if (line.first) attron(A_BOLD);
        mvaddnstr(line.row, line.column, line.text.c_str(), static_cast<int>(line.text.size()));
        attrset(A_NORMAL);
    }
    curs_set(0);
    refresh();
    // Nothing more is painted until the size changes again (resized()),
    // when the notice, or the whole screen, is painted anew.
    forceRepaint_ = false;
}

std::optional<KeyEvent> CursesConsole::afterEscape() {
    wint_t next = 0;
    int rc = get_wch(&next);
    if (rc == OK) {
        if (auto alt = altKey(next)) return alt;
        unget_wch(static_cast<wchar_t>(next));
    } else if (rc == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
    }
    return KeyEvent::character(27);
}

std::optional<KeyEvent> CursesConsole::decode(int rc, unsigned ch) {
    if (rc == KEY_CODE_YES) {
        if (ch >= static_cast<unsigned>(KEY_F(1)) && ch <= static_cast<unsigned>(KEY_F(10)))
            return KeyEvent::extended(
                static_cast<std::uint8_t>(ScanCode::kF1 + (ch - static_cast<unsigned>(KEY_F(1)))));
        if (ch == static_cast<unsigned>(KEY_F(11))) return KeyEvent::extended(133);
        if (ch == static_cast<unsigned>(KEY_F(12))) return KeyEvent::extended(134);
        switch (ch) {
            case KEY_UP:
                return KeyEvent::extended(72);
            case KEY_DOWN:
                return KeyEvent::extended(80);
            case KEY_LEFT:
                return KeyEvent::extended(75);
            case KEY_RIGHT:
                return KeyEvent::extended(77);
            case KEY_HOME:
                return KeyEvent::extended(71);
            case KEY_END:
                return KeyEvent::extended(79);
            case KEY_PPAGE:
                return KeyEvent::extended(73);
            case KEY_NPAGE:
                return KeyEvent::extended(81);
            case KEY_IC:
                return KeyEvent::extended(82);
            case KEY_DC:
                return KeyEvent::extended(83);
            case KEY_BACKSPACE:
                return KeyEvent::character(8);
            case KEY_ENTER:
                return KeyEvent::character(13);
            case KEY_RESIZE:
                forceRepaint_ = true;
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }
    if (ch == 27) return afterEscape();
    if (ch == 127 || ch == 8) return KeyEvent::character(8);
    if (ch == 10 || ch == 13) return KeyEvent::character(13);
    if (ch < 0x80) return KeyEvent::character(static_cast<unsigned char>(ch));
    if (utf8_ && (ch == 0xE4 || ch == 0xC4)) {
        // A terminal that sends Alt as the meta bit, in a UTF-8 locale,
        // sends Alt+D as the character 0x80|'d' encoded in UTF-8 (ä, or Ä
        // with Shift). Only the door's one Alt key is taken this way.
        return altKey(ch & 0x7F);
    }
    if (!utf8_ && ch <= 0xFF) {
        // Outside a UTF-8 locale a terminal may send Alt as the meta bit.
        if (auto alt = altKey(ch & 0x7F)) return alt;
    }
    // A typed character the code page has; the picture glyphs of the
    // control bytes stay pictures (typing one must not act as ENTER).
    if (auto byte = Cp437::fromUnicode(static_cast<char32_t>(ch)); byte && *byte >= 0x20)
        return KeyEvent::character(*byte);
    return std::nullopt;
}

std::optional<KeyEvent> CursesConsole::readKey() {
    if (!running_ || suspended_) return std::nullopt;
    for (;;) {
        wint_t ch = 0;
        int rc = get_wch(&ch);
        if (rc == ERR) return std::nullopt;
        if (auto key = decode(rc, static_cast<unsigned>(ch))) return key;
    }
}

void CursesConsole::resized() {
    if (!running_) return;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    forceRepaint_ = true;
}

void CursesConsole::suspend() {
    if (!running_ || suspended_) return;
    // The shell runs on the door's own screen, below what the door has
    // painted there (the banner that tells the sysop how to come back).
    // endwin() would switch the terminal back to its main screen and hide
    // the banner for as long as the shell runs; only the terminal's modes
    // and the cursor are handed over.
    def_prog_mode();
    curs_set(1);
    refresh();
    reset_shell_mode();
    suspended_ = true;
}

void CursesConsole::resume() {
    if (!running_ || !suspended_) return;
    reset_prog_mode();
    suspended_ = false;
    forceRepaint_ = true;
    refresh();
}

}  // namespace rattlebone
