/*
 * Runs a table of ledger files and callers through the month purge, the check-in and the store,
 * and compares the resulting file byte for byte. Each row builds its file from whole records and
 * an optional torn tail, and names the record the caller ends up on, or no number when he is
 * refused. The order matters: the purge may take away the file that the check-in scans, the
 * check-in changes only the record in memory, and the store puts that record into the file.
 * Refused rows go through the admission instead, which tells the caller and ends the call.
 */
#include "ledger/player_ledger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "game_rig.h"

namespace rattlebone::testing {
namespace {

constexpr const char* kToday = "06-15-1992";  // the scripted clock's date
constexpr const char* kYesterday = "06-14-1992";

// The resize cuts as well as pads, so the result has exactly 30 characters: the 36-character
// caller in the table comes out as its first 30.
std::string padded(const std::string& name) {
    std::string n = name;
    n.resize(30, ' ');
    return n;
}

PlayerRecord rec(const std::string& name, const std::string& date, std::int16_t plays,
                 double account) {
    return PlayerRecord{padded(name), date, plays, account};
}

// Records follow each other with no header or separator, so record n starts at byte (n - 1) * 50,
// and no records give an empty string.
std::string bytesOf(const std::vector<PlayerRecord>& records) {
    std::string out;
    for (const PlayerRecord& r : records) {
        auto b = r.encode();
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return out;
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are in the file before the ledger opens it.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct LedgerCase {
    const char* what;
    // Tells a missing file from an empty one: with no records, no tail and false here, a file of
    // zero bytes is written.
    bool noFile;
    std::vector<PlayerRecord> before;
    std::string tail;  // bytes after the whole records (a torn write)
    // As the caller gives it, in any case and length; the test derives the padded upper-case form
    // itself.
    std::string caller;
    std::string allowance;
    bool purged;                          // the month purge moves the file away first
    // Counts from 1. A number greater than the records kept means that the caller's record is
    // added at the end.
    std::optional<std::uint64_t> number;  // empty: the caller is refused
    // The plays and the account are those expected after the check-in; a refused row leaves both
    // at 0 and they are not looked at.
    std::int16_t plays;
    double account;
};

// NaN never equals itself, so it can stand only in a record before the check-in. The row that uses
// it expects 250, which compares normally.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A SYSOP record dated kYesterday starts again at one play, and one dated kToday counts on. The
// month is taken from record 1 alone: 05-30-1992 and 06-01-1991 purge the ledger, while 06-01-1992
// keeps it although the next record is from April. Torn tails are shorter than the 50 bytes of a
// record, even the 40-byte one holding a full name and date.
const LedgerCase kCases[] = {
    {"no ledger file at all", true, {}, "", "Sysop", "3", false, 1, 1, 250},
    {"an empty ledger is kept: it has no month", false, {}, "", "Sysop", "3", false, 1, 1, 250},
    {"a new player after the last record",
     false,
     {rec("ANN", kToday, 1, 10), rec("BOB", kYesterday, 2, 20)},
     "",
     "Newbie",
     "3",
     false,
     3,
     1,
     250},
    {"second play of the day",
     false,
     {rec("SYSOP", kToday, 1, 300)},
     "",
     "Sysop",
     "3",
     false,
     1,
     2,
     300},
    {"third play of the day",
     false,
     {rec("SYSOP", kToday, 2, 300)},
     "",
     "Sysop",
     "3",
     false,
     1,
     3,
     300},
    {"fourth play of the day refused",
     false,
     {rec("SYSOP", kToday, 3, 300)},
     "",
     "Sysop",
     "3",
     false,
     std::nullopt,
     0,
     0},
    {"allowance 0 still plays on a new day",
     false,
     {rec("SYSOP", kYesterday, 4, 50)},
     "",
     "Sysop",
     "0",
     false,
     1,
     1,
     50},
    {"allowance 0 still gives a new player a play", true, {}, "", "Sysop", "0", false, 1, 1, 250},
    {"allowance 0 refuses a second play",
     false,
     {rec("SYSOP", kToday, 1, 50)},
     "",
     "Sysop",
     "0",
     false,
     std::nullopt,
     0,
     0},
    {"allowance 1 refuses a second play",
     false,
     {rec("SYSOP", kToday, 1, 50)},
     "",
     "Sysop",
     "1",
     false,
     std::nullopt,
     0,
     0},
    {"allowance 1 plays once on a new day",
     false,
     {rec("SYSOP", kYesterday, 1, 50)},
     "",
     "Sysop",
     "1",
     false,
     1,
     1,
     50},
    {"broke account restarted the same day",
     false,
     {rec("SYSOP", kToday, 1, 0)},
     "",
     "Sysop",
     "3",
     false,
     1,
     2,
     250},
    {"broke account restarted on a new day",
     false,
     {rec("SYSOP", kYesterday, 1, 0)},
     "",
     "Sysop",
     "3",
     false,
     1,
     1,
     250},
    {"a balance of 0.5, below the smallest bet, restarts at 250",
     false,
     {rec("SYSOP", kToday, 1, 0.5)},
     "",
     "Sysop",
     "3",
     false,
     1,
     2,
     250},
    {"a NaN account restarts at 250",
     false,
     {rec("SYSOP", kYesterday, 1, kNaN)},
     "",
     "Sysop",
     "3",
     false,
     1,
     1,
     250},
    {"an infinite account restarts at 250",
     false,
     {rec("SYSOP", kToday, 1, -kInf)},
     "",
     "Sysop",
     "3",
     false,
     1,
     2,
     250},
    {"an account a last bet left below 0 restarts at 250",
     false,
     {rec("SYSOP", kToday, 1, -4)},
     "",
     "Sysop",
     "3",
     false,
     1,
     2,
     250},
    {"a long name is cut to 30 characters",
     false,
     {rec("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", kYesterday, 1, 90)},
     "",
     "abcdefghijklmnopqrstuvwxyz0123456789",
     "3",
     false,
     1,
     1,
     90},
    {"names compare in upper case",
     false,
     {rec("JOHN DOE", kYesterday, 1, 90)},
     "",
     "john Doe",
     "3",
     false,
     1,
     1,
     90},
    {"of two records with one name the first is used",
     false,
     {rec("ANN", kToday, 1, 10), rec("SYSOP", kYesterday, 1, 100), rec("SYSOP", kToday, 1, 999)},
     "",
     "Sysop",
     "3",
     false,
     2,
     1,
     100},
    {"a torn tail is replaced by the next new record",
     false,
     {rec("ANN", kToday, 1, 10)},
     std::string("TORN RECORD\0\0\x7F", 14),
     "Sysop",
     "3",
     false,
     2,
     1,
     250},
    {"a torn tail that happens to hold the name is not a player",
     false,
     {rec("ANN", kToday, 1, 10)},
     padded("SYSOP") + kToday,
     "Sysop",
     "3",
     false,
     2,
     1,
     250},
    {"a returning player leaves a torn tail in place",
     false,
     {rec("SYSOP", kYesterday, 1, 70)},
     "xyz",
     "Sysop",
     "3",
     false,
     1,
     1,
     70},
    {"a new month purges every player",
     false,
     {rec("ANN", "05-30-1992", 1, 10), rec("SYSOP", kToday, 3, 5000)},
     "",
     "Sysop",
     "3",
     true,
     1,
     1,
     250},
    {"the same month of an earlier year purges",
     false,
     {rec("ANN", "06-01-1991", 1, 10), rec("SYSOP", "06-02-1991", 3, 77)},
     "",
     "Sysop",
     "3",
     true,
     1,
     1,
     250},
    {"only record 1's month is compared",
     false,
     {rec("ANN", "06-01-1992", 1, 10), rec("SYSOP", "04-02-1992", 3, 77)},
     "",
     "Sysop",
     "3",
     false,
     2,
     1,
     77},
    {"a ledger without a whole record 1 is kept",
     false,
     {},
     padded("SYSOP") + "05-1",
     "Sysop",
     "3",
     false,
     1,
     1,
     250},
};

TEST(PlayerLedger, PurgeCheckInAndStoreOverTheCaseTable) {
    for (const LedgerCase& c : kCases) {
        SCOPED_TRACE(c.what);
        GameRig rig;
        ScriptedRuntime& rt = rig.rt;
        CallContext& context = rig.parts.context;
        PlayerLedger& ledger = rig.parts.ledger;
        const std::string file = rt.path("crapuser.dat");
        const std::string before = bytesOf(c.before) + c.tail;
        if (!c.noFile) writeFile(file, before);
        context.callerName = c.caller;
        context.playsPerDay = c.allowance;

        ledger.purgeIfNewMonth();
        // The purge must not create a missing file nor remove an empty one.
        EXPECT_EQ(std::filesystem::exists(file), !c.purged && !c.noFile);

        const std::string name = padded(c.caller).substr(0, 30);
        std::string upper = name;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

        if (!c.number) {
            // Without this flag a check-in that returned normally would pass unnoticed, since the
            // status is checked only in the handler.
            bool ended = false;
            try {
                rig.parts.admission.checkIn();
            } catch (const CallEnded& e) {
                ended = true;
                EXPECT_EQ(e.status, ExitStatus::kOrderly);
            }
            EXPECT_TRUE(ended);
            EXPECT_TRUE(rt.screenContains(
                "I'm sorry, you have used all of your plays today. Try again tomorrow."));
            EXPECT_TRUE(rt.screenContains("Closing Rattlebone"));
            EXPECT_EQ(rt.pauseSteps, 1500);
            // A refusal leaves the file as it was, and although the call ends by an exception no
            // file stays open.
            EXPECT_EQ(readWholeFile(file), before);
            EXPECT_EQ(rt.fileService().openCount(), 0);
            continue;
        }

        ledger.checkIn();
        const PlayerRecord expected{upper, kToday, c.plays, c.account};
        EXPECT_EQ(ledger.record(), expected);
        // Nothing reaches the file before the store.
        EXPECT_EQ(readWholeFile(file), c.purged || c.noFile ? "" : before);
        // The check-in closes what it opened, so no handle is held between it and the store.
        EXPECT_EQ(rt.fileService().openCount(), 0);

        ledger.store();
        const std::string after = readWholeFile(file);
        // After a purge nothing is kept, so the caller's number 1 exceeds the size 0 and the
        // record is the only one in the file.
        std::vector<PlayerRecord> kept = c.purged ? std::vector<PlayerRecord>{} : c.before;
        std::string expectedTail = c.purged ? "" : c.tail;
        // With ANN and a 14-byte tail, one record is kept and the number is 2: the new record goes
        // to byte 50, over the tail, and the file ends at 100 bytes.
        if (*c.number > kept.size()) {
            kept.push_back(expected);
            expectedTail.clear();  // the new record covers it
        } else {
            // A returning player is rewritten in place and the rest of the file stays. With two
            // SYSOP records the number 2 selects index 1, and the later one keeps its 999.
            kept[*c.number - 1] = expected;
        }
        EXPECT_EQ(after, bytesOf(kept) + expectedTail);
        EXPECT_EQ(rt.fileService().openCount(), 0);
    }
}

}  // namespace
}  // namespace rattlebone::testing
