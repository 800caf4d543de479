// The drop file in any letter case: the name the configuration gives when
// it is there, else the first other spelling of its last component.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/door_failure.h"
#include "unit/drop_file_rig.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

// Each file carries its own name as the caller's, so callerName afterwards tells which one was
// read. The cases need a file system that keeps door.sys and DOOR.SYS apart. When both are there
// and Door.Sys is configured, DOOR.SYS wins, because D (0x44) sorts before d (0x64).
TEST(DropFileReader, FindsTheDropFileInAnyLetterCase) {
    const struct {
        const char* what;
        std::string bbsType;
        std::string given;                // line 4 of the configuration
        std::vector<std::string> onDisk;  // each with its own name as the caller's
        std::string read;                 // none: the read fails
    } cases[] = {
        {"the name as written", "DOOR.SYS", "door.sys", {"door.sys"}, "door.sys"},
        {"upper case given, lower on disk", "DOOR.SYS", "DOOR.SYS", {"door.sys"}, "door.sys"},
        {"mixed case given", "DOOR.SYS", "Door.Sys", {"DOOR.SYS"}, "DOOR.SYS"},
        {"the named one before the others",
         "DOOR.SYS",
         "door.sys",
         {"DOOR.SYS", "door.sys"},
         "door.sys"},
        {"else the first in byte order",
         "DOOR.SYS",
         "Door.Sys",
         {"door.sys", "DOOR.SYS"},
         "DOOR.SYS"},
        {"in a directory as written",
         "DOOR.SYS",
         "node1/DOOR.SYS",
         {"node1/door.sys"},
         "node1/door.sys"},
        {"a directory in another case is not searched",
         "DOOR.SYS",
         "NODE1/door.sys",
         {"node1/door.sys"},
         ""},
        {"none of any case", "DOOR.SYS", "DOOR.SYS", {"DOOR.SYS.BAK"}, ""},
        {"a DOOR32.SYS", "DOOR32", "DOOR32.SYS", {"door32.sys"}, "door32.sys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DropFileRig rig;
        // Made for every case, since some files go into it. NODE1/door.sys still fails with node1
        // present, because other spellings are tried for the last component alone.
        std::filesystem::create_directory(rig.rt.path("node1"));
        for (const std::string& name : c.onDisk) {
            const std::vector<std::string> lines = c.bbsType == "DOOR32"
                                                       ? withLines(door32Sys(), {{7, name}})
                                                       : withLines(doorSys52(), {{10, name}});
            writeFile(rig.rt, name, joinLines(lines, "\r\n"));
        }
        rig.dropFilePath = c.given;
        const std::optional<DoorFailure> failure = rig.failureFrom(c.bbsType);
        if (c.read.empty()) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->code, FailureCode::kFileNotFound);
            // The failure keeps the configured spelling, behind a directory: for NODE1/door.sys
            // the path must end with /NODE1/door.sys, not with a spelling found on disk.
            EXPECT_TRUE(failure->path.ends_with("/" + c.given)) << failure->path;
        } else {
            EXPECT_FALSE(failure.has_value()) << failure->code;
            EXPECT_EQ(rig.context().callerName, c.read);
        }
        // Holds after a failed search as well as after a read.
        EXPECT_EQ(rig.rt.files().openCount(), 0);
    }
}

}  // namespace
}  // namespace rattlebone::testing
