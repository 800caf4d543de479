// The ledger's new month: last month's ledger and score bulletins are kept
// under dated names, and only a valid date of an earlier month in record 1
// starts a new month.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game_rig.h"
#include "ledger/monthly_purge.h"

namespace rattlebone::testing {
namespace {

constexpr const char* kToday = "06-15-1992";  // the scripted clock's date
constexpr const char* kYesterday = "06-14-1992";

// Builds one ledger record as raw bytes, so tests can compare whole files. The name is padded with
// blanks to kNameSize, and resize would cut a longer one. The date is passed on as it is, so
// callers supply all ten characters themselves.
std::string recordBytes(const std::string& name, const std::string& date, std::int16_t plays,
                        double account) {
    std::string padded = name;
    padded.resize(PlayerRecord::kNameSize, ' ');
    PlayerRecord::Bytes bytes = PlayerRecord{padded, date, plays, account}.encode();
    return {bytes.begin(), bytes.end()};
}

// The stream is a temporary that ends with the statement, so the file is flushed and closed before
// the next call can read it. Binary mode and the default truncation leave exactly these bytes in
// it.
void writeFile(const ScriptedRuntime& rt, const std::string& name, const std::string& bytes) {
    std::ofstream(rt.path(name), std::ios::binary) << bytes;
}

// A set makes the comparison independent of directory order and also shows a file that should not
// be there, such as a stray second copy.
std::set<std::string> namesIn(const ScriptedRuntime& rt) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(rt.directory()))
        names.insert(entry.path().filename().string());
    return names;
}

// A rig whose configuration names the two score bulletins.
struct PurgeRig : GameRig {
    PurgeRig() {
        parts.config.bulletinFile = "RATLBONE.BBS";
        parts.config.scoreFile = "RATLBONE.SCR";
    }
    // door.ERR's line for a purge at the clock's present moment.
    std::string newMonthLine(const std::string& kept) {
        return "Rattlebone NEW MONTH on " + rt.clock().dateText() + " at " + rt.clock().timeText() +
               ": last month's ledger kept as " + kept;
    }
};

struct PurgeCase {
    const char* what;
    // A std::string because one case is ten zero bytes, which a plain C string would end at the
    // first.
    std::string firstDate;  // record 1's
    const char* month;      // the dated names' month; nullptr: no new month
};

// The clock stands in June 1992 and dates are month-day-year, so the year has to weigh more than
// the month: 12-31-1991 is earlier although 12 is above 6, and 06-01-1993 is later although the
// months match. Dates such as 13-01-1991 or 05-00-1992 would pass as earlier by year and month
// alone, so only the validity check keeps them out.
const PurgeCase kCases[] = {
    {"an earlier month of this year", "05-31-1992", "1992-05"},
    {"the same month of an earlier year", "06-15-1991", "1991-06"},
    {"last December", "12-31-1991", "1991-12"},
    {"a leap day", "02-29-1992", "1992-02"},
    {"this month", "06-01-1992", nullptr},
    {"a later day of this month", "06-30-1992", nullptr},
    {"a later month (a clock set back)", "07-01-1992", nullptr},
    {"the same month of a later year", "06-01-1993", nullptr},
    {"month 13", "13-01-1991", nullptr},
    {"month 00", "00-10-1991", nullptr},
    {"the 30th of February", "02-30-1991", nullptr},
    {"the 29th of February in a common year", "02-29-1991", nullptr},
    {"day 00", "05-00-1992", nullptr},
    {"year 0000", "05-01-0000", nullptr},
    {"a letter among the digits", "0A-01-1991", nullptr},
    {"slashes", "05/01/1991", nullptr},
    {"a short date padded", "5-1-1991  ", nullptr},
    {"zero bytes", std::string(10, '\0'), nullptr},
    {"blanks", std::string(10, ' '), nullptr},
};

TEST(MonthlyPurge, KeepsLastMonthOnlyForAValidDateOfAnEarlierMonth) {
    for (const PurgeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        PurgeRig rig;
        ScriptedRuntime& rt = rig.rt;
        // Record 2 is from this month in each case, so the outcome hangs on record 1 alone.
        const std::string ledger =
            recordBytes("ANN", c.firstDate, 1, 10) + recordBytes("SYSOP", kYesterday, 2, 500);
        writeFile(rt, "crapuser.dat", ledger);
        writeFile(rt, "RATLBONE.BBS", "ansi standings\r\n");
        writeFile(rt, "RATLBONE.SCR", "plain standings\r\n");

        rig.parts.ledger.purgeIfNewMonth();

        // Nothing is renamed or logged here, yet crapuser.lck exists, because the check itself
        // runs under the lock.
        if (c.month == nullptr) {
            EXPECT_EQ(namesIn(rt), (std::set<std::string>{"crapuser.dat", "crapuser.lck",
                                                          "RATLBONE.BBS", "RATLBONE.SCR"}));
            EXPECT_EQ(rt.fileBytes("crapuser.dat"), ledger);
            continue;
        }
        const std::string month = c.month;
        const std::string kept = "crapuser-" + month + ".dat";
        // crapuser.dat is absent from the set: the ledger is moved, not copied, and the next play
        // has to create it anew.
        EXPECT_EQ(namesIn(rt),
                  (std::set<std::string>{kept, "crapuser.lck", "RATLBONE-" + month + ".BBS",
                                         "RATLBONE-" + month + ".SCR", "door.ERR"}));
        EXPECT_EQ(rt.fileBytes(kept), ledger);
        EXPECT_EQ(rt.fileBytes("RATLBONE-" + month + ".BBS"), "ansi standings\r\n");
        EXPECT_EQ(rt.fileBytes("RATLBONE-" + month + ".SCR"), "plain standings\r\n");
        EXPECT_EQ(rt.fileBytes("door.ERR"), rig.newMonthLine(kept) +
                                                ", the score bulletins as RATLBONE-" + month +
                                                ".BBS and RATLBONE-" + month + ".SCR\r\n");

        // The month starts again: the returning player is new in it.
        rig.parts.context.callerName = "Sysop";
        rig.parts.ledger.checkIn();
        // The kept ledger has SYSOP at 500 with two plays, but a player not found in the current
        // one starts with 250 and a first play.
        EXPECT_EQ(rig.parts.ledger.record().account, 250);
        rig.parts.ledger.store();
        EXPECT_EQ(rt.fileBytes("crapuser.dat"), recordBytes("SYSOP", kToday, 1, 250));
        EXPECT_EQ(rt.fileBytes(kept), ledger);
    }
}

TEST(MonthlyPurge, AnEmptyOrMissingLedgerHasNoMonthToKeep) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "missing");
        PurgeRig rig;
        if (empty) writeFile(rig.rt, "crapuser.dat", "");
        rig.parts.ledger.purgeIfNewMonth();
        std::set<std::string> left{"crapuser.lck"};
        if (empty) left.insert("crapuser.dat");
        // The lock file appears in both runs. An empty ledger stays where it is instead of
        // becoming an empty dated file, and no door.ERR line is written.
        EXPECT_EQ(namesIn(rig.rt), left);
    }
}

// Month after month each purge keeps its own month, and a dated name that is
// taken already (a ledger the sysop put back, say) is never replaced: the
// month's files take the next free copy number, all three the same.
TEST(MonthlyPurge, MonthsRunningKeepEveryMonthAndNeverReplaceAKeptFile) {
    PurgeRig rig;
    ScriptedRuntime& rt = rig.rt;
    const std::string may = recordBytes("ANN", "05-02-1992", 1, 10);
    writeFile(rt, "crapuser.dat", may);
    // No bulletin has been written yet: only the ledger is kept.
    rig.parts.ledger.purgeIfNewMonth();
    std::string log = rig.newMonthLine("crapuser-1992-05.dat") + "\r\n";
    EXPECT_EQ(rt.fileBytes("door.ERR"), log);

    // A June play writes June's ledger and bulletins.
    rig.parts.context.callerName = "Sysop";
    rig.parts.ledger.checkIn();
    rig.parts.ledger.store();
    // Read before the clock moves on, because the next purge renames both files and these bytes
    // are what the dated ones must hold.
    const std::string june = rt.fileBytes("crapuser.dat");
    const std::string juneBulletin = rt.fileBytes("RATLBONE.BBS");
    ASSERT_EQ(june, recordBytes("SYSOP", kToday, 1, 250));
    ASSERT_FALSE(juneBulletin.empty());

    rt.scriptedClock().setStart(7, 1, 1992, 0, 1, 2);
    rig.parts.ledger.purgeIfNewMonth();
    log += rig.newMonthLine("crapuser-1992-06.dat") +
           ", the score bulletins as RATLBONE-1992-06.BBS and RATLBONE-1992-06.SCR\r\n";
    EXPECT_EQ(rt.fileBytes("door.ERR"), log);
    EXPECT_EQ(rt.fileBytes("crapuser-1992-05.dat"), may);
    EXPECT_EQ(rt.fileBytes("crapuser-1992-06.dat"), june);
    EXPECT_EQ(rt.fileBytes("RATLBONE-1992-06.BBS"), juneBulletin);

    // May's ledger put back (and played on), with bulletins of its own.
    const std::string mayAgain = may + recordBytes("BOB", "05-30-1992", 1, 20);
    writeFile(rt, "crapuser.dat", mayAgain);
    writeFile(rt, "RATLBONE.BBS", "may again\r\n");
    writeFile(rt, "RATLBONE.SCR", "may again, plain\r\n");
    // This takes the score file's 1992-05 name, and the first purge took the ledger's, while
    // RATLBONE-1992-05.BBS is still free. The bulletin goes to copy 2 all the same, because one
    // number has to be free for the three names together.
    writeFile(rt, "RATLBONE-1992-05.SCR", "a kept score file\r\n");
    rig.parts.ledger.purgeIfNewMonth();
    log += rig.newMonthLine("crapuser-1992-05.2.dat") +
           ", the score bulletins as RATLBONE-1992-05.2.BBS and RATLBONE-1992-05.2.SCR\r\n";
    EXPECT_EQ(rt.fileBytes("door.ERR"), log);
    EXPECT_EQ(rt.fileBytes("crapuser-1992-05.dat"), may);
    EXPECT_EQ(rt.fileBytes("crapuser-1992-05.2.dat"), mayAgain);
    EXPECT_EQ(rt.fileBytes("RATLBONE-1992-05.SCR"), "a kept score file\r\n");
    EXPECT_EQ(rt.fileBytes("RATLBONE-1992-05.2.BBS"), "may again\r\n");
    EXPECT_EQ(rt.fileBytes("RATLBONE-1992-05.2.SCR"), "may again, plain\r\n");
    EXPECT_FALSE(std::filesystem::exists(rt.path("crapuser.dat")));
}

// Nodes starting together at a new month: the lock is held across the
// month's check and the renames, so the month is kept once, whole.
TEST(MonthlyPurge, NodesStartingTogetherPurgeOnce) {
    constexpr int kNodes = 8;
    PurgeRig rig;
    rig.rt.realSleeps = true;
    std::string ledger;
    for (int i = 0; i < 200; ++i)
        ledger += recordBytes("PLAYER " + std::to_string(i), "05-20-1992", 1, i);
    writeFile(rig.rt, "crapuser.dat", ledger);
    writeFile(rig.rt, "RATLBONE.BBS", "standings\r\n");

    std::vector<pid_t> children;
    for (int n = 0; n < kNodes; ++n) {
        // The child falls past the continue, does its purge and ends in _exit, so it neither forks
        // further nodes nor runs the destructors and remaining tests it inherited.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid != 0) {
            children.push_back(pid);
            continue;
        }
        int status = 0;
        try {
            CallParts node(rig.rt);
            node.config.bulletinFile = "RATLBONE.BBS";
            node.config.scoreFile = "RATLBONE.SCR";
            node.ledger.purgeIfNewMonth();
        } catch (...) {
            // An exception must not escape into the child's copy of the test framework, so it
            // becomes an exit status that the parent can check.
            status = 1;
        }
        ::_exit(status);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // No score file was written, so none is kept. A second purge would show as an extra dated name
    // or a second log line. The nodes that come after the first find no crapuser.dat and have
    // nothing to keep, as with the missing ledger above.
    EXPECT_EQ(namesIn(rig.rt), (std::set<std::string>{"crapuser-1992-05.dat", "crapuser.lck",
                                                      "RATLBONE-1992-05.BBS", "door.ERR"}));
    EXPECT_EQ(rig.rt.fileBytes("crapuser-1992-05.dat"), ledger);
    const std::string log = rig.rt.fileBytes("door.ERR");
    EXPECT_EQ(countOf(log, "NEW MONTH"), 1u) << log;
}

// The month goes before the last dot of the last path component. A dot in a directory name (bul.d)
// or at the start of a name (.hidden) begins no extension, and a.tar.gz splits only before gz.
// Copy 1 adds no number; a higher one follows the month, as in CRAPUSER-2026-12.3.DAT.
TEST(MonthlyPurge, DatedNamesGoBeforeTheExtension) {
    const struct {
        const char* path;
        int copy;
        const char* dated;
    } cases[] = {
        {"crapuser.dat", 1, "crapuser-2026-12.dat"},
        {"CRAPUSER.DAT", 3, "CRAPUSER-2026-12.3.DAT"},
        {"/bbs/bulletins/RATLBONE.BBS", 1, "/bbs/bulletins/RATLBONE-2026-12.BBS"},
        {"scores", 2, "scores-2026-12.2"},
        {"bul.d/scores", 1, "bul.d/scores-2026-12"},
        {".hidden", 1, ".hidden-2026-12"},
        {"a.tar.gz", 1, "a.tar-2026-12.gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MonthlyPurge::datedName(c.path, "2026-12", c.copy), c.dated) << c.path;
}

}  // namespace
}  // namespace rattlebone::testing
