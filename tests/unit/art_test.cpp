#include "terminal/art.h"

#include <gtest/gtest.h>

#include <string>

#include "support/call_fixture.h"
#include "text/cp437.h"

namespace rattlebone::testing {
namespace {

// A row of bright and normal pieces written to a file is the byte stream
// an ANSI caller is sent for it once bold is on, CR LF included.
TEST(Art, FileLineHasTheBytesTheCallerIsSent) {
    const Art::Row row = {{"ab", 11}, {cp437("░▒"), 14, true}, {"cd", 15}, {cp437("»"), 10, true}};
    const std::string expected = esc("[36;40m") + "ab" + esc("[0m") + esc("[33;40m") + cp437("░▒") +
                                 esc("[1m") + esc("[37;40m") + "cd" + esc("[0m") + esc("[32;40m") +
                                 cp437("»") + esc("[1m") + "\r\n";
    EXPECT_EQ(Art::ansiLine(AnsiCodes::ansi(), row), expected);

    CallFixture f;
    f.remote(true, true);
    f.start();
    f.term.brightOn = true;
    Art::printLine(f.term, row);
    EXPECT_EQ(f.sent(), expected);
    EXPECT_TRUE(f.term.brightOn);
}

TEST(Art, BlanksAndRepeats) {
    EXPECT_EQ(Art::blanks(0), "");
    EXPECT_EQ(Art::blanks(3), "   ");
    EXPECT_EQ(Art::repeat(cp437("─"), 0), "");
    EXPECT_EQ(Art::repeat(cp437("─┐"), 3), cp437("─┐─┐─┐"));
}

}  // namespace
}  // namespace rattlebone::testing
