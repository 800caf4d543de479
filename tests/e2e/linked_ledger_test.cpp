// Nodes of a board that share one ledger and one bulletin through symbolic
// links: every change the ledger tool and the door make lands in the shared
// file, and the links stay links.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ledger_tool_fixture.h"

namespace rattlebone::testing {
namespace {

namespace fs = std::filesystem;

// shared/ holds the files; node/ has links to them.
void shareThroughLinks(const LedgerDirectory& door) {
    const ScratchDirectory& dir = door.directory();
    fs::create_directory(dir / "shared");
    fs::create_directory(dir / "node");
    fs::rename(dir / "crapuser.dat", dir / "shared/crapuser.dat");
    dir.write("shared/SCORES.ANS", "old standings\r\n");
    dir.write("shared/top.html", "old page\n");
    for (const char* name : {"crapuser.dat", "SCORES.ANS", "top.html"})
        fs::create_symlink(std::string("../shared/") + name, dir / ("node/" + std::string(name)));
    dir.write("node/door.cfg", configNaming("SCORES.ANS", ""));
}

TEST(LinkedLedger, EveryToolCommandChangesTheSharedFiles) {
    const struct {
        const char* what;
        std::string ledger;
        std::vector<std::string> arguments;
        std::vector<const char*> written;  // shared files the command rewrites
    } cases[] = {
        {"set", ledgerOf(fixturePlayers()), {"set", "bob", "--plays", "0"}, {"crapuser.dat"}},
        {"rename", ledgerOf(fixturePlayers()), {"rename", "bob", "robert"}, {"crapuser.dat"}},
        {"delete", ledgerOf(fixturePlayers()), {"delete", "bob"}, {"crapuser.dat", "SCORES.ANS"}},
        {"repair", damagedLedger(), {"repair"}, {"crapuser.dat", "SCORES.ANS"}},
        {"bulletins", ledgerOf(fixturePlayers()), {"bulletins"}, {"SCORES.ANS"}},
        {"new-month", ledgerOf(fixturePlayers()), {"new-month"}, {"crapuser.dat"}},
        {"web", ledgerOf(fixturePlayers()), {"web", "node/top.html"}, {"top.html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same command on a directory of plain files says what the
        // shared files must hold.
        LedgerDirectory plain(c.ledger);
        plain.directory().write("door.cfg", configNaming("SCORES.ANS", ""));
        std::vector<std::string> plainArguments = c.arguments;
        if (plainArguments[0] == "web") plainArguments[1] = "top.html";
        plainArguments.insert(plainArguments.end(), {"--config", "door.cfg"});
        ASSERT_EQ(plain.run(plainArguments).end, ProcessEnd::exited(0));

        LedgerDirectory door(c.ledger);
        shareThroughLinks(door);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(),
                         {"--ledger", "node/crapuser.dat", "--config", "node/door.cfg"});
        const CommandResult result = door.run(arguments);
        ASSERT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
        const ScratchDirectory& dir = door.directory();
        for (const char* name : {"crapuser.dat", "SCORES.ANS", "top.html"})
            EXPECT_TRUE(fs::is_symlink(dir / ("node/" + std::string(name)))) << name;
        for (const char* name : c.written) {
            EXPECT_EQ(dir.read("shared/" + std::string(name)), plain.directory().read(name))
                << name;
        }
        // Nothing of the shared files was put beside the links.
        for (const auto& entry : fs::directory_iterator(dir / "node")) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(entry.is_symlink() || name == "door.cfg" || name == "crapuser.lck" ||
                        name == "rattlebone.log" || name == "door.ERR" || name == "top.json" ||
                        name.starts_with("crapuser.dat.bak-"))
                << name;
        }
    }
}

// A lock file that is a link to nothing is not made to create its target,
// by the tool or by the door's own lock.
TEST(LinkedLedger, ALockLinkToNothingCreatesNoFile) {
    LedgerDirectory door;
    const ScratchDirectory& dir = door.directory();
    fs::create_symlink(dir / "elsewhere/planted", dir / "crapuser.lck");
    fs::create_directory(dir / "elsewhere");
    const CommandResult result = door.run({"delete", "bob"});
    EXPECT_EQ(result.end, ProcessEnd::exited(74));
    EXPECT_NE(result.err.find("symbolic link to a file that is not there"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir / "elsewhere/planted"));
    EXPECT_EQ(door.ledger(), ledgerOf(fixturePlayers()));
}

}  // namespace
}  // namespace rattlebone::testing
