#include "tools/ledger_listing.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ledger/ledger_field.h"
#include "standings/score_bulletin.h"
#include "support/plain_standings.h"
#include "text/text.h"
#include "tools/ledger_tool_options.h"

namespace rattlebone::testing {
namespace {

LedgerRow row(std::uint64_t record, const std::string& name, double account,
              const std::string& date = "06-15-1992", std::int16_t plays = 1) {
    return {record, PlayerRecord{LedgerField::playerName(name), date, plays, account}};
}

// The ranking of `top` is the bulletins' ranking: checked against the
// bulletins' own list on ledgers with repeated names, tied accounts and
// accounts that are no finite number.
TEST(LedgerListing, TopRanksAsTheBulletinsRank) {
    std::mt19937 random(1992);
    const char* names[] = {"ANN", "BEN", "CAT", "DAN", "EVE", "FAY", "GUS", "HAL", "IVY",
                           "JON", "KIM", "LEO", "MAX", "NED", "OLA", "PAM", "RAY", "SUE"};
    const double accounts[] = {0,
                               250,
                               250,
                               1e6,
                               -5,
                               0.5,
                               12,
                               12,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               99.25,
                               7e15};
    for (int round = 0; round < 200; ++round) {
        std::vector<LedgerRow> rows;
        std::vector<PlayerRecord> records;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            rows.push_back(row(static_cast<std::uint64_t>(i + 1),
                               names[random() % std::size(names)],
                               accounts[random() % std::size(accounts)]));
            records.push_back(rows.back().player);
        }
        const std::vector<ScoreBulletin::Standing> expected = plainStandings(records);
        const std::vector<LedgerRow> top = LedgerListing::ranked(rows, ScoreBulletin::kPlaces);
        ASSERT_EQ(top.size(), expected.size()) << "round " << round;
        for (std::size_t i = 0; i < top.size(); ++i) {
            EXPECT_EQ(Text::trimTrailingBlanks(top[i].player.name), expected[i].name);
            const double account = top[i].player.account;
            EXPECT_EQ(std::isfinite(account) ? account : 0, expected[i].account);
        }
        // A longer list starts with the same places.
        const std::vector<LedgerRow> longer = LedgerListing::ranked(rows, 100);
        for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(longer[i].record, top[i].record);
    }
}

TEST(LedgerListing, CsvQuotesWhatNeedsIt) {
    const std::string csv =
        LedgerListing::rows({row(1, "O'HARA, \"RED\"", 1e20), row(2, "PLAIN", 0.1)},
                            LedgerListing::Format::kCsv, false);
    EXPECT_EQ(csv,
              "record,name,date,plays,account\n"
              "1,\"O'HARA, \"\"RED\"\"\",06-15-1992,1,1e+20\n"
              "2,PLAIN,06-15-1992,1,0.1\n");
}

TEST(LedgerListing, TheTableAlignsAFullNameAndLargeNumbers) {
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
    EXPECT_EQ(json,
              "{\n  \"record\": 3,\n  \"name\": \"ANN\",\n  \"date\": \"06-15-1992\",\n"
              "  \"playsToday\": 1,\n  \"account\": null\n}\n");
}

TEST(LedgerToolOptions, ReadsWhatItIsGiven) {
    LedgerToolOptions named = LedgerToolOptions::parse(
        {"--ledger=/srv/door", "--account=1e3", "--plays", "7", "--date", "02-29-2024",
         "--lock-wait", "0.25", "--config", "door.cfg", "set", "--", "-x-"});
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
    EXPECT_EQ(LedgerToolOptions::parse({"top"}).count, 10u);
    EXPECT_EQ(LedgerToolOptions::parse({"list"}).lockWait, 30);
}

}  // namespace
}  // namespace rattlebone::testing
