/*
 * Builds ledgers in memory as raw 50-byte records, runs them through LedgerCheck and compares the
 * problems found and the mended bytes with what is expected. The check needs the names that may
 * repeat before it starts, so a survey of the whole file is finished first; then the records go in
 * by add(), in chunks, and finish() gets the number of bytes left over. Findings and mended bytes
 * come back through two callbacks, the second of which may be left out. The table of faults is run
 * with several chunk sizes, and each mended ledger is checked again. Further tests cover a very
 * long run of zeros and the field rules for dates and names.
 */
#include "ledger/ledger_check.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ledger/ledger_field.h"
#include "ledger/player_record.h"
#include "ledger/repeated_names.h"

namespace rattlebone::testing {
namespace {

// The day handed to the check; a record whose date is mended gets this one.
constexpr const char* kToday = "06-15-1992";

// The name goes through playerName(), so "ann" is stored as ANN padded to 30 characters and can
// repeat an earlier ANN. The date is stored as given, which lets a test write a malformed one of
// the same ten characters.
std::string bytesOf(const std::string& name, const std::string& date, std::int16_t plays,
                    double account) {
    PlayerRecord record{LedgerField::playerName(name), date, plays, account};
    PlayerRecord::Bytes bytes = record.encode();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Refers to the string's bytes without copying them, so the result may be used only while the
// string lives.
std::span<const unsigned char> view(const std::string& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// What a check handed on.
struct Checked {
    std::vector<LedgerFinding> findings;
    std::string mended;
    // Whole records read, including those that mending drops.
    std::uint64_t records = 0;
};

// The names of `file` that may repeat, as the survey finds them.
RepeatedNames repeatedIn(const std::string& file) {
    // The survey is sized by the number of whole records and says itself how many passes it needs.
    // Each pass is fed the complete file again, and finish() must come before the names are used.
    RepeatedNames repeated(file.size() / PlayerRecord::kSize);
    for (std::size_t pass = 0; pass < repeated.passes(); ++pass) {
        repeated.startPass(pass);
        // The bound leaves out a torn last record. Blank names are skipped, since a record without
        // a name is a fault of its own and no duplicate.
        for (std::size_t at = 0; at + PlayerRecord::kSize <= file.size(); at += PlayerRecord::kSize)
            if (!LedgerField::isBlank(file.substr(at, PlayerRecord::kNameSize)))
                repeated.add(reinterpret_cast<const unsigned char*>(file.data() + at));
    }
    repeated.finish();
    return repeated;
}

// Checks `file` in chunks of `chunk` records, as the tool reads it.
Checked checked(const std::string& file, std::size_t chunk = 512) {
    const RepeatedNames repeated = repeatedIn(file);
    Checked out;
    // Both callbacks write into out, which is declared first so that it outlives the check.
    LedgerCheck check(
        kToday, repeated, [&](const LedgerFinding& finding) { out.findings.push_back(finding); },
        [&](std::string_view bytes) { out.mended += bytes; });
    // Rounds down to whole records: of 53 bytes, 53 / 50 * 50 = 50 are added and the other 3 are
    // reported through finish().
    const std::size_t whole = file.size() / PlayerRecord::kSize * PlayerRecord::kSize;
    // The copied chunk lives until the end of the add() statement, so the check gets a view that
    // is valid for that call only.
    for (std::size_t at = 0; at < whole; at += chunk * PlayerRecord::kSize)
        check.add(view(file.substr(at, std::min(chunk * PlayerRecord::kSize, whole - at))));
    check.finish(file.size() - whole);
    EXPECT_EQ(check.findings(), out.findings.size());
    out.records = check.records();
    return out;
}

std::vector<std::string> problems(const Checked& check) {
    std::vector<std::string> lines;
    for (const LedgerFinding& finding : check.findings) lines.push_back(finding.problem);
    return lines;
}

// A record with nothing wrong. It stands first in the faulty ledgers, which is why their problems
// begin at record 2. It must stay above kFaults, whose entries are built from it, as variables in
// one source file are initialised in the order they are defined.
const std::string kGood = bytesOf("ANN", "06-14-1992", 2, 300);

struct Fault {
    // Becomes part of the test's name, so it must be unique and hold no blanks or punctuation.
    const char* name;
    std::string file;
    std::vector<std::string> problems;
    std::string mended;  // with kGood first
};

// GoogleTest finds this by the type's namespace and prints the name; otherwise a failure would
// dump the records' bytes.
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Mending either drops a record or resets the bad field. Torn, all-zero and nameless records go,
// and so does a name seen before, even when the later record holds more money. A bad account
// becomes 0, negative plays become 0, and a bad date becomes today with the plays set to 0, as a
// count means nothing without its day. 9999999999999998 is the last double below 1E+16, so it and
// 1E+16 enclose the limit exactly.
const Fault kFaults[] = {
    {"Clean",
     kGood + bytesOf("BEN", "02-29-1992", 0, 0),
     {},
     kGood + bytesOf("BEN", "02-29-1992", 0, 0)},
    {"TornTail",
     kGood + "ABC",
     {"record 2: torn, only 3 of its 50 bytes (the file's 53 bytes are no whole number of "
      "records)"},
     kGood},
    {"ZeroRecordsInTheMiddle",
     kGood + std::string(150, '\0') + bytesOf("BEN", "06-14-1992", 1, 1),
     {"records 2 to 4: never written (all zero bytes)"},
     kGood + bytesOf("BEN", "06-14-1992", 1, 1)},
    {"OneZeroRecordAtTheEnd",
     kGood + std::string(50, '\0'),
     {"record 2: never written (all zero bytes)"},
     kGood},
    {"NoName", kGood + bytesOf("", "06-14-1992", 1, 5), {"record 2: no name"}, kGood},
    {"Duplicate",
     kGood + bytesOf("ann", "06-15-1992", 1, 9e9),
     {"record 2: ANN, the same name as record 1, which is the only one the door uses"},
     kGood},
    {"ThreeOfOneName",
     kGood + bytesOf("BEN", "06-14-1992", 1, 1) + bytesOf("ANN", "06-15-1992", 1, 2) +
         bytesOf("ANN", "06-15-1992", 1, 3),
     {"record 3: ANN, the same name as record 1, which is the only one the door uses",
      "record 4: ANN, the same name as record 1, which is the only one the door uses"},
     kGood + bytesOf("BEN", "06-14-1992", 1, 1)},
    // No play comes near 1E+16: an account there is damage, which the door
    // can no longer show as an amount.
    {"PastTheDoorsAccounts",
     kGood + bytesOf("BEN", "06-14-1992", 1, 1e300),
     {"record 2: BEN's account is 1E+300, past any the door plays with (1E+16 or more)"},
     kGood + bytesOf("BEN", "06-14-1992", 1, 0)},
    {"AtTheLimit",
     kGood + bytesOf("BEN", "06-14-1992", 1, 1e16),
     {"record 2: BEN's account is 1E+16, past any the door plays with (1E+16 or more)"},
     kGood + bytesOf("BEN", "06-14-1992", 1, 0)},
    {"JustBelowTheLimit",
     kGood + bytesOf("BEN", "06-14-1992", 1, 9999999999999998.0),
     {},
     kGood + bytesOf("BEN", "06-14-1992", 1, 9999999999999998.0)},
    {"NaNAccount",
     kGood + bytesOf("BEN", "06-14-1992", 1, kNaN),
     {"record 2: BEN's account is not a number"},
     kGood + bytesOf("BEN", "06-14-1992", 1, 0)},
    {"MinusInfinity",
     kGood + bytesOf("BEN", "06-14-1992", 1, -kInf),
     {"record 2: BEN's account is infinite"},
     kGood + bytesOf("BEN", "06-14-1992", 1, 0)},
    {"Negative",
     kGood + bytesOf("BEN", "06-14-1992", 1, -0.25),
     {"record 2: BEN's account is negative (-.25)"},
     kGood + bytesOf("BEN", "06-14-1992", 1, 0)},
    // -0 is no negative account, and 0 is a broke one the door restarts.
    {"MinusZero",
     kGood + bytesOf("BEN", "06-14-1992", 1, -0.0),
     {},
     kGood + bytesOf("BEN", "06-14-1992", 1, -0.0)},
    {"NoDate",
     kGood + bytesOf("BEN", "1992-06-14", 3, 5),
     {"record 2: BEN's date \"1992-06-14\" is no calendar date"},
     kGood + bytesOf("BEN", kToday, 0, 5)},
    {"NotALeapYear",
     kGood + bytesOf("BEN", "02-29-1900", 3, 5),
     {"record 2: BEN's date \"02-29-1900\" is no calendar date"},
     kGood + bytesOf("BEN", kToday, 0, 5)},
    {"NegativePlays",
     kGood + bytesOf("BEN", "06-14-1992", -1, 5),
     {"record 2: BEN's plays today are negative (-1)"},
     kGood + bytesOf("BEN", "06-14-1992", 0, 5)},
};

class LedgerCheckFault : public ::testing::TestWithParam<Fault> {};

TEST_P(LedgerCheckFault, FindsAndMends) {
    const Fault& fault = GetParam();
    // With chunks of 1 a run of zero records and a pair of equal names are spread over several
    // add() calls, with 2 they are split in places, and with 512 the whole file comes at once. The
    // result must not depend on it.
    for (std::size_t chunk : {1, 2, 512}) {
        const Checked check = checked(fault.file, chunk);
        EXPECT_EQ(problems(check), fault.problems) << "chunk " << chunk;
        EXPECT_EQ(check.mended, fault.mended) << "chunk " << chunk;
        // Mended, the file has nothing left to find.
        EXPECT_TRUE(checked(check.mended).findings.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Ledger, LedgerCheckFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LedgerCheck, ARecordWithNothingToMendKeepsItsBytes) {
    // NUL padding where the door pads with blanks: not the door's form,
    // but nothing that a repair should rewrite.
    std::string odd = kGood;
    // Bytes 3 to 29 are the padding after ANN in the 30-byte name; these two are its first and
    // last.
    odd[3] = '\0';
    odd[29] = '\0';
    EXPECT_EQ(checked(odd).mended, odd);
}

TEST(LedgerCheck, ALongZeroTailIsOneFindingAndKeepsNothing) {
    const RepeatedNames repeated = repeatedIn(kGood);
    std::vector<LedgerFinding> findings;
    std::string mended;
    // Built by hand and fed one block of zeros 400 times, so the ledger of about 10 MB is never
    // held in memory. The survey needs only kGood, as zero records have no names.
    LedgerCheck check(
        kToday, repeated, [&](const LedgerFinding& finding) { findings.push_back(finding); },
        [&](std::string_view bytes) { mended += bytes; });
    check.add(view(kGood));
    const std::string zeros(512 * PlayerRecord::kSize, '\0');
    for (int i = 0; i < 400; ++i) check.add(view(zeros));
    // Closes the run of zeros, whose last record is known only now: 1 + 400 * 512 = 204801.
    check.finish(0);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].problem, "records 2 to 204801: never written (all zero bytes)");
    EXPECT_EQ(findings[0].record, 2u);
    EXPECT_EQ(mended, kGood);
    EXPECT_EQ(check.records(), 204801u);
}

// Without the second callback the check still finds and counts: the repeated ANN is one finding.
TEST(LedgerCheck, WithoutMendingHandsOnNoBytes) {
    const RepeatedNames repeated = repeatedIn(kGood + kGood);
    std::uint64_t found = 0;
    LedgerCheck check(kToday, repeated, [&](const LedgerFinding&) { ++found; });
    check.add(view(kGood + kGood));
    check.finish(0);
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(check.findings(), 1u);
}

// February 29 needs a leap year by the full rule, so 2000 has one and 2100 has none. The year 0000
// is refused while 0001 is taken, and the text must be exactly ten characters with two-digit month
// and day and dashes between.
TEST(LedgerField, CalendarDates) {
    for (const char* date : {"01-01-0001", "02-29-2024", "02-29-2000", "12-31-9999", "04-30-2026"})
        EXPECT_TRUE(LedgerField::isCalendarDate(date)) << date;
    for (const char* date : {"02-29-2100", "02-29-2025", "04-31-2026", "00-10-2026", "13-01-2026",
                             "12-00-2026", "12-32-2026", "05-14-0000", "5-14-2026", "05-14-26",
                             "05/14/2026", "05-14-2026 ", "0a-14-2026", ""})
        EXPECT_FALSE(LedgerField::isCalendarDate(date)) << date;
}

// playerName() gives the stored form: ASCII letters in upper case, then padded or cut to 30
// characters. shown() gives the form for reading, in UTF-8: padding at the end goes, a NUL inside
// becomes a blank, and an escape byte becomes a visible arrow, so a name cannot steer the
// terminal.
TEST(LedgerField, NamesAsTheDoorMakesThem) {
    EXPECT_EQ(LedgerField::playerName("alice"), "ALICE" + std::string(25, ' '));
    EXPECT_EQ(LedgerField::playerName(std::string(31, 'x')), std::string(30, 'X'));
    // Code page 437 letters keep their case, as at a check-in.
    EXPECT_EQ(LedgerField::playerName("j\x84rgen"), "J\x84RGEN" + std::string(24, ' '));
    // The length is given because the text holds NULs, at the first of which the string would
    // otherwise end.
    EXPECT_EQ(LedgerField::shown(std::string("A\0B  \0\0", 7)), "A B");
    EXPECT_EQ(LedgerField::shown("\x1b[1m\x84"), "\u2190[1m\u00e4");
}

}  // namespace
}  // namespace rattlebone::testing
