#pragma once

namespace rattlebone {

// Stand-ins for code page 437 characters on a sysop's terminal whose locale
// has no form for their Unicode glyphs (a plain C or other non-UTF-8
// locale, where ncursesw would paint them as blanks).
class AsciiFallback {
  public:
    // The terminal's line-drawing character for a box-drawing, block,
    // shading or symbol byte, as the letter of the VT100 alternate character
    // set that indexes ncurses' ACS map ('q' is a horizontal line, 'l' an
    // upper left corner, 'a' the checkerboard, '0' the solid block); 0 when
    // the set has nothing for the byte. Double and mixed lines map to the
    // single ones. ncurses itself paints an ASCII form ('-', '|', '+', '#',
    // ':') where the terminal lacks a character.
    static char lineDrawing(unsigned char byte);

    // A printable ASCII stand-in (0x20-0x7E) for any byte: printable ASCII
    // is itself, a letter with a mark its bare letter, a line '-' or '|', a
    // corner or joint '+', a block '#'. Only the blank bytes (0, 32, 255)
    // stand in as a blank.
    static char ascii(unsigned char byte);
};

}  // namespace rattlebone
