// The players of the score bulletins, read from the ledger in small memory,
// checked against the plain reading of the same ledger: every record
// decoded, the names seen kept in a set so that a name counts by its first
// record, a stable sort by account and the first ten kept.

#include "ledger/top_players.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ledger_files.h"
#include "platform/file_guard.h"
#include "standings/score_bulletin.h"
#include "support/plain_standings.h"
#include "support/scripted_runtime.h"

namespace rattlebone {

bool operator==(const TopPlayers::Standing& a, const TopPlayers::Standing& b) {
    return a.name == b.name && a.date == b.date &&
           std::bit_cast<std::uint64_t>(a.account) == std::bit_cast<std::uint64_t>(b.account);
}

void PrintTo(const TopPlayers::Standing& s, std::ostream* out) {
    *out << "{\"" << s.name << "\", " << s.account << ", \"" << s.date << "\"}";
}

namespace testing {
namespace {

using ledger::bytesOf;
using ledger::rec;
using Standing = TopPlayers::Standing;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The plain reading.
std::vector<Standing> plainStanding(const std::string& bytes) {
    const std::vector<PlayerRecord> records = ledger::recordsIn(bytes);
    return plainStandings(records);
}

std::vector<Standing> topPlayers(ScriptedRuntime& rt, const std::string& bytes) {
    ledger::write(rt.path("crapuser.dat"), bytes);
    FileService& files = rt.files();
    FileGuard file(files, files.openRecordFile("crapuser.dat", PlayerRecord::kSize));
    return TopPlayers(files).read(file.handle());
}

// A ledger of the kinds a board's may hold: names seen once or many times
// (blank- or zero-padded, so that two raw names show alike), equal
// accounts, damaged and broke accounts, records of zeros or of garbage,
// later records of a name that outrank its first, and a torn tail.
std::string randomLedger(std::mt19937& random) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::size_t sizes[] = {0, 1, 10, 11, 64, 65, 511, 512, 513, 600, 1025, 1400};
    const std::size_t size = pick(3) == 0 ? pick(1500) : sizes[pick(std::size(sizes))];
    const std::size_t pools[] = {30, 150, 2000};
    const std::size_t names = 1 + pick(pools[pick(3)]);
    const double accounts[] = {0, -0.0, 1, 250, 250.5, 1e6, -4, kNaN, kInf, -kInf, 1e300, 7, 3};
    std::string bytes;
    for (std::size_t n = 0; n < size; ++n) {
        const std::size_t kind = pick(40);
        if (kind == 0) {
            bytes += std::string(PlayerRecord::kSize, '\0');
            continue;
        }
        if (kind == 1) {
            for (std::size_t i = 0; i < PlayerRecord::kSize; ++i)
                bytes.push_back(static_cast<char>(random() & 0xFF));
            continue;
        }
        std::string name = "PLAYER " + std::to_string(pick(names));
        if (pick(8) == 0) name.resize(PlayerRecord::kNameSize, '\0');
        if (pick(50) == 0) name += '\x7F';
        const double account = pick(4) == 0 ? accounts[pick(std::size(accounts))]
                                            : static_cast<double>(pick(20) * 100 + n % 3);
        // In the second half, now and then a much larger account.
        const double stored = n > size / 2 && pick(3) == 0 ? account + 1e9 : account;
        PlayerRecord record = rec(name, pick(2) ? "06-15-1992" : "12-31-1991", 1, stored);
        record.name = name;
        bytes += bytesOf({record});
    }
    if (pick(4) == 0) bytes += std::string(1 + pick(49), 'x');
    return bytes;
}

TEST(TopPlayers, StandsAsThePlainReadingOnRandomLedgers) {
    std::mt19937 random(20261222);
    ScriptedRuntime rt;
    for (int i = 0; i < 400; ++i) {
        const std::string bytes = randomLedger(random);
        SCOPED_TRACE("ledger " + std::to_string(i) + " of " + std::to_string(bytes.size()) +
                     " bytes");
        ASSERT_EQ(topPlayers(rt, bytes), plainStanding(bytes));
    }
}

TEST(TopPlayers, SixHundredRecordsAcrossTheReadChunks) {
    // Read from the end in chunks of 512 records: 89 to 600, then 1 to 88
    // (a check-in reads 1 to 512, then 513 to 600). Equal accounts on both
    // sides of each boundary, and a name whose first record is in the
    // chunk read last.
    std::vector<PlayerRecord> records;
    for (int n = 1; n <= 600; ++n)
        records.push_back(rec("FILLER " + std::to_string(n), "06-01-1992", 1, n % 50));
    auto put = [&](int n, const std::string& name, const std::string& date, double account) {
        records[n - 1] = rec(name, date, 1, account);
    };
    put(1, "FIRST", "06-02-1992", 900);
    put(50, "TWICE", "06-03-1992", 5);  // its first record
    put(88, "CHUNK 2 END", "06-04-1992", 800);
    put(89, "CHUNK 1 START", "06-05-1992", 800);
    put(512, "512", "06-06-1992", 750);
    put(513, "513", "06-07-1992", 750);
    put(560, "TWICE", "06-08-1992", 1e6);  // never reached
    put(600, "LAST", "06-09-1992", 700);
    const std::vector<Standing> expected = {
        {"FIRST", 900, "06-02-1992"},         {"CHUNK 2 END", 800, "06-04-1992"},
        {"CHUNK 1 START", 800, "06-05-1992"}, {"512", 750, "06-06-1992"},
        {"513", 750, "06-07-1992"},           {"LAST", 700, "06-09-1992"},
        {"FILLER 49", 49, "06-01-1992"},      {"FILLER 99", 49, "06-01-1992"},
        {"FILLER 149", 49, "06-01-1992"},     {"FILLER 199", 49, "06-01-1992"},
    };
    ScriptedRuntime rt;
    const std::string bytes = bytesOf(records);
    EXPECT_EQ(topPlayers(rt, bytes), expected);
    EXPECT_EQ(plainStanding(bytes), expected);
}

TEST(TopPlayers, LaterRecordsOutrankingTheirFirstByTheHundred) {
    // Every name's later record outranks its first: more than a pass can
    // keep aside, so the places are settled over several passes. In the
    // second ledger one player between the first and the later records
    // outranks every first record.
    std::vector<PlayerRecord> firstsThenLater, withOneBetween;
    for (int n = 1; n <= 300; ++n)
        firstsThenLater.push_back(rec("P" + std::to_string(n), "", 1, n));
    for (int n = 1; n <= 300; ++n)
        firstsThenLater.push_back(rec("P" + std::to_string(n), "", 1, 1000 + n));
    for (int n = 1; n <= 64; ++n) withOneBetween.push_back(rec("H" + std::to_string(n), "", 1, n));
    withOneBetween.push_back(rec("BETWEEN", "", 1, 500));
    for (int n = 1; n <= 64; ++n)
        withOneBetween.push_back(rec("H" + std::to_string(n), "", 1, 1000 + n));
    std::vector<Standing> fromFirsts, fromBetween{{"BETWEEN", 500, ""}};
    for (int n = 300; n > 290; --n) fromFirsts.push_back({"P" + std::to_string(n), double(n), ""});
    for (int n = 64; n > 55; --n) fromBetween.push_back({"H" + std::to_string(n), double(n), ""});
    ScriptedRuntime rt;
    EXPECT_EQ(topPlayers(rt, bytesOf(firstsThenLater)), fromFirsts);
    EXPECT_EQ(topPlayers(rt, bytesOf(withOneBetween)), fromBetween);
}

TEST(TopPlayers, AZeroFilledTailStandsAsOneNamelessPlayer) {
    // A crash can leave a tail of zero bytes: whole records of no name, no
    // date and an account of 0, which count as one player.
    const std::string bytes =
        bytesOf({rec("ANN", "06-01-1992", 1, 10), rec("BOB", "06-02-1992", 1, -4),
                 rec("CY", "06-03-1992", 1, 0)}) +
        std::string(PlayerRecord::kSize * 3000, '\0');
    ScriptedRuntime rt;
    // BOB's negative account counts as 0, the broke account it restarts as.
    EXPECT_EQ(topPlayers(rt, bytes), (std::vector<Standing>{{"ANN", 10, "06-01-1992"},
                                                            {"BOB", 0, "06-02-1992"},
                                                            {"CY", 0, "06-03-1992"},
                                                            {"", 0, ""}}));
}

TEST(TopPlayers, AnOrdinaryLedgerIsReadOnce) {
    std::vector<PlayerRecord> records;
    std::mt19937 random(7);
    for (int n = 0; n < 5000; ++n)
        records.push_back(rec("P" + std::to_string(n), "06-15-1992", 1, random() % 100000));
    ScriptedRuntime rt;
    const std::string bytes = bytesOf(records);
    ledger::write(rt.path("crapuser.dat"), bytes);
    FileService& files = rt.files();
    FileGuard file(files, files.openRecordFile("crapuser.dat", PlayerRecord::kSize));
    const auto before = rt.fileService().readCalls();
    EXPECT_EQ(TopPlayers(files).read(file.handle()), plainStanding(bytes));
    EXPECT_EQ(rt.fileService().readCalls() - before, 10u);  // 5,000 records in chunks of 512
}

// Every account the check finds damaged ranks as 0, in the bulletins as in
// the tool's top: no number, an infinity, a negative account, or one of
// 1E+16 or more (which no play reaches).
TEST(TopPlayers, DamagedAccountsRankAsNone) {
    const std::string bytes =
        bytesOf({rec("NAN", "06-15-1992", 1, kNaN), rec("INF", "06-15-1992", 1, kInf),
                 rec("HUGE", "06-15-1992", 1, 1e300), rec("LIMIT", "06-15-1992", 1, 1e16),
                 rec("BELOW", "06-15-1992", 1, -1), rec("TOP", "06-15-1992", 1, 9.9e15),
                 rec("ONE", "06-15-1992", 1, 1)});
    const std::vector<Standing> expected = {
        {"TOP", 9.9e15, "06-15-1992"}, {"ONE", 1, "06-15-1992"},   {"NAN", 0, "06-15-1992"},
        {"INF", 0, "06-15-1992"},      {"HUGE", 0, "06-15-1992"},  {"LIMIT", 0, "06-15-1992"},
        {"BELOW", 0, "06-15-1992"},
    };
    ScriptedRuntime rt;
    EXPECT_EQ(topPlayers(rt, bytes), expected);
}

// The tool's top N: the same order to any depth, over as many passes as
// it takes, each place handed on once.
TEST(TopPlayers, RanksToAnyDepthAsThePlainReading) {
    std::mt19937 random(1992);
    ScriptedRuntime rt;
    for (int i = 0; i < 60; ++i) {
        const std::string bytes = randomLedger(random);
        SCOPED_TRACE("ledger " + std::to_string(i) + " of " + std::to_string(bytes.size()) +
                     " bytes");
        ledger::write(rt.path("crapuser.dat"), bytes);
        FileService& files = rt.files();
        FileGuard file(files, files.openRecordFile("crapuser.dat", PlayerRecord::kSize));
        for (std::size_t depth : {std::size_t{1}, std::size_t{63}, std::size_t{200},
                                  std::size_t{100000}}) {
            std::vector<Standing> ranked;
            TopPlayers(files).rank(file.handle(), depth, [&](const Candidate& place) {
                ranked.push_back(
                    {TopPlayers::shown(std::string_view(
                         reinterpret_cast<const char*>(place.name.data()), place.name.size())),
                     place.account,
                     TopPlayers::shown(std::string_view(
                         reinterpret_cast<const char*>(place.date.data()), place.date.size()))});
            });
            ASSERT_EQ(ranked, plainRanking(ledger::recordsIn(bytes), depth)) << "depth " << depth;
        }
    }
}

// The files themselves: what the plain reading's standing gives, and no
// control byte of a name (DEL included) reaches either of them.
TEST(TopPlayers, BulletinsHoldThePlainReadingsStanding) {
    std::mt19937 random(99);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("ledger " + std::to_string(i));
        std::string bytes = randomLedger(random);
        bytes =
            bytesOf({rec("DEL\x7FNAME", "06-15-1992", 1, 1.5e15), rec("BELL\a", "", 1, 1.4e15)}) +
            bytes;
        ScriptedRuntime rt;
        ledger::write(rt.path("crapuser.dat"), bytes);
        FileService& files = rt.files();
        {
            FileGuard file(files, files.openRecordFile("crapuser.dat", PlayerRecord::kSize));
            ScoreBulletin(files, rt.clock()).publish(file.handle(), "B.BBS", "S.SCR");
        }
        const std::vector<Standing> standing = plainStanding(bytes);
        EXPECT_EQ(rt.fileBytes("B.BBS"), ScoreBulletin::ansiText(standing, "06-15-1992"));
        EXPECT_EQ(rt.fileBytes("S.SCR"), ScoreBulletin::plainText(standing, "06-15-1992"));
        for (const std::string& file : {rt.fileBytes("B.BBS"), rt.fileBytes("S.SCR")}) {
            EXPECT_NE(file.find("DEL?NAME"), std::string::npos);
            EXPECT_NE(file.find("BELL?"), std::string::npos);
            EXPECT_EQ(file.find('\x7F'), std::string::npos);
            EXPECT_EQ(file.find('\a'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace rattlebone
