// `rattlebone check` as a sysop runs it: the findings on standard output,
// the status a script can test, and the door's directory left as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ledger_tool_fixture.h"

namespace rattlebone::testing {
namespace {

TEST(DoorCheckCommand, SaysWhatToDoAndTellsByItsStatus) {
    ScratchDirectory dir;
    dir.write("door.cfg",
              "RATTLE BBS\r\nJOHN SYSOP\r\n\r\nDOOR.SYS\r\nDOOR32\r\nRATLBONE.BBS\r\n"
              "RATLBONE.SCR\r\n3\r\nNO\r\n");
    dir.write("DOOR.SYS", "COM1:\r\n115200\r\n8\r\n1\r\n115200\r\nY\r\nN\r\nY\r\nY\r\n"
                          "JANE CALLER\r\n");
    const CommandResult wrong = runCommand(dir.path(), {"check", "--port", "COM1=-", "door.cfg"});
    EXPECT_EQ(wrong.end, ProcessEnd::exited(1));
    EXPECT_EQ(wrong.out, "problem: cannot read the drop file " + (dir / "DOOR.SYS").string() +
                             ": line 5 of door.cfg says DOOR32 but DOOR.SYS is a DOOR.SYS file: "
                             "set line 5 to DOOR.SYS\n"
                             "a call would not start or not end well: 1 problem\n");
    const CommandResult right =
        runCommand(dir.path(), {"check", "--port", "COM1=-", "--dropfile", "DOOR.SYS", "LOCAL"});
    EXPECT_EQ(right.end, ProcessEnd::exited(0)) << right.out;
    EXPECT_EQ(right.out, "a call would start\n");
    const CommandResult bare = runCommand(dir.path(), {"check"});
    EXPECT_EQ(bare.end, ProcessEnd::exited(64));
    EXPECT_NE(bare.err.find("usage: rattlebone check [OPTIONS] CONFIG"), std::string::npos);
    // Nothing was made: no ledger, no lock, no log.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DOOR.SYS", "door.cfg"}));
}

}  // namespace
}  // namespace rattlebone::testing
