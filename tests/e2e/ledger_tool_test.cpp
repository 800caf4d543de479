// `rattlebone ledger` driven as a sysop drives it: the built binary run in
// a door's directory, its output, its status and the ledger's bytes after.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ledger_tool_fixture.h"
#include "support/pty_terminal.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

// Runs the tool with one command at a time on a small ledger of four players and checks the exact
// text, the exit status and the ledger's bytes. The views and changes are tables of cases run by
// one parameterized test each, with separate tests for what a table cannot show, such as JSON, a
// terminal, inodes and torn tails. Expected ledgers are built from fixturePlayers through changed
// and without, so a change to those players affects nearly every expectation here, this table
// included. The later tests cover refused arguments, where the ledger and the files beside it are
// found, and the help text.
const char kTable[] =
    "Record  Player    Last play   Plays  Account\n"
    "     1  JOHN DOE  05-14-2026      2   1234.5\n"
    "     2  J\u00e4RGEN    05-13-2026      1      250\n"
    "     3  ALICE     05-12-2026      3       .5\n"
    "     4  BOB       05-14-2026      1   1234.5\n";

struct ViewCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
};

void PrintTo(const ViewCase& c, std::ostream* out) {
    *out << c.name;
}

// JOHN DOE and BOB both have 1234.5, so top must break the tie by record number, and "top 2" shows
// that this happens before the cut. CSV writes 0.5 where the tables write .5. In ShowCutToThirty
// the argument is 33 characters long; cutting it to 30 removes XYZ and leaves BOB followed by
// blanks, which still matches.
const ViewCase kViews[] = {
    {"List", {"list"}, kTable},
    {"TopTwoTiedInLedgerOrder",
     {"top", "2"},
     "Rank  Player    Last play   Plays  Account\n"
     "   1  JOHN DOE  05-14-2026      2   1234.5\n"
     "   2  BOB       05-14-2026      1   1234.5\n"},
    {"TopAll",
     {"top"},
     "Rank  Player    Last play   Plays  Account\n"
     "   1  JOHN DOE  05-14-2026      2   1234.5\n"
     "   2  BOB       05-14-2026      1   1234.5\n"
     "   3  J\u00e4RGEN    05-13-2026      1      250\n"
     "   4  ALICE     05-12-2026      3       .5\n"},
    {"ListCsv",
     {"list", "--csv"},
     "record,name,date,plays,account\n"
     "1,JOHN DOE,05-14-2026,2,1234.5\n"
     "2,J\u00e4RGEN,05-13-2026,1,250\n"
     "3,ALICE,05-12-2026,3,0.5\n"
     "4,BOB,05-14-2026,1,1234.5\n"},
    {"TopCsv",
     {"top", "1", "--csv"},
     "rank,record,name,date,plays,account\n"
     "1,1,JOHN DOE,05-14-2026,2,1234.5\n"},
    {"ShowInAnyCase",
     {"show", "alice"},
     "Player:     ALICE\nRecord:     3\nLast play:  05-12-2026\nPlays:      3\nAccount:    .5\n"},
    // Only ASCII letters change case, as at a check-in: "ä" matches itself.
    {"ShowCodePageName",
     {"--ledger", "crapuser.dat", "show", "j\u00e4rgen"},
     "Player:     J\u00e4RGEN\nRecord:     2\nLast play:  05-13-2026\nPlays:      1\nAccount:    "
     "250\n"},
    {"ShowCutToThirty",
     {"show", "bob" + std::string(27, ' ') + "XYZ"},
     "Player:     BOB\nRecord:     4\nLast play:  05-14-2026\nPlays:      1\nAccount:    1234.5\n"},
};

class LedgerView : public ::testing::TestWithParam<ViewCase> {};

// A view must leave nothing behind: the bytes are unchanged and there is no lock file in the
// directory afterwards.
TEST_P(LedgerView, PrintsAndLeavesTheLedger) {
    LedgerDirectory door;
    const CommandResult result = door.run(GetParam().arguments);
    EXPECT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(door.ledger(), ledgerOf(fixturePlayers()));
    EXPECT_FALSE(door.directory().exists("crapuser.lck"));
}

// The generator puts the case's name into the test's name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Ledger, LedgerView, ::testing::ValuesIn(kViews),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LedgerView, JsonReadsBackAsTheRecords) {
    LedgerDirectory door;
    const CommandResult result = door.run({"list", "--json"});
    ASSERT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    const nlohmann::json list = nlohmann::json::parse(result.out);
    const std::vector<LedgerEntry> players = fixturePlayers();
    ASSERT_EQ(list.size(), players.size());
    // Written out here because the output is UTF-8, while the fixture's entries carry their names
    // in the form the ledger stores.
    const char* names[] = {"JOHN DOE", "J\u00e4RGEN", "ALICE", "BOB"};
    for (std::size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(list[i]["record"], i + 1);
        EXPECT_EQ(list[i]["name"], names[i]);
        EXPECT_EQ(list[i]["date"], players[i].date);
        EXPECT_EQ(list[i]["playsToday"], players[i].plays);
        EXPECT_EQ(list[i]["account"], players[i].account);
    }
    // In the tie at 1234.5, BOB comes second although he is record 4, so rank and record number
    // must be separate fields.
    const nlohmann::json top = nlohmann::json::parse(door.run({"top", "--json"}).out);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[1]["rank"], 2);
    EXPECT_EQ(top[1]["name"], "BOB");
    EXPECT_EQ(top[1]["record"], 4);
}

// Names that could drive a terminal are shown as glyphs, never as controls.
TEST(LedgerView, ControlBytesInANameAreShownAsGlyphs) {
    // ESC must come out as a left arrow and BEL as a bullet, the code page's pictures for those
    // bytes. The "[2J" after the ESC is plain text and stays.
    LedgerDirectory door(ledgerOf({{ledgerName("EVIL\x1b[2J\x07"), "05-14-2026", 1, 250}}));
    const CommandResult result = door.run({"list"});
    EXPECT_EQ(result.end, ProcessEnd::exited(0));
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.out.find('\x07'), std::string::npos);
    EXPECT_NE(result.out.find("EVIL\u2190[2J\u2022"), std::string::npos) << result.out;
}

// On a terminal the table is the same as in a pipe.
TEST(LedgerView, TheTableOnATerminal) {
    PtyTerminal console;
    DoorProcess tool(console);
    // The ledger has to be in place before start, since the tool reads it as soon as it runs. Here
    // the arguments include "ledger" itself, which the runs through LedgerDirectory leave out.
    tool.directory().write("crapuser.dat", ledgerOf(fixturePlayers()));
    tool.start({"ledger", "list"});
    ASSERT_EQ(tool.waitExit(), ProcessEnd::exited(0)) << console.dump();
    const std::string table = kTable;
    std::size_t at = 0;
    // Screen rows count from 1. kTable ends in a newline, so after its last line `at` equals the
    // size and the loop stops.
    for (int row = 1; at < table.size(); ++row) {
        const std::size_t end = table.find('\n', at);
        EXPECT_EQ(console.rowText(row), table.substr(at, end - at)) << console.dump();
        at = end + 1;
    }
}

struct ChangeCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    // The whole ledger expected afterwards; for a refused command this is the fixture unchanged.
    std::vector<LedgerEntry> after;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

// The index counts from 0, so record 1 is index 0. The entry replaces the whole record, and a case
// must repeat the fields it expects to stay the same.
std::vector<LedgerEntry> changed(int index, LedgerEntry entry) {
    std::vector<LedgerEntry> players = fixturePlayers();
    players[static_cast<std::size_t>(index)] = entry;
    return players;
}

// The records after the removed one move up by one, as they do in the file after a delete.
std::vector<LedgerEntry> without(int index) {
    std::vector<LedgerEntry> players = fixturePlayers();
    players.erase(players.begin() + index);
    return players;
}

// Status 67 answers a name that no record has, and 73 a new name that another player already uses.
// Names are typed in mixed case but stored and reported in capitals, so "Alice Cooper" becomes
// ALICE COOPER. SetPlaysAndDate uses both ways of giving a value, "--plays=0" and "--date" with a
// separate argument.
const ChangeCase kChanges[] = {
    {"SetAccount",
     {"set", "john doe", "--account", "99.5"},
     0,
     "record 1, JOHN DOE: account 1234.5 -> 99.5\n",
     changed(0, {ledgerName("JOHN DOE"), "05-14-2026", 2, 99.5})},
    {"SetPlaysAndDate",
     {"set", "Alice", "--plays=0", "--date", "01-02-2027"},
     0,
     "record 3, ALICE: plays today 3 -> 0, last play 05-12-2026 -> 01-02-2027\n",
     changed(2, {ledgerName("ALICE"), "01-02-2027", 0, 0.5})},
    {"SetUnknownPlayer", {"set", "nobody", "--plays", "1"}, 67, "", fixturePlayers()},
    {"Delete", {"delete", "bob"}, 0, "deleted record 4, BOB\n", without(3)},
    {"DeleteCodePageName",
     {"delete", "j\u00e4rgen"},
     0,
     "deleted record 2, J\u00e4RGEN\n",
     without(1)},
    {"DeleteUnknownPlayer", {"delete", "nobody"}, 67, "", fixturePlayers()},
    {"Rename",
     {"rename", "alice", "Alice Cooper"},
     0,
     "record 3: ALICE is now ALICE COOPER\n",
     changed(2, {ledgerName("ALICE COOPER"), "05-12-2026", 3, 0.5})},
    {"RenameOntoAPlayer", {"rename", "alice", "bob"}, 73, "", fixturePlayers()},
    {"RenameUnknownPlayer", {"rename", "nobody", "carol"}, 67, "", fixturePlayers()},
};

class LedgerChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(LedgerChange, WritesTheRecords) {
    const ChangeCase& c = GetParam();
    LedgerDirectory door;
    const CommandResult result = door.run(c.arguments);
    EXPECT_EQ(result.end, ProcessEnd::exited(c.status)) << result.err;
    EXPECT_EQ(result.out, c.out);
    if (c.status == 0) {
        EXPECT_EQ(result.err, "");
    } else {
        // One line that says why.
        EXPECT_EQ(result.err.rfind("rattlebone ledger: ", 0), 0u) << result.err;
        // The first newline must be the last character, which means exactly one line. With empty
        // output both sides would be npos and agree, so the prefix check above is what rules that
        // out.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    EXPECT_EQ(door.ledger(), ledgerOf(c.after));
}

INSTANTIATE_TEST_SUITE_P(Ledger, LedgerChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LedgerChange, DeleteRemovesEveryRecordOfTheNameAndKeepsATornTail) {
    std::vector<LedgerEntry> players = fixturePlayers();
    // A second BOB as record 5, with other values, so that only the name connects the two.
    players.push_back({ledgerName("BOB"), "05-15-2026", 1, 7});
    LedgerDirectory door(ledgerOf(players) + "torn");
    const CommandResult result = door.run({"delete", "BOB"});
    EXPECT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    // Both numbers are positions before the change: the second BOB is reported as 5, although
    // removing record 4 would have moved it up.
    EXPECT_EQ(result.out, "deleted record 4, BOB\ndeleted record 5, BOB\n");
    // without(3) fits here as well, because the added BOB is gone too. The 4 odd bytes must still
    // follow the last whole record.
    EXPECT_EQ(door.ledger(), ledgerOf(without(3)) + "torn");
}

// Gives 0 when stat fails, for instance because the path is not there.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// One record is rewritten in the file the door has open, as a store does;
// a change of the whole file replaces it with a new one. Either way the
// file keeps its permissions.
TEST(LedgerChange, OneRecordInPlaceAWholeFileReplaced) {
    namespace fs = std::filesystem;
    LedgerDirectory door;
    const fs::path ledger = door.directory() / "crapuser.dat";
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(ledger, mode);
    // Taken before either change, so both results are compared with the original file. The set
    // must come first, since the delete is expected to put a different file in its place.
    const ino_t first = inodeOf(ledger);
    ASSERT_EQ(door.run({"set", "bob", "--plays", "0"}).end, ProcessEnd::exited(0));
    EXPECT_EQ(inodeOf(ledger), first);
    ASSERT_EQ(door.run({"delete", "bob"}).end, ProcessEnd::exited(0));
    EXPECT_NE(inodeOf(ledger), first);
    // Checked after the replacement, where the new file would otherwise have the permissions it
    // was created with.
    EXPECT_EQ(fs::status(ledger).permissions(), mode);
    // No temporary file is left beside it: the ledger, its lock and the
    // call log that the changes were logged in.
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(door.directory().path()))
        files.insert(entry.path().filename().string());
    // Comparing the complete set makes a leftover file of whatever name fail the test.
    EXPECT_EQ(files, (std::set<std::string>{"crapuser.dat", "crapuser.lck", "rattlebone.log"}));
}

// The empty list is a call with no subcommand at all. "set bob" names nothing to change, and
// "rename bob BOB" gives the same name once in capitals. An account of 1e16 is the first value too
// large. The literals split before a B because B is a hex digit: "\xafB" would be read as one long
// escape and not as a byte followed by a letter.
const std::vector<std::string> kUsageErrors[] = {
    {},
    {"frob"},
    {"list", "extra"},
    {"top", "0"},
    {"top", "ten"},
    {"show"},
    {"set", "bob"},
    {"set", "bob", "--account", "-1"},
    {"set", "bob", "--account", "nan"},
    {"set", "bob", "--account", "12abc"},
    {"set", "bob", "--plays", "40000"},
    // One past what the record's 16 bits hold, which would store -32768.
    {"set", "bob", "--plays", "32768"},
    {"set", "bob", "--account", "1e16"},
    {"set", "bob", "--date", "02-30-2026"},
    {"set", "bob", "--date", "2026-05-14"},
    {"set", "bob", "--plays", "1", "--plays", "2"},
    {"list", "--account", "5"},
    {"check", "--json"},
    {"list", "--json", "--csv"},
    {"rename", "bob", "BOB"},
    {"rename", "bob", "   "},
    {"show", "\u2603"},
    {"show", "a\tb"},
    // DEL, and UTF-8 that is malformed: overlong forms ("/" in two bytes
    // and in three), a surrogate, a lone lead byte, a stray continuation.
    {"show", "BO\x7f"},
    {"show", "B\xc0\xaf" "B"},
    {"show", "B\xe0\x80\xaf" "B"},
    {"show", "B\xed\xa0\x80"},
    {"show", "B\xc3"},
    {"rename", "bob", "\x80" "BOB"},
    {"list", "--bogus"},
    {"list", "--ledger"},
    {"list", "--ledger", "nowhere/"},
};

class LedgerUsage : public ::testing::TestWithParam<std::vector<std::string>> {};

// Bad arguments must be refused before anything is written, so the ledger is compared as well as
// the message.
TEST_P(LedgerUsage, IsOneLineAndStatus64) {
    LedgerDirectory door;
    const CommandResult result = door.run(GetParam());
    EXPECT_EQ(result.end, ProcessEnd::exited(64));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("rattlebone ledger: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(door.ledger(), ledgerOf(fixturePlayers()));
}

// Without a name generator the tests are numbered by position, from 0 for the empty command, so a
// case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Ledger, LedgerUsage, ::testing::ValuesIn(kUsageErrors));

TEST(LedgerFiles, AMissingLedgerIsSaidAndNotMade) {
    ScratchDirectory empty;
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"ledger", "list"},
                                               {"ledger", "check"},
                                               {"ledger", "delete", "bob"},
                                               {"ledger", "bulletins"}}) {
        // runCommand takes the directory and the full arguments, so "ledger" is spelled out. It is
        // used here because a LedgerDirectory already comes with a ledger.
        const CommandResult result = runCommand(empty.path(), arguments);
        EXPECT_EQ(result.end, ProcessEnd::exited(66)) << arguments[1];
        EXPECT_EQ(result.err, "rattlebone ledger: no ledger at " +
                                  (empty.path() / "crapuser.dat").string() +
                                  " (run this in the door's directory, or give --ledger PATH)\n");
        // Neither a change nor the bulletins may create files when there is no ledger to work
        // from.
        EXPECT_FALSE(empty.exists("crapuser.dat"));
        EXPECT_FALSE(empty.exists("RATLBONE.BBS"));
    }
}

TEST(LedgerFiles, ALedgerThatIsADirectoryIsAFileFailure) {
    ScratchDirectory door;
    std::filesystem::create_directory(door / "crapuser.dat");
    const CommandResult result = runCommand(door.path(), {"ledger", "list"});
    // The name exists, so this is a failed read with status 74 and not the 66 of a missing ledger.
    // The end of the message is the system's own text for the error.
    EXPECT_EQ(result.end, ProcessEnd::exited(74));
    EXPECT_EQ(result.err, "rattlebone ledger: cannot read the ledger " +
                              (door.path() / "crapuser.dat").string() + ": Is a directory\n");
}

// The ledger is found whatever its letter case, as the door finds it, and
// changed where it is: no crapuser.dat is made beside a CRAPUSER.DAT.
TEST(LedgerFiles, ALedgerInUpperCaseIsTheLedger) {
    ScratchDirectory door;
    door.write("CRAPUSER.DAT", ledgerOf(fixturePlayers()));
    const CommandResult result = runCommand(door.path(), {"ledger", "set", "bob", "--plays", "0"});
    EXPECT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    // Together with the next check this shows that the upper-case file itself was changed. It
    // needs a filesystem that tells the two names apart.
    EXPECT_NE(door.read("CRAPUSER.DAT"), ledgerOf(fixturePlayers()));
    EXPECT_FALSE(door.exists("crapuser.dat"));
}

// From anywhere, with the ledger's path: the lock and the bulletins are
// beside the ledger, as the door has them.
TEST(LedgerFiles, TheLedgerOptionPlacesTheFilesBesideIt) {
    ScratchDirectory elsewhere;
    std::filesystem::create_directory(elsewhere / "door");
    const std::string ledger = (elsewhere / "door" / "crapuser.dat").string();
    elsewhere.write("door/crapuser.dat", ledgerOf(fixturePlayers()));
    // The option accepts the file, its directory, or a path relative to where the tool runs. The
    // first round changes BOB's plays from 1 to 0; the other two set 0 again and must succeed all
    // the same.
    for (const std::string& where : {ledger, (elsewhere / "door").string(), std::string("door")}) {
        const CommandResult result = runCommand(
            elsewhere.path(), {"ledger", "--ledger", where, "set", "bob", "--plays", "0"});
        EXPECT_EQ(result.end, ProcessEnd::exited(0)) << where << ": " << result.err;
    }
    EXPECT_TRUE(elsewhere.exists("door/crapuser.lck"));
    // The working directory must stay free of a lock: one made there would not be the lock that a
    // door beside the ledger uses.
    EXPECT_FALSE(elsewhere.exists("crapuser.lck"));
    EXPECT_EQ(elsewhere.read("door/crapuser.dat"),
              ledgerOf(changed(3, {ledgerName("BOB"), "05-14-2026", 0, 1234.5})));
    const CommandResult written =
        runCommand(elsewhere.path(), {"ledger", "bulletins", "--ledger=" + ledger});
    EXPECT_EQ(written.end, ProcessEnd::exited(0)) << written.err;
    EXPECT_TRUE(elsewhere.exists("door/RATLBONE.BBS"));
    EXPECT_TRUE(elsewhere.exists("door/RATLBONE.SCR"));
    EXPECT_FALSE(elsewhere.exists("RATLBONE.BBS"));
}

TEST(LedgerHelp, ListsEverySubcommand) {
    LedgerDirectory door;
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"help"}}) {
        const CommandResult result = door.run(arguments);
        EXPECT_EQ(result.end, ProcessEnd::exited(0));
        // The two blanks put before each word below match the indented entries, so a mention such
        // as "list" in a sentence, after a single space, does not count.
        for (const char* word : {"list", "top [N]", "show NAME", "set NAME", "delete NAME",
                                 "rename OLD NEW", "check", "repair", "bulletins", "new-month"})
            EXPECT_NE(result.out.find(std::string("  ") + word), std::string::npos) << word;
    }
    // Without "ledger" in front this is the door's own help, which must point to the tool.
    const CommandResult door_help = runCommand(door.directory().path(), {"--help"});
    EXPECT_NE(door_help.out.find("rattlebone ledger SUBCOMMAND"), std::string::npos);
}

}  // namespace
}  // namespace rattlebone::testing
