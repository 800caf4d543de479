#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "console/console_model.h"
#include "console/key_event.h"

namespace rattlebone {

// Paints the console model on the sysop's real terminal and decodes the
// sysop's keys, through ncursesw. In a UTF-8 locale the code page 437
// characters are painted as their Unicode glyphs; in another locale as the
// locale's own form where it has one, the terminal's line-drawing set for
// lines, blocks and shades, and an ASCII stand-in for the rest. The terminal is in raw mode while
// the console runs and is given back as it was found when it stops (or while the command shell
// runs).
class CursesConsole {
  public:
    CursesConsole() = default;
    ~CursesConsole();
    CursesConsole(const CursesConsole&) = delete;
    CursesConsole& operator=(const CursesConsole&) = delete;

    // False when the terminal cannot be driven (no terminfo entry, say).
    bool start();
    void stop();
    // Stops without a byte more to the terminal, not even the reset that
    // stop() sends: for a terminal that has gone (hung up, closed).
    void abandon();
    bool running() const { return running_; }

    // Paints what changed since the last paint. On a terminal smaller than
    // the model it paints a notice that asks for a larger window instead,
    // and the whole model once the terminal has grown.
    void paint(const ConsoleModel& model);
    // The next decoded key, without waiting.
    std::optional<KeyEvent> readKey();

    // Hands the terminal back in its normal mode (for the command shell)
    // and takes it again afterwards.
    void suspend();
    void resume();
    // Takes the terminal's new size after a resize and paints everything
    // again on the next paint.
    void resized();

    int inputDescriptor() const { return 0; }
    int outputDescriptor() const { return 1; }

  private:
    std::optional<KeyEvent> decode(int rc, unsigned ch);
    std::optional<KeyEvent> afterEscape();
    short pairFor(int fg, int bg);
    void chooseGlyphs();
    void paintSizeNotice();

    // How one code page 437 byte is painted: a character and the
    // attributes it needs (the alternate character set for line drawing).
    struct Glyph {
        wchar_t ch = L' ';
        unsigned attrs = 0;
    };

    bool running_ = false;
    bool suspended_ = false;
    bool utf8_ = false;
    bool sixteenColours_ = false;
    bool colours_ = false;
    bool forceRepaint_ = true;
    std::uint64_t paintedVersion_ = 0;
    unsigned bellsSounded_ = 0;
    void* screen_ = nullptr;
    std::array<Glyph, 256> glyphs_{};
};

}  // namespace rattlebone
