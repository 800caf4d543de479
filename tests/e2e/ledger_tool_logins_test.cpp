// The sysop's side of the players who log in: `rattlebone ledger players`,
// `reset-pin`, `lock` and `unlock` on the players' file beside the ledger,
// each change a line in the call log and made under the ledger's lock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/players_file.h"
#include "ledger_tool_fixture.h"
#include "support/held_lock.h"

namespace rattlebone::testing {
namespace {

// Runs the tool's commands for players who log in against a small players' file and compares that
// file whole, along with the status, the log line and the ledger. The three lines below are the
// starting file for the changes: a player in good order, one locked until a date, and one whose
// line can't be read. Each case writes them into its own directory, so no case sees another's
// change. The last tests cover the listing and the lock shared with the ledger.
const std::string kHash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo";
// Five fields parted by tabs: name, hash, last login, wrong answers and lock, with "-" for nothing
// there.
const std::string kRollo = "ROLLO\t" + kHash + "\t2026-05-14 10:00:00\t2026-05-14 10:01:00\t-\n";
// The lock ends so far ahead that it still holds whenever the test is run.
const std::string kJane = "JANE\t" + kHash + "\t-\t-\t2999-01-01 00:00:00\n";
// The second field is neither "-" nor a hash, which is enough to make the whole line count as
// damaged.
const std::string kBroken = "BROKEN\tnot a hash\t-\t-\t-\n";

// What a call-log line says after "YYYY-MM-DD HH:MM:SS pid=N ledger ".
std::string logged(const std::string& log) {
    // The 8 is the length of " ledger " with both spaces. The newline stays on, so a second log
    // line would show up as a mismatch; a log without that word gives "", as the refused cases
    // expect.
    const std::size_t at = log.find(" ledger ");
    return at == std::string::npos ? "" : log.substr(at + 8);
}

TEST(LedgerLogins, ChangesToThePlayersFile) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string after;  // the players' file after
        std::string log;    // the call log's line, after its head
    };
    const std::string before = kRollo + kJane + kBroken;
    // A reset clears the hash and the wrong answers but keeps the last login, and it also mends a
    // damaged line. An unlock clears the wrong answers and the lock, and refuses a damaged line. A
    // lock adds a line at the end for a name not yet there. The statuses follow sysexits: 67 for
    // an unknown player, 65 for bad data, 64 for wrong usage.
    const std::vector<Case> cases = {
        {"reset-pin", {"reset-pin", "rollo"}, 0,
         "ROLLO\t-\t2026-05-14 10:00:00\t-\t-\n" + kJane + kBroken,
         "reset-pin name=\"ROLLO\"\n"},
        {"reset-pin of a damaged line", {"reset-pin", "broken"}, 0,
         kRollo + kJane + "BROKEN\t-\t-\t-\t-\n", "reset-pin name=\"BROKEN\"\n"},
        {"lock", {"lock", "Rollo"}, 0,
         "ROLLO\t" + kHash + "\t2026-05-14 10:00:00\t2026-05-14 10:01:00\tsysop\n" + kJane + kBroken,
         "lock name=\"ROLLO\"\n"},
        {"lock of a name no one has", {"lock", "newbie"}, 0,
         before + "NEWBIE\t-\t-\t-\tsysop\n", "lock name=\"NEWBIE\"\n"},
        {"unlock", {"unlock", "jane"}, 0, kRollo + "JANE\t" + kHash + "\t-\t-\t-\n" + kBroken,
         "unlock name=\"JANE\"\n"},
        {"unlock forgets the wrong answers", {"unlock", "rollo"}, 0,
         "ROLLO\t" + kHash + "\t2026-05-14 10:00:00\t-\t-\n" + kJane + kBroken,
         "unlock name=\"ROLLO\"\n"},
        {"unlock of no one", {"unlock", "nobody"}, 67, before, ""},
        {"reset-pin of no one", {"reset-pin", "nobody"}, 67, before, ""},
        {"unlock of a damaged line", {"unlock", "broken"}, 65, before, ""},
        {"a name no caller can give", {"lock", "*-*"}, 64, before, ""},
        {"no name", {"lock"}, 64, before, ""},
    };
    for (const Case& c : cases) {
        LedgerDirectory door;
        door.directory().write(PlayersFile::kFileName, before);
        const CommandResult result = door.run(c.arguments);
        EXPECT_EQ(result.end, ProcessEnd::exited(c.status)) << c.what << ": " << result.err;
        // Comparing the whole file also shows that the other players' lines, the damaged one
        // included, keep their bytes and order.
        EXPECT_EQ(door.directory().read(PlayersFile::kFileName), c.after) << c.what;
        EXPECT_EQ(logged(door.directory().read("rattlebone.log")), c.log) << c.what;
        EXPECT_EQ(door.ledger(), ledgerOf(fixturePlayers())) << c.what;
    }
}

TEST(LedgerLogins, PlayersListsEachWithItsLastLoginFailuresAndLock) {
    LedgerDirectory door;
    door.directory().write(PlayersFile::kFileName,
                           kRollo + kJane + kBroken + "HELD\t-\t-\t-\tsysop\n");
    const CommandResult result = door.run({"players"});
    EXPECT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    // ROLLO's one wrong answer is long past the window: 0 recent ones.
    EXPECT_EQ(result.out,
              "Player  Last login           Failures  Password     Locked\n"
              "ROLLO   2026-05-14 10:00:00         0  set          no\n"
              "JANE    -                           0  set          until 2999-01-01 00:00:00\n"
              "BROKEN  -                           -  -            damaged\n"
              "HELD    -                           0  to register  by the sysop\n");
    // The damaged line is listed and also noted on the error stream, yet the status stays 0.
    EXPECT_NE(result.err.find("1 line of"), std::string::npos) << result.err;
    EXPECT_EQ(door.directory().read("rattlebone.log"), "");

    // This directory has no players' file at all, which is an empty answer with a note and not a
    // failure.
    LedgerDirectory empty;
    const CommandResult none = empty.run({"players"});
    EXPECT_EQ(none.end, ProcessEnd::exited(0));
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no player has logged in"), std::string::npos) << none.err;
}

TEST(LedgerLogins, AChangeWaitsForTheLedgersLock) {
    LedgerDirectory door;
    door.directory().write(PlayersFile::kFileName, kRollo);
    // Held until the end of the test, so the tool's wait of 0.3 seconds must run out and give
    // status 75.
    HeldLock node((door.directory() / "crapuser.lck").string());
    const CommandResult result = door.run({"lock", "rollo", "--lock-wait", "0.3"});
    EXPECT_EQ(result.end, ProcessEnd::exited(75)) << result.err;
    EXPECT_EQ(door.directory().read(PlayersFile::kFileName), kRollo);
    EXPECT_EQ(door.directory().read("rattlebone.log"), "");
}

}  // namespace
}  // namespace rattlebone::testing
