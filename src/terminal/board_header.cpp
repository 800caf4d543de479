/*
 * Builds the framed title row, stretching its right-hand edge to fit the version's length, and the
 * same words as plain text.
 */
#include "terminal/board_header.h"

#include "text/cp437.h"

namespace rattlebone {
namespace {

constexpr std::string_view kGame = "Rattlebonejamboree";
constexpr std::string_view kAuthor = "Morvantelish";

}  // namespace

Art::Row BoardHeader::row(std::string_view version) {
    Art::Row row = {{cp437(" ┌─────╢"), 11},
                    {cp437(" ──»"), 14},
                    {" " + std::string(kGame) + " " + std::string(version), 10},
                    {" by", 11},
                    {" " + std::string(kAuthor), 10},
                    {cp437(" «──"), 14}};
    const std::string open = cp437(" ╟");
    const std::string corner = cp437("┐");
    // CP437 text: one byte to a column.
    std::size_t used = open.size() + corner.size();
    for (const Art::Piece& piece : row) used += piece.text.size();
    // The test keeps the unsigned subtraction from wrapping round when the words are too long; the
    // row then simply exceeds kWidth. With a three-byte version, used is 58 and 20 dashes follow.
    const std::size_t rest = used < kWidth ? kWidth - used : 0;
    row.push_back({open + Art::repeat(cp437("─"), rest) + corner, 11});
    return row;
}

std::string BoardHeader::plainText(std::string_view version) {
    return std::string(kGame) + " " + std::string(version) + " by " + std::string(kAuthor);
}

}  // namespace rattlebone
