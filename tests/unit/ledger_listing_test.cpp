/*
 * Pins the exact text that ledger rows become as CSV, JSON and an aligned table, and the options a
 * command line parses into. The listing tests build their rows through one helper, pass them to
 * LedgerListing and compare the returned string, so column order, spacing and line ends all count
 * as behaviour. Two tests take their expected text from other code instead: the JSON library for a
 * whole array, and NumberText for accounts. The option tests hand an argument list to
 * LedgerToolOptions::parse and read the fields of the result.
 */
#include "tools/ledger_listing.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ledger/ledger_field.h"
#include "text/number_text.h"
#include "tools/ledger_tool_options.h"

namespace rattlebone::testing {
namespace {

// The parameters put the account first because nearly every case varies it, while PlayerRecord's
// own order ends with it. The name goes through LedgerField::playerName, but the date is stored as
// given, so a test can pass one that is no date.
LedgerRow row(std::uint64_t record, const std::string& name, double account,
              const std::string& date = "06-15-1992", std::int16_t plays = 1) {
    return {record, PlayerRecord{LedgerField::playerName(name), date, plays, account}};
}

TEST(LedgerListing, CsvQuotesWhatNeedsIt) {
    const std::string csv =
        LedgerListing::rows({row(1, "O'HARA, \"RED\"", 1e20), row(2, "PLAIN", 0.1)},
                            LedgerListing::Format::kCsv, false);
    // A comma or a quote forces quoting, and each inner quote is doubled; PLAIN stays bare.
    EXPECT_EQ(csv,
              "record,name,date,plays,account\n"
              "1,\"O'HARA, \"\"RED\"\"\",06-15-1992,1,1e+20\n"
              "2,PLAIN,06-15-1992,1,0.1\n");
}

// A name or date that a spreadsheet would run as a formula is text in the
// CSV: an apostrophe before it, inside quotes. Numbers stay numbers, a
// negative account included.
TEST(LedgerListing, CsvNeutralisesFormulas) {
    // The last case has its equals sign inside the name: only a leading one matters, so A=B comes
    // out unchanged.
    const struct {
        std::string name;
        std::string field;
    } cases[] = {
        {"=HYPERLINK(\"X\")", "\"'=HYPERLINK(\"\"X\"\")\""},
        {"+1+1", "\"'+1+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"A=B", "A=B"},
    };
    for (const auto& c : cases) {
        const std::string csv =
            LedgerListing::rows({row(1, c.name, -2.5)}, LedgerListing::Format::kCsv, false);
        EXPECT_EQ(csv, "record,name,date,plays,account\n1," + c.field + ",06-15-1992,1,-2.5\n")
            << c.name;
    }
    const std::string dated = LedgerListing::rows({row(1, "ANN", 5, "=1+2-3-45")},
                                                  LedgerListing::Format::kCsv, false);
    EXPECT_EQ(dated, "record,name,date,plays,account\n1,ANN,\"'=1+2-3-45\",1,5\n");
}

// The JSON array written row by row reads as the array written whole.
TEST(LedgerListing, JsonStreamedIsTheWholeArray) {
    const std::vector<LedgerRow> rows = {row(1, "ANN", 5), row(4, "BO\"B", 0.5)};
    // The ordered type keeps keys in the order they were parsed. Plain nlohmann::json would sort
    // them, putting account before record, and the dump would no longer match.
    nlohmann::ordered_json whole = nlohmann::ordered_json::array();
    for (const LedgerRow& r : rows) whole.push_back(nlohmann::ordered_json::parse(
                                        LedgerListing::one(r, LedgerListing::Format::kJson)));
    EXPECT_EQ(LedgerListing::rows(rows, LedgerListing::Format::kJson, false), whole.dump(2) + "\n");
    // With no rows the brackets stay together on one line.
    EXPECT_EQ(LedgerListing::rows({}, LedgerListing::Format::kJson, false), "[]\n");
}

// The table's account is the door's number text, whichever way it is made.
TEST(LedgerListing, AccountsInTheDoorsNumberText) {
    for (double account : {0.0, -0.0, 1.0, 250.0, -3.0, 999999999999999.0, 1e15, 9.5e15, 1234.5,
                           0.5, -0.25, 1e20, 1e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
        std::string door = NumberText::ofDouble(account);
        // NumberText can lead with a blank, which the table's text leaves out: " 250" is compared
        // as "250".
        if (door.front() == ' ') door.erase(0, 1);
        // Comparing text lets NaN be checked, since as a double it never equals itself.
        EXPECT_EQ(LedgerListing::accountText(account), door) << account;
    }
}

TEST(LedgerListing, TheTableAlignsAFullNameAndLargeNumbers) {
    // These values fill their columns: 30 characters of name, five digits of plays (the largest
    // int16_t) and 21 characters of account.
    const std::string table = LedgerListing::rows(
        {row(1, std::string(30, 'W'), 1234567890123456789.0, "06-15-1992", 32767),
         row(12, "X", -3)},
        LedgerListing::Format::kTable, false);
    EXPECT_EQ(table,
              "Record  Player                          Last play   Plays                Account\n"
              "     1  WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW  06-15-1992  32767  1.234567890123457E+18\n"
              "    12  X                               06-15-1992      1                     -3\n");
}

TEST(LedgerListing, JsonHasNullForAnAccountThatIsNoNumber) {
    const std::string json = LedgerListing::one(
        row(3, "ANN", std::numeric_limits<double>::quiet_NaN()), LedgerListing::Format::kJson);
    // JSON has no literal for NaN, so the key stays and its value is null.
    EXPECT_EQ(json,
              "{\n  \"record\": 3,\n  \"name\": \"ANN\",\n  \"date\": \"06-15-1992\",\n"
              "  \"playsToday\": 1,\n  \"account\": null\n}\n");
}

TEST(LedgerToolOptions, ReadsWhatItIsGiven) {
    // Covers both spellings, "--name=value" and "--name value", with options ahead of the command.
    LedgerToolOptions named = LedgerToolOptions::parse(
        {"--ledger=/srv/door", "--account=1e3", "--plays", "7", "--date", "02-29-2024",
         "--lock-wait", "0.25", "--config", "door.cfg", "set", "--", "-x-"});
    // Stops here on a parse error, so the field checks below don't bury its message.
    ASSERT_EQ(named.error, "");
    EXPECT_EQ(named.command, LedgerToolOptions::Command::kSet);
    // After "--" a name may start with a dash.
    EXPECT_EQ(named.names, std::vector<std::string>{LedgerField::playerName("-X-")});
    EXPECT_EQ(named.account, 1000);
    EXPECT_EQ(named.plays, 7);
    EXPECT_EQ(named.date, "02-29-2024");
    EXPECT_EQ(named.lockWait, 0.25);
    EXPECT_EQ(named.ledgerPath, "/srv/door");
    EXPECT_EQ(named.configPath, "door.cfg");

    LedgerToolOptions top = LedgerToolOptions::parse({"top", "25", "--json"});
    ASSERT_EQ(top.error, "");
    EXPECT_EQ(top.count, 25u);
    EXPECT_EQ(top.format, LedgerListing::Format::kJson);
    // Without a number, top takes 10 rows.
    EXPECT_EQ(LedgerToolOptions::parse({"top"}).count, 10u);
    EXPECT_EQ(LedgerToolOptions::parse({"list"}).lockWait, 30);
}

}  // namespace
}  // namespace rattlebone::testing
