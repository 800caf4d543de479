// Every change `rattlebone ledger` makes is one line of the call log
// beside the ledger, rattlebone.log, in the door's own form: what, which
// record, before and after. A log that cannot be written is a note, and
// the change is made all the same.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "ledger_tool_fixture.h"

namespace rattlebone::testing {
namespace {

// Runs the tool once for each case on a fresh directory and compares the one line it leaves in the
// call log with the expected text. The time and process number change from run to run, so
// afterHead checks their shape, strips them and hands back the rest for an exact match. Two plain
// tests cover what the table can't hold: a repair, whose copy has a name made at run time, and a
// log that can't be opened.
struct LogCase {
    const char* name;
    std::string ledger;
    std::vector<std::string> arguments;
    std::string line;  // after "YYYY-MM-DD HH:MM:SS pid=N ledger "
};

// GoogleTest finds this by its name and type and prints the case's short name in failures, not the
// ledger's raw bytes.
void PrintTo(const LogCase& c, std::ostream* out) {
    *out << c.name;
}

// Quotes and backslashes are part of the form: names and file names stand in quotes with inner
// quotes escaped, while a date is quoted here just where it is damaged. Names come out in
// capitals, even a new one typed as Alice.
const LogCase kLogged[] = {
    {"Set", ledgerOf(fixturePlayers()), {"set", "john doe", "--account", "99.5", "--plays", "0"},
     "set record=1 name=\"JOHN DOE\" account=1234.5->99.5 plays=2->0"},
    {"SetDate", ledgerOf(fixturePlayers()), {"set", "j\u00e4rgen", "--date", "01-02-2027"},
     "set record=2 name=\"J\u00e4RGEN\" date=05-13-2026->01-02-2027"},
    {"SetOverADamagedDate", ledgerOf({{ledgerName("ANN"), "13-40-\"026", 1, 5}}),
     {"set", "ann", "--date", "01-02-2027"},
     "set record=1 name=\"ANN\" date=\"13-40-\\\"026\"->01-02-2027"},
    {"Rename", ledgerOf(fixturePlayers()), {"rename", "alice", "Alice \"Coop\""},
     "rename record=3 name=\"ALICE\"->\"ALICE \\\"COOP\\\"\""},
    {"Delete", ledgerOf(fixturePlayers()), {"delete", "bob"},
     "delete record=4 name=\"BOB\" account=1234.5 dropped=1 records=4->3"},
    {"NewMonth", ledgerOf(fixturePlayers()), {"new-month"},
     "new-month records=4->0 kept=\"crapuser-2026-05.dat\""},
};

// What a log line says after its head, "YYYY-MM-DD HH:MM:SS pid=N ledger
// "; "-" when the line has no such head.
std::string afterHead(const std::string& line) {
    const std::string shape = "####-##-## ##:##:## pid=";
    // Keeps the loop below from reading past the end of a short line.
    if (line.size() < shape.size()) return "-";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        // A # stands for one digit, and any other character must match itself.
        if (shape[i] == '#' ? !digit : line[i] != shape[i]) return "-";
    }
    std::size_t at = shape.size();
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    const std::string word = " ledger ";
    // If at hasn't moved, pid= had no digits after it. It can't pass line.size(), so compare
    // doesn't throw, and a line that ends too soon just fails to match.
    if (at == shape.size() || line.compare(at, word.size(), word) != 0) return "-";
    return line.substr(at + word.size());
}

// Instantiated, this suite is named Ledger/LoggedChange, so the plain tests under LoggedChange
// below don't clash with it.
class LoggedChange : public ::testing::TestWithParam<LogCase> {};

TEST_P(LoggedChange, IsOneLineOfTheCallLog) {
    const LogCase& c = GetParam();
    LedgerDirectory door(c.ledger);
    const CommandResult result = door.run(c.arguments);
    ASSERT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string log = door.directory().read("rattlebone.log");
    ASSERT_FALSE(log.empty());
    // The first newline must also be the last byte. The check for an empty log has to come first:
    // there size() - 1 wraps round to npos, which is also what find returns.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;  // one line
    EXPECT_EQ(afterHead(log.substr(0, log.size() - 1)), c.line) << log;
}

INSTANTIATE_TEST_SUITE_P(Ledger, LoggedChange, ::testing::ValuesIn(kLogged),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoggedChange, ARepairNamesItsCopyAndViewsLogNothing) {
    LedgerDirectory door(damagedLedger());
    for (const char* view : {"list", "top", "check"}) door.run({view});
    EXPECT_FALSE(door.directory().exists("rattlebone.log"));
    ASSERT_EQ(door.run({"repair"}).end, ProcessEnd::exited(0));
    const std::string log = door.directory().read("rattlebone.log");
    // An empty log would get through here, but afterHead then gives "-" and the check of the start
    // stops the test.
    ASSERT_EQ(log.find('\n'), log.size() - 1) << log;
    const std::string said = afterHead(log.substr(0, log.size() - 1));
    // Records 2, 5, 6 and 7 are dropped, which takes 9 to 5; the torn tail is a problem but not a
    // record.
    const std::string start = "repair problems=10 records=9->5 kept=\"";
    ASSERT_EQ(said.rfind(start, 0), 0u) << said;
    ASSERT_EQ(said.back(), '"') << said;
    // Cuts off the closing quote, leaving the bare file name to read the copy by.
    const std::string kept = said.substr(start.size(), said.size() - start.size() - 1);
    EXPECT_EQ(kept.rfind("crapuser.dat.bak-", 0), 0u) << kept;
    EXPECT_EQ(door.directory().read(kept), damagedLedger());
    // A change that is refused logs nothing.
    EXPECT_EQ(door.run({"delete", "nobody"}).end, ProcessEnd::exited(67));
    EXPECT_EQ(door.directory().read("rattlebone.log"), log);
}

TEST(LoggedChange, AnUnwritableLogIsANoteNotAFailure) {
    LedgerDirectory door;
    // A directory in the log's place makes opening it for writing fail even for root, which a
    // read-only file would not.
    std::filesystem::create_directory(door.directory() / "rattlebone.log");
    const CommandResult result = door.run({"set", "bob", "--plays", "0"});
    EXPECT_EQ(result.end, ProcessEnd::exited(0));
    EXPECT_EQ(result.out, "record 4, BOB: plays today 1 -> 0\n");
    EXPECT_EQ(result.err.rfind("rattlebone ledger: note: cannot write the call log ", 0), 0u)
        << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_NE(door.ledger(), ledgerOf(fixturePlayers()));
}

}  // namespace
}  // namespace rattlebone::testing
