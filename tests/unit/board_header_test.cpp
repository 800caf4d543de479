#include "terminal/board_header.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cp437.h"

namespace rattlebone {
namespace {

std::string textOf(const Art::Row& row) {
    std::string text;
    for (const Art::Piece& piece : row) text += piece.text;
    return text;
}

// The frame's top edge stays as wide as the board's other rows whatever
// the length of the version set into it.
TEST(BoardHeader, EdgeRunsToTheFramesWidthForAnyVersion) {
    for (std::string version : {"1.5", "1.10", "12.0.3"}) {
        const std::string words = "Rattlebonejamboree " + version + " by Morvantelish";
        const std::string text = textOf(BoardHeader::row(version));
        EXPECT_EQ(text.size(), BoardHeader::kWidth) << version;  // CP437: a byte a column
        EXPECT_EQ(text.substr(0, 13), cp437(" ┌─────╢ ──» ")) << version;
        EXPECT_EQ(text.substr(13, words.size()), words) << version;
        EXPECT_EQ(text.substr(13 + words.size(), 7), cp437(" «── ╟─")) << version;
        EXPECT_EQ(text.back(), cp437("┐")[0]) << version;
        EXPECT_EQ(BoardHeader::plainText(version), words);
    }
    EXPECT_EQ(textOf(BoardHeader::row()), textOf(BoardHeader::row(kProgramVersion)));
}

}  // namespace
}  // namespace rattlebone
