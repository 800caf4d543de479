// The file service's work on names: the rename that never replaces, the
// spellings of a name, the path a write would put in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/door_failure.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The rename reports a taken name by returning false and leaves both files as they were; a missing
// source is an exception instead, so a caller can tell the two apart.
TEST(PosixDirectory, RenameIfFreeNeverReplacesAFile) {
    ScriptedRuntime rt;
    FileService& files = rt.files();
    writeFile(rt.path("old.dat"), "old");
    EXPECT_TRUE(files.renameIfFree("old.dat", "kept.dat"));
    EXPECT_EQ(rt.fileBytes("kept.dat"), "old");
    EXPECT_FALSE(std::filesystem::exists(rt.path("old.dat")));

    writeFile(rt.path("new.dat"), "new");
    EXPECT_FALSE(files.renameIfFree("new.dat", "kept.dat"));
    EXPECT_EQ(rt.fileBytes("kept.dat"), "old");
    EXPECT_EQ(rt.fileBytes("new.dat"), "new");
    // A link at the new name is taken too, even a dangling one.
    std::filesystem::create_symlink("nowhere", rt.path("link.dat"));
    EXPECT_FALSE(files.renameIfFree("new.dat", "link.dat"));
    EXPECT_EQ(rt.fileBytes("new.dat"), "new");

    try {
        files.renameIfFree("missing.dat", "other.dat");
        // Reached only if the rename returns, so a missing exception fails the test.
        ADD_FAILURE() << "a missing file was renamed";
    } catch (const DoorFailure& failure) {
        EXPECT_EQ(failure.code, FailureCode::kFileNotFound);
        // The service was given a relative name, but the failure carries the full path.
        EXPECT_EQ(failure.path, rt.path("missing.dat"));
    }
}

TEST(PosixDirectory, SpellingsOfANameInByteOrder) {
    ScriptedRuntime rt;
    FileService& files = rt.files();
    // The last three names differ by more than case, one shorter, one longer and one with a letter
    // in front, and must not be listed.
    for (const char* name : {"crapuser.dat", "CRAPUSER.DAT", "CrapUser.dat", "crapuser.da",
                             "crapuser.dat2", "xcrapuser.dat"})
        writeFile(rt.path(name), "");
    std::filesystem::create_directory(rt.path("sub"));
    writeFile(rt.path("sub/Door.Err"), "");

    // Capitals sort before small letters in byte order, and the second letter decides between the
    // first two: R comes before r.
    EXPECT_EQ(files.spellingsOf("crapuser.dat"),
              (std::vector<std::string>{"CRAPUSER.DAT", "CrapUser.dat", "crapuser.dat"}));
    // The folder stays in front of the spelling found, so the result can be passed back to the
    // service as it is.
    EXPECT_EQ(files.spellingsOf("sub/DOOR.ERR"), std::vector<std::string>{"sub/Door.Err"});
    EXPECT_TRUE(files.spellingsOf("sub/none").empty());
    // A missing folder gives an empty list, not a failure.
    EXPECT_TRUE(files.spellingsOf("missing/crapuser.dat").empty());
    EXPECT_EQ(files.entryKind("CRAPUSER.DAT"), FileService::EntryKind::kRegularFile);
    EXPECT_EQ(files.entryKind("sub"), FileService::EntryKind::kOther);
    EXPECT_EQ(files.entryKind("none"), FileService::EntryKind::kNone);
}

TEST(PosixDirectory, TargetPathFollowsEveryLinkAsFarAsThePathExists) {
    ScriptedRuntime rt;
    FileService& files = rt.files();
    // The test directory may itself be reached through a link, so the expected paths are built on
    // its resolved form.
    const std::string home = std::filesystem::canonical(rt.directory()).string();
    const std::string folder = std::filesystem::path(home).filename().string();
    std::filesystem::create_directory(rt.path("sub"));
    // A link to its own directory can be repeated in a path, which makes here/here a valid way
    // back to the same place.
    std::filesystem::create_directory_symlink(".", rt.path("here"));
    std::filesystem::create_symlink("crapuser.dat", rt.path("link.bbs"));
    // Two links in a row, the first with a step through sub and back, lead to crapuser.dat.
    std::filesystem::create_symlink("sub/../link.bbs", rt.path("chain.bbs"));
    std::filesystem::create_symlink(home + "/sub/gone.dat", rt.path("dangling.dat"));
    std::filesystem::create_symlink("loop.b", rt.path("loop.a"));
    std::filesystem::create_symlink("loop.a", rt.path("loop.b"));
    // The crapuser.dat named here is never created: the path must resolve although its last part
    // does not exist. The same holds for the dangling link, which gives the place its target would
    // have, and for a missing folder that the next step leaves again.
    const struct {
        std::string path;
        std::string resolved;
    } cases[] = {
        {"crapuser.dat", home + "/crapuser.dat"},
        {"./sub/../crapuser.dat", home + "/crapuser.dat"},
        {"here/here/crapuser.dat", home + "/crapuser.dat"},
        {"../" + folder + "/crapuser.dat", home + "/crapuser.dat"},
        {home + "//sub/./x", home + "/sub/x"},
        {"link.bbs", home + "/crapuser.dat"},
        {"here/chain.bbs", home + "/crapuser.dat"},
        {"dangling.dat", home + "/sub/gone.dat"},
        {"missing/../crapuser.dat", home + "/crapuser.dat"},
        // A loop ends somewhere in it; opening it fails as a loop.
        {"loop.a", home + "/loop.a"},
    };
    for (const auto& c : cases) EXPECT_EQ(files.targetPath(c.path), c.resolved) << c.path;
}

}  // namespace
}  // namespace rattlebone::testing
