/*
 * Builds filler text and renders rows of coloured pieces, either live through a Terminal or as one
 * line of ANSI bytes; both walk the pieces in order.
 */
#include "terminal/art.h"

#include "terminal/terminal.h"

namespace rattlebone {

std::string Art::blanks(std::size_t n) {
    return std::string(n, ' ');
}

std::string Art::repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

void Art::print(Terminal& terminal, const Row& row) {
    for (const Piece& piece : row) {
        // The terminal prints the next text dim and turns bright on again
        // after it.
        if (piece.normal) terminal.brightOn = false;
        terminal.print(piece.text, piece.colour);
    }
}

void Art::printLine(Terminal& terminal, const Row& row) {
    print(terminal, row);
    terminal.printLine();
}

std::string Art::ansiLine(const AnsiCodes& codes, const Row& row) {
    std::string out;
    for (const Piece& piece : row) {
        // The reset must come before the colour, which it would otherwise cancel; bold is restored
        // afterwards because the following pieces rely on it.
        if (piece.normal) out += codes.reset;
        out += codes.forColour(piece.colour) + piece.text;
        if (piece.normal) out += codes.bold;
    }
    return out + "\r\n";
}

}  // namespace rattlebone
