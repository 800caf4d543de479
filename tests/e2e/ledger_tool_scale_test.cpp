// `rattlebone ledger` on ledgers longer than the read chunk, on a large
// one, and on files that are no ledger at all: every command reaches the
// last record, a repair keeps every player, and check and repair refuse a
// foreign file without touching it.

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ledger/ledger_reader.h"
#include "ledger_tool_fixture.h"

namespace rattlebone::testing {
namespace {

// Builds ledgers in memory, runs the tool on each in a directory of its own, and compares output,
// exit status and the bytes left behind with values worked out next to the input. One call to
// longLedger gives the damaged bytes, the bytes a repair must leave and the findings a check must
// print, so the three have to change together. The view, check and repair tests start from the
// damaged bytes, the change test from the mended ones. The foreign-file cases then feed in bytes
// the tool must refuse, and the last test takes two inputs it must still accept.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string playerOf(std::uint64_t n) {
    return "PLAYER " + std::to_string(n);
}

// A ledger of `records` players, PLAYER 1 to PLAYER n, each account its
// number, with some damage past the first chunks: three records never
// written, an account that is no number, a later record of PLAYER 10, an
// account of 1E+300 and a torn tail. `mended` is the ledger a repair makes.
struct LongLedger {
    std::string bytes;
    std::string mended;
    std::vector<std::string> findings;
    std::uint64_t records = 0;
};

LongLedger longLedger(std::uint64_t records) {
    // The damaged records must stay apart and in this order, which takes more than 450 records: at
    // 450, records * 2 / 3 and records - 150 are both 300. With 300000, records 150000 to 150002
    // are unwritten, 200000 has the NaN, 299850 repeats PLAYER 10 and 299900 holds 1e300.
    const std::uint64_t zeroFrom = records / 2, nan = records * 2 / 3, later = records - 150,
                        huge = records - 100;
    LongLedger ledger;
    ledger.records = records;
    const std::string date = "05-14-2026";
    for (std::uint64_t n = 1; n <= records; ++n) {
        if (n >= zeroFrom && n < zeroFrom + 3) {
            // Fifty zero bytes fill one record's place, so the records after it keep their
            // numbers. Nothing goes into `mended`, since a repair drops these records.
            ledger.bytes += std::string(50, '\0');
            continue;
        }
        // The repeat takes the place of that record's own player, so no record is named PLAYER
        // `later` and a test must not ask for one.
        const std::string name = n == later ? playerOf(10) : playerOf(n);
        const double account = n == nan ? kNaN : n == huge ? 1e300 : static_cast<double>(n);
        ledger.bytes += ledgerBytes({ledgerName(name), date, 1, account});
        // The repeat is left out, and the NaN and the 1e300 become 0 with name, date and plays
        // kept. With the three unwritten records also gone, `mended` holds records - 4 records.
        if (n != later)
            ledger.mended += ledgerBytes(
                {ledgerName(name), date, 1, n == nan || n == huge ? 0 : static_cast<double>(n)});
    }
    // The tail has to be added before the findings are built, because the last finding quotes the
    // full size: 300000 records and these 7 bytes make 15000007.
    ledger.bytes += "TORNTAI";
    const auto record = [](std::uint64_t n) { return "record " + std::to_string(n); };
    // In file order, as check prints them. The three unwritten records share one finding, which is
    // why the tool counts 5 problems and not 7.
    ledger.findings = {
        "records " + std::to_string(zeroFrom) + " to " + std::to_string(zeroFrom + 2) +
            ": never written (all zero bytes)",
        record(nan) + ": " + playerOf(nan) + "'s account is not a number",
        record(later) + ": PLAYER 10, the same name as record 10, which is the only one the door "
                        "uses",
        record(huge) + ": " + playerOf(huge) +
            "'s account is 1E+300, past any the door plays with (1E+16 or more)",
        record(records + 1) + ": torn, only 7 of its 50 bytes (the file's " +
            std::to_string(ledger.bytes.size()) + " bytes are no whole number of records)",
    };
    return ledger;
}

// Newlines are dropped and empty lines kept: "a\n\nb\n" gives "a", "" and "b", and empty text
// gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Three chunks and a part: whatever stops early, or reads a chunk twice,
// shows.
const std::uint64_t kLong = 3 * LedgerReader::kChunk + 17;

TEST(LedgerToolAtLength, TheViewsReachTheLastRecord) {
    const LongLedger ledger = longLedger(kLong);
    LedgerDirectory door(ledger.bytes);
    const CommandResult csv = door.run({"list", "--csv"});
    ASSERT_EQ(csv.end, ProcessEnd::exited(0)) << csv.err;
    const std::vector<std::string> rows = linesOf(csv.out);
    ASSERT_EQ(rows.size(), 1 + kLong - 3);  // the heading, every record but the unwritten
    EXPECT_EQ(rows.back(), std::to_string(kLong) + "," + playerOf(kLong) + ",05-14-2026,1," +
                               std::to_string(kLong));
    // Damage does not fail a view: the status stays 0 and the note goes to stderr, so the rows on
    // stdout remain plain CSV.
    EXPECT_EQ(csv.err, "rattlebone ledger: note: the ledger has 5 problems ('rattlebone ledger "
                       "check' lists them)\n");
    const std::vector<std::string> table = linesOf(door.run({"list"}).out);
    ASSERT_EQ(table.size(), rows.size());
    // Aligned to its widest rows, wherever they are.
    EXPECT_EQ(table.front(), "Record  Player       Last play   Plays  Account");
    // The spacing here and in the heading fits four-digit record numbers, so a kLong with more or
    // fewer digits needs both strings changed.
    EXPECT_EQ(table.back(), "  " + std::to_string(kLong) + "  " + playerOf(kLong) +
                                "  05-14-2026      1     " + std::to_string(kLong));
    const std::vector<std::string> json = linesOf(door.run({"list", "--json"}).out);
    // Two lines for the array's brackets, then seven for each record: its two braces and its five
    // fields.
    EXPECT_EQ(json.size(), 2 + 7 * (kLong - 3));

    // The largest accounts are the last records'; 1E+300 counts as 0.
    const CommandResult top = door.run({"top", "3", "--csv"});
    // The 1E+300 sits in record kLong - 100 and would take rank 1 if it counted at face value.
    EXPECT_EQ(top.out, "rank,record,name,date,plays,account\n"
                       "1," + std::to_string(kLong) + "," + playerOf(kLong) + ",05-14-2026,1," +
                           std::to_string(kLong) + "\n"
                       "2," + std::to_string(kLong - 1) + "," + playerOf(kLong - 1) +
                           ",05-14-2026,1," + std::to_string(kLong - 1) + "\n"
                       "3," + std::to_string(kLong - 2) + "," + playerOf(kLong - 2) +
                           ",05-14-2026,1," + std::to_string(kLong - 2) + "\n");
    const CommandResult shown = door.run({"show", playerOf(kLong - 1)});
    EXPECT_EQ(shown.end, ProcessEnd::exited(0)) << shown.err;
    EXPECT_NE(shown.out.find("Record:     " + std::to_string(kLong - 1) + "\n"), std::string::npos);
    EXPECT_EQ(door.ledger(), ledger.bytes);
}

TEST(LedgerToolAtLength, CheckAndRepairSeeEveryRecord) {
    const LongLedger ledger = longLedger(kLong);
    LedgerDirectory door(ledger.bytes);
    const CommandResult check = door.run({"check"});
    EXPECT_EQ(check.end, ProcessEnd::exited(65));
    // check prints the findings and then one summary line. The summary's record count includes the
    // unwritten records but not the torn tail.
    std::vector<std::string> expected = ledger.findings;
    expected.push_back("crapuser.dat: " + std::to_string(kLong) +
                       " records, 5 problems ('rattlebone ledger repair' mends them)");
    EXPECT_EQ(linesOf(check.out), expected);
    const CommandResult repair = door.run({"repair"});
    ASSERT_EQ(repair.end, ProcessEnd::exited(0)) << repair.err;
    EXPECT_EQ(door.ledger(), ledger.mended);
    // A second check with status 0 shows that the repaired file has nothing left to find.
    EXPECT_EQ(door.run({"check"}).end, ProcessEnd::exited(0));
}

TEST(LedgerToolAtLength, ChangesFindAndKeepEveryRecord) {
    const LongLedger ledger = longLedger(kLong);
    LedgerDirectory door(ledger.mended);
    const std::uint64_t last = kLong - 1;  // PLAYER kLong - 1 is the record before it, mended
    ASSERT_EQ(door.run({"set", playerOf(kLong), "--plays", "3"}).end, ProcessEnd::exited(0));
    ASSERT_EQ(door.run({"rename", playerOf(last), "RENAMED"}).end, ProcessEnd::exited(0));
    // The wanted name belongs to the last record, so the refusal depends on a search for
    // duplicates that reaches the end of the file.
    EXPECT_EQ(door.run({"rename", playerOf(20), playerOf(kLong)}).end, ProcessEnd::exited(73));
    const CommandResult removed = door.run({"delete", playerOf(kLong - 2)});
    ASSERT_EQ(removed.end, ProcessEnd::exited(0)) << removed.err;
    // The mended ledger holds kLong - 4 records: the last three are these.
    const std::string kept = door.ledger();
    const std::size_t records = kLong - 4;
    ASSERT_EQ(kept.size(), (records - 1) * 50);
    // Everything before the last three records must be unchanged, which also shows that the
    // refused rename left PLAYER 20 alone. Of those three, PLAYER kLong - 2 is deleted, so two
    // records follow.
    EXPECT_EQ(kept.substr(0, (records - 3) * 50), ledger.mended.substr(0, (records - 3) * 50));
    EXPECT_EQ(kept.substr((records - 3) * 50),
              ledgerBytes({ledgerName("RENAMED"), "05-14-2026", 1, double(last)}) +
                  ledgerBytes({ledgerName(playerOf(kLong)), "05-14-2026", 3, double(kLong)}));
}

// A ledger of 300,000 records (15 MB): mended whole, in the same memory.
TEST(LedgerToolAtLength, ALargeLedgerIsMendedWhole) {
    const LongLedger ledger = longLedger(300000);
    LedgerDirectory door(ledger.bytes);
    const CommandResult repair = door.run({"repair"}, std::chrono::seconds(60));
    ASSERT_EQ(repair.end, ProcessEnd::exited(0)) << repair.err;
    std::vector<std::string> lines = linesOf(repair.out);
    ASSERT_EQ(lines.size(), ledger.findings.size() + 1);
    // repair prints each finding followed by ": " and more text, so only the start of the line is
    // compared. The extra line in the count above is the summary.
    for (std::size_t i = 0; i < ledger.findings.size(); ++i)
        EXPECT_EQ(lines[i].rfind(ledger.findings[i] + ": ", 0), 0u) << lines[i];
    EXPECT_EQ(door.ledger(), ledger.mended);
}

std::string randomBytes(std::size_t size) {
    // The fixed seed gives the same bytes on every run, which the exact counts in kForeign rely
    // on. A shorter result is the beginning of a longer one.
    std::mt19937 random(173);
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
    return bytes;
}

struct ForeignCase {
    const char* name;
    std::string bytes;
    std::string why;
};

// Makes a failure name the case instead of dumping its contents, which can be a megabyte of
// binary.
void PrintTo(const ForeignCase& c, std::ostream* out) {
    *out << c.name;
}

// The counts cover whole records only: 173 bytes are 3 records with 23 bytes over, and 1 << 20
// bytes are 20971 with 26 over. MostlyGarbage is one good record and 100 random bytes, so 2 of 3
// have no date.
const ForeignCase kForeign[] = {
    {"Configuration", configNaming("RATLBONE.BBS", "RATLBONE.SCR"),
     "its one record has no date where a ledger's records have one"},
    {"RandomBytes", randomBytes(173), "3 of its 3 records have no date where a ledger's records "
                                      "have one"},
    {"RandomMegabyte", randomBytes(1 << 20),
     "20971 of its 20971 records have no date where a ledger's records have one"},
    {"TooShort", "twenty bytes of text", "its 20 bytes hold no whole record of 50"},
    // Half of the records damaged is still a ledger; more than half is not.
    {"MostlyGarbage",
     ledgerOf({{ledgerName("ANN"), "05-14-2026", 1, 5}}) + randomBytes(100),
     "2 of its 3 records have no date where a ledger's records have one"},
};

class ForeignFile : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignFile, CheckAndRepairRefuseItAndChangeNothing) {
    const ForeignCase& c = GetParam();
    for (const char* command : {"check", "repair"}) {
        SCOPED_TRACE(command);
        // Each command gets a fresh directory, so the second result cannot depend on what the
        // first one left.
        LedgerDirectory door(c.bytes);
        const CommandResult result = door.run({command});
        EXPECT_EQ(result.end, ProcessEnd::exited(65));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "rattlebone ledger: crapuser.dat is not a players' ledger: " + c.why +
                                  (command == std::string("repair") ? "; nothing was changed" : "") +
                                  "\n");
        EXPECT_EQ(door.ledger(), c.bytes);
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(door.directory().path()))
            files.insert(entry.path().filename().string());
        // The lock file may or may not be there; erasing a name that is absent does nothing.
        files.erase("crapuser.lck");
        EXPECT_EQ(files, std::set<std::string>{"crapuser.dat"});  // no copy, no log line
    }
}

INSTANTIATE_TEST_SUITE_P(Ledger, ForeignFile, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ForeignFile, HalfDamagedAndNeverWrittenAreStillLedgers) {
    // One record of two has no date, which is exactly half and so still accepted. In the all-zero
    // input the three records are unwritten, and they do not count against it.
    const std::string half = ledgerOf({{ledgerName("ANN"), "05-14-2026", 1, 5}}) + randomBytes(50);
    for (const std::string& bytes : {half, std::string(150, '\0')}) {
        LedgerDirectory door(bytes);
        const CommandResult result = door.run({"repair"});
        EXPECT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
        // Status 0 alone would also fit a repair that did nothing, so the bytes must differ as
        // well.
        EXPECT_NE(door.ledger(), bytes);
    }
}

}  // namespace
}  // namespace rattlebone::testing
