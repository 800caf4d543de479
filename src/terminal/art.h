#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rattlebone {

struct AnsiCodes;
class Terminal;

// The door's pictures, frames and banners: rows of pieces, each a code page
// 437 text in one of the door's colours. The art is written in the source as
// Unicode literals turned into CP437 by cp437().
class Art {
  public:
    struct Piece {
        std::string text;     // CP437
        int colour;           // 9, 10, 11, 12, 14 or 15
        bool normal = false;  // in its colour's normal intensity, not bright
    };
    using Row = std::vector<Piece>;

    static std::string blanks(std::size_t n);
    // `piece` n times over.
    static std::string repeat(std::string_view piece, std::size_t n);

    // Prints the row's pieces through the terminal, the cursor left after
    // the last one.
    static void print(Terminal& terminal, const Row& row);
    // Prints the row and ends the line.
    static void printLine(Terminal& terminal, const Row& row);
    // The row as a line of an ANSI file with bold on: each piece after its
    // colour's sequence (a normal one between a reset and the bold again),
    // CR LF at the end.
    static std::string ansiLine(const AnsiCodes& codes, const Row& row);
};

}  // namespace rattlebone
