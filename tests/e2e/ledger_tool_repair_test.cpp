// `rattlebone ledger check`, `repair`, `bulletins` and `new-month` on a
// door's directory, as a sysop runs them.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ledger/player_record.h"
#include "ledger_tool_fixture.h"
#include "standings/score_bulletin.h"
#include "support/plain_standings.h"

namespace rattlebone::testing {
namespace {

// Drives the commands that examine and mend a ledger, write the bulletins and close a month, and
// compares output, status and files byte for byte. The check and repair tests share one damaged
// ledger: the findings here are what the check prints, and mendedLedger is what the repair must
// leave. The bulletin tests build their expected text with the door's own classes through
// bulletinFor, then try outputs that would land on files the door keeps. The month tests run
// new-month again in one directory, so the order of their steps matters. Ten findings cover nine
// whole records and a tail: 9 x 50 + 21 = 471 bytes.
const char kFindings[] =
    "record 2: JOHN DOE, the same name as record 1, which is the only one the door uses\n"
    "record 3: ALICE's account is not a number\n"
    "record 3: ALICE's date \"13-40-2026\" is no calendar date\n"
    "record 4: BOB's account is negative (-12.5)\n"
    "record 4: BOB's plays today are negative (-3)\n"
    "records 5 to 6: never written (all zero bytes)\n"
    "record 7: no name\n"
    "record 8: CAROL's date \"02-29-2025\" is no calendar date\n"
    "record 9: DAVE's account is infinite\n"
    "record 10: torn, only 21 of its 50 bytes (the file's 471 bytes are no whole number of "
    "records)\n";

// What a repair makes of the damaged ledger on `today`.
std::string mendedLedger(const std::string& today) {
    // Records 2, 5, 6 and 7 and the torn tail are gone. A bad account becomes 0, and a bad date
    // becomes today with the plays set to 0, so CAROL keeps her 5 while DAVE keeps his date and
    // his one play.
    return ledgerOf({
        {ledgerName("JOHN DOE"), "05-14-2026", 2, 1234.5},
        {ledgerName("ALICE"), today, 0, 0},
        {ledgerName("BOB"), "05-14-2026", 0, 0},
        {ledgerName("CAROL"), today, 0, 5},
        {ledgerName("DAVE"), "05-14-2026", 1, 0},
    });
}

// The names in the directory that start with `prefix`.
std::vector<std::string> filesStarting(const ScratchDirectory& directory,
                                       const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        std::string name = entry.path().filename().string();
        // rfind from position 0 can match just at the start, so this is a test for the prefix.
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    // A directory is read in no set order; sorting makes the result the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// crapuser.dat.bak-YYYYMMDD-HHMMSS
bool isBackupName(const std::string& name) {
    const std::string prefix = "crapuser.dat.bak-";
    // The 15 is eight digits of date, a dash and six digits of time. With the prefix's 17
    // characters the whole name has 32.
    if (name.size() != prefix.size() + 15 || name.rfind(prefix, 0) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        // The dash falls at index 17 + 8 = 25. This checks the shape alone, so digits that make no
        // real date would pass too.
        const bool dash = i == prefix.size() + 8;
        if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
    }
    return true;
}

TEST(LedgerCheck, ACleanLedgerIsStatusZero) {
    LedgerDirectory door;
    const CommandResult result = door.run({"check"});
    EXPECT_EQ(result.end, ProcessEnd::exited(0));
    EXPECT_EQ(result.out, "crapuser.dat: 4 records, nothing wrong\n");
    // A ledger of zero bytes is a valid one with no records. The temporary directory lives until
    // the end of this statement, so it is still there while the tool runs.
    const CommandResult empty = LedgerDirectory("").run({"check"});
    EXPECT_EQ(empty.end, ProcessEnd::exited(0));
    EXPECT_EQ(empty.out, "crapuser.dat: 0 records, nothing wrong\n");
}

TEST(LedgerCheck, ADamagedLedgerIsOneLineAFindingAndStatus65) {
    LedgerDirectory door(damagedLedger());
    const CommandResult result = door.run({"check"});
    EXPECT_EQ(result.end, ProcessEnd::exited(65));
    EXPECT_EQ(result.out, std::string(kFindings) +
                              "crapuser.dat: 9 records, 10 problems ('rattlebone ledger repair' "
                              "mends them)\n");
    // The check reports and must not write, even with ten problems found.
    EXPECT_EQ(door.ledger(), damagedLedger());
    // The views still show what is there, and say that something is wrong.
    const CommandResult list = door.run({"list"});
    // A view succeeds on a damaged ledger. Its note goes to the error stream, so the list on
    // standard output stays as it is.
    EXPECT_EQ(list.end, ProcessEnd::exited(0));
    EXPECT_NE(list.out.find("     9  DAVE      05-14-2026      1      Inf\n"), std::string::npos)
        << list.out;
    EXPECT_EQ(list.err,
              "rattlebone ledger: note: the ledger has 10 problems ('rattlebone ledger check' "
              "lists them)\n");
}

TEST(LedgerRepair, MendsWhatTheCheckFoundAndKeepsTheFileAsItWas) {
    LedgerDirectory door(damagedLedger());
    const CommandResult result = door.run({"repair"});
    const std::string today = todaysDate();
    ASSERT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    const std::vector<std::string> backups = filesStarting(door.directory(), "crapuser.dat.bak-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(isBackupName(backups[0])) << backups[0];
    // The copy must hold the bytes from before the repair, torn tail included, since the repair
    // drops records for good.
    EXPECT_EQ(door.directory().read(backups[0]), damagedLedger());
    // Compared as bytes, so the order of the records that stay and their sound fields are held to
    // as well.
    EXPECT_EQ(door.ledger(), mendedLedger(today));
    const std::string set = "set to 0 (the door restarts a broke account at 250)";
    const std::string dated = "set to today, " + today + ", with no plays counted today";
    // Each line is the check's finding with ": " and what was done added to it. A change to the
    // wording in kFindings therefore has to be made here too.
    EXPECT_EQ(result.out,
              "record 2: JOHN DOE, the same name as record 1, which is the only one the door "
              "uses: dropped\n"
              "record 3: ALICE's account is not a number: " +
                  set + "\n" + "record 3: ALICE's date \"13-40-2026\" is no calendar date: " +
                  dated + "\n" + "record 4: BOB's account is negative (-12.5): " + set + "\n" +
                  "record 4: BOB's plays today are negative (-3): set to 0\n"
                  "records 5 to 6: never written (all zero bytes): dropped\n"
                  "record 7: no name: dropped\n"
                  "record 8: CAROL's date \"02-29-2025\" is no calendar date: " +
                  dated + "\n" + "record 9: DAVE's account is infinite: " + set + "\n" +
                  "record 10: torn, only 21 of its 50 bytes (the file's 471 bytes are no whole "
                  "number of records): cut off\n"
                  "kept the ledger as it was in " +
                  backups[0] + "\n");
    // Mended, the file checks clean, and a second repair has nothing to do.
    EXPECT_EQ(door.run({"check"}).end, ProcessEnd::exited(0));
    const CommandResult again = door.run({"repair"});
    EXPECT_EQ(again.end, ProcessEnd::exited(0));
    EXPECT_EQ(again.out, "crapuser.dat: nothing wrong, nothing to mend\n");
    // A repair with nothing to mend makes no second copy.
    EXPECT_EQ(filesStarting(door.directory(), "crapuser.dat.bak-").size(), 1u);
}

TEST(LedgerRepair, NeverOverwritesAnEarlierCopy) {
    LedgerDirectory door(damagedLedger());
    // Copies already made in this second and the next few: the repair
    // must find a name of its own and leave them be.
    const auto now = std::chrono::system_clock::now();
    std::vector<std::string> earlier;
    // Takes the names for this second and the three after it, so a repair that starts a little
    // later still meets one that is in use.
    for (int second = 0; second < 4; ++second) {
        std::time_t at = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
        std::tm local{};
        ::localtime_r(&at, &local);
        // The name needs 32 characters and a closing zero, well within the 64.
        char name[64];
        std::strftime(name, sizeof name, "crapuser.dat.bak-%Y%m%d-%H%M%S", &local);
        door.directory().write(name, "an earlier copy");
        earlier.push_back(name);
    }
    ASSERT_EQ(door.run({"repair"}).end, ProcessEnd::exited(0));
    for (const std::string& name : earlier)
        EXPECT_EQ(door.directory().read(name), "an earlier copy");
    std::vector<std::string> backups = filesStarting(door.directory(), "crapuser.dat.bak-");
    // Four earlier copies and the repair's own make five. An overwritten or missing copy would
    // leave the count wrong or fail the reads above.
    ASSERT_EQ(backups.size(), earlier.size() + 1);
    for (const std::string& name : backups) {
        // The one name that isn't among the earlier ones is the repair's, whatever form it took to
        // be free, so its contents are checked and not its name.
        if (std::find(earlier.begin(), earlier.end(), name) == earlier.end()) {
            EXPECT_EQ(door.directory().read(name), damagedLedger()) << name;
        }
    }
}

// What the door would write for these records today.
std::string bulletinFor(const std::vector<LedgerEntry>& entries, bool ansi) {
    std::vector<PlayerRecord> records;
    // The entries go through the ledger's bytes and back, so the standings are worked out from the
    // values the tool itself reads from the file.
    const std::string bytes = ledgerOf(entries);
    // The bytes must be a whole number of records: the span has a fixed size and would read past
    // the end on a torn tail.
    for (std::size_t at = 0; at < bytes.size(); at += PlayerRecord::kSize)
        records.push_back(PlayerRecord::decode(std::span<const unsigned char, PlayerRecord::kSize>(
            reinterpret_cast<const unsigned char*>(bytes.data()) + at, PlayerRecord::kSize)));
    const auto standings = plainStandings(records);
    // This is the door's own formatting code, so a test using it shows that the right players
    // reach the right file, not that the layout is right. Both forms are given today's date.
    return ansi ? ScoreBulletin::ansiText(standings, todaysDate())
                : ScoreBulletin::plainText(standings, todaysDate());
}

TEST(LedgerBulletins, WritesBothFromTheLedgerNow) {
    LedgerDirectory door;
    door.directory().write("door.cfg", configNaming("SCORES.ANS", "SCORES.TXT"));
    const CommandResult result = door.run({"bulletins", "--config", "door.cfg"});
    ASSERT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    EXPECT_EQ(result.out, "wrote SCORES.ANS\nwrote SCORES.TXT\n");
    EXPECT_EQ(door.directory().read("SCORES.ANS"), bulletinFor(fixturePlayers(), true));
    EXPECT_EQ(door.directory().read("SCORES.TXT"), bulletinFor(fixturePlayers(), false));
    // Without a configuration, under the names a LOCAL game uses.
    ASSERT_EQ(door.run({"bulletins"}).end, ProcessEnd::exited(0));
    // door.cfg still lies in the directory, so this also shows that the tool doesn't pick it up
    // without --config.
    EXPECT_EQ(door.directory().read("RATLBONE.BBS"), bulletinFor(fixturePlayers(), true));
    EXPECT_EQ(door.directory().read("RATLBONE.SCR"), bulletinFor(fixturePlayers(), false));
}

TEST(LedgerBulletins, AChangeWithTheConfigurationRewritesThem) {
    LedgerDirectory door;
    door.directory().write("door.cfg", configNaming("SCORES.ANS", "SCORES.TXT"));
    const CommandResult result = door.run({"delete", "bob", "--config", "door.cfg"});
    ASSERT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    // The bulletins are written after the deletion, and the text below proves it: they no longer
    // show BOB.
    EXPECT_EQ(result.out, "deleted record 4, BOB\nwrote SCORES.ANS\nwrote SCORES.TXT\n");
    std::vector<LedgerEntry> left = fixturePlayers();
    // BOB is the last of the fixture's players, so dropping the last entry matches deleting record
    // 4.
    left.pop_back();
    EXPECT_EQ(door.directory().read("SCORES.TXT"), bulletinFor(left, false));
}

// A bulletin line or a page that lands on a file the door keeps (in any
// letter case, through a link, as a second name of it) is refused before the
// lock is taken, with nothing changed.
TEST(LedgerBulletins, AnOutputThatLandsOnAKeptFileIsRefused) {
    // In some cases the file that is hit doesn't exist yet, such as SCORES.ANS for the page
    // scores.ans, so names have to be compared without regard to case as well as files on disk. A
    // page also brings a JSON file beside it: top.html is refused because its top.json is the
    // bulletin.
    const struct {
        std::string bulletin;  // line 6
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {"CRAPUSER.DAT", {"bulletins"},
         "the score bulletin (line 6) CRAPUSER.DAT is the ledger, crapuser.dat"},
        {"./crapuser.lck", {"delete", "bob"},
         "the score bulletin (line 6) ./crapuser.lck is the ledger's lock file, crapuser.lck"},
        {"sub/../crapuser.dat", {"bulletins"},
         "the score bulletin (line 6) sub/../crapuser.dat is the ledger, crapuser.dat"},
        {"link.ans", {"delete", "bob"},
         "the score bulletin (line 6) link.ans is the ledger, crapuser.dat"},
        {"hard.ans", {"bulletins"}, "the score bulletin (line 6) hard.ans is the ledger, crapuser.dat"},
        {"Door.Cfg", {"bulletins"},
         "the score bulletin (line 6) Door.Cfg is the configuration file, door.cfg"},
        {"door.sys", {"bulletins"},
         "the score bulletin (line 6) door.sys is the drop file (line 4), DOOR.SYS"},
        {"DOOR.err", {"bulletins"}, "the score bulletin (line 6) DOOR.err is the failure log, door.ERR"},
        {"rattlebone.LOG", {"bulletins"},
         "the score bulletin (line 6) rattlebone.LOG is the call log, rattlebone.log"},
        {"scores.txt", {"bulletins"},
         "the score file (line 7) SCORES.TXT is the score bulletin (line 6), scores.txt"},
        {"SCORES.ANS", {"web", "Crapuser.Dat"}, "the page Crapuser.Dat is the ledger, crapuser.dat"},
        {"SCORES.ANS", {"web", "link.ans"}, "the page link.ans is the ledger, crapuser.dat"},
        {"SCORES.ANS", {"web", "scores.ans"},
         "the page scores.ans is the score bulletin (line 6), SCORES.ANS"},
        {"top.json", {"web", "top.html"},
         "its JSON file top.json is the score bulletin (line 6), top.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bulletin + " " + c.arguments.back());
        LedgerDirectory door;
        // Without this directory the path sub/../crapuser.dat would lead nowhere.
        std::filesystem::create_directory(door.directory() / "sub");
        // The link's target is relative to the directory the link is in, so it reaches this case's
        // own ledger.
        std::filesystem::create_symlink("crapuser.dat", door.directory() / "link.ans");
        // A hard link has no target to follow and shares no part of its name with the ledger; it
        // can be told just by being the same file.
        std::filesystem::create_hard_link(door.directory() / "crapuser.dat",
                                          door.directory() / "hard.ans");
        door.directory().write("door.cfg", configNaming(c.bulletin, "SCORES.TXT"));
        door.directory().write("DOOR.SYS", "COM0:\r\n");
        door.directory().write("top.json", "");
        std::vector<std::string> arguments = c.arguments;
        // Added to each command because the bulletin's name is known from the configuration alone.
        arguments.insert(arguments.end(), {"--config", "door.cfg"});
        const CommandResult result = door.run(arguments);
        EXPECT_EQ(result.end, ProcessEnd::exited(64));
        EXPECT_TRUE(result.err.starts_with("rattlebone ledger: " + c.said + ", and would replace it: "))
            << result.err;
        // The advice depends on what was at fault: a line of the configuration needs another file
        // name, a page given as an argument needs another page.
        EXPECT_TRUE(result.err.ends_with(" another file name; nothing was changed\n") ||
                    result.err.ends_with(": name another page; nothing was changed\n"))
            << result.err;
        EXPECT_EQ(door.ledger(), ledgerOf(fixturePlayers()));
        EXPECT_EQ(door.directory().read("DOOR.SYS"), "COM0:\r\n");
        EXPECT_EQ(door.directory().read("top.json"), "");
        EXPECT_FALSE(door.directory().exists("SCORES.TXT"));
        // No lock file means the refusal came before the lock, so a mistake in a name doesn't have
        // to wait for a play to end.
        EXPECT_FALSE(door.directory().exists("crapuser.lck"));
    }
}

TEST(LedgerBulletins, AMissingOrShortConfigurationIsSaid) {
    LedgerDirectory door;
    const CommandResult missing = door.run({"bulletins", "--config", "door.cfg"});
    EXPECT_EQ(missing.end, ProcessEnd::exited(66));
    EXPECT_EQ(missing.err, "rattlebone ledger: no configuration file door.cfg\n");
    // Two lines, the second one empty but still counted. The door reads nine, so the message has
    // to name the seven from 3 to 9.
    door.directory().write("door.cfg", "RATTLE BBS\r\n\r\n");
    const CommandResult shortFile = door.run({"bulletins", "--config", "door.cfg"});
    EXPECT_EQ(shortFile.end, ProcessEnd::exited(78));
    EXPECT_EQ(shortFile.err, "rattlebone ledger: cannot read the configuration " +
                                 (door.directory() / "door.cfg").string() +
                                 ": it has 2 lines, and the door reads 9: add line 3 (a line "
                                 "the door does not use), line 4 (the drop file's path), line 5 "
                                 "(the drop file's kind), line 6 (the score bulletin's file), "
                                 "line 7 (the score file), line 8 (the plays a day) and line 9 "
                                 "(the locked speed, or NO)\n");
    // Neither failure falls back on the names used without a configuration.
    EXPECT_FALSE(door.directory().exists("RATLBONE.BBS"));
}

TEST(LedgerNewMonth, KeepsLastMonthUnderDatedNamesAndStartsEmpty) {
    LedgerDirectory door;
    // Any text will do: the bulletins are moved and not read, and these words show below which
    // file went where.
    door.directory().write("RATLBONE.BBS", "last month's bulletin");
    door.directory().write("RATLBONE.SCR", "last month's scores");
    const CommandResult first = door.run({"new-month"});
    ASSERT_EQ(first.end, ProcessEnd::exited(0)) << first.err;
    // The month in the names is that of record 1's date, May 2026, and not the month in which the
    // test runs.
    EXPECT_EQ(first.out,
              "kept last month's ledger as crapuser-2026-05.dat\n"
              "kept last month's bulletin RATLBONE.BBS as RATLBONE-2026-05.BBS\n"
              "kept last month's bulletin RATLBONE.SCR as RATLBONE-2026-05.SCR\n"
              "the month begins with an empty ledger\n");
    EXPECT_EQ(door.directory().read("crapuser-2026-05.dat"), ledgerOf(fixturePlayers()));
    EXPECT_EQ(door.directory().read("RATLBONE-2026-05.BBS"), "last month's bulletin");
    EXPECT_EQ(door.directory().read("RATLBONE-2026-05.SCR"), "last month's scores");
    // Tells an empty ledger from one that is gone; the file has to stay, with zero bytes.
    EXPECT_TRUE(door.directory().exists("crapuser.dat"));
    EXPECT_EQ(door.ledger(), "");
    // The old bulletin is moved away, and no new one is written for the empty ledger.
    EXPECT_FALSE(door.directory().exists("RATLBONE.BBS"));
    // Logged as the door logs the month it starts.
    const std::string kept =
        ": last month's ledger kept as crapuser-2026-05.dat, the score bulletins as "
        "RATLBONE-2026-05.BBS and RATLBONE-2026-05.SCR\r\n";
    EXPECT_TRUE(door.directory().read("door.ERR").starts_with("Rattlebone NEW MONTH on "));
    EXPECT_TRUE(door.directory().read("door.ERR").ends_with(kept)) << door.directory().read("door.ERR");

    // Nothing to keep in an empty ledger.
    const CommandResult empty = door.run({"new-month"});
    EXPECT_EQ(empty.end, ProcessEnd::exited(0));
    EXPECT_EQ(empty.out, "crapuser.dat holds no record: the month has begun already\n");

    // The same month again: the first copy number free for every file, as
    // the door gives it (the score file's first dated name is free, and is
    // passed over), the first month's files kept.
    std::vector<LedgerEntry> fewer = fixturePlayers();
    // One player fewer makes the second ledger differ from the first, so the reads at the end can
    // tell which copy is which.
    fewer.pop_back();
    door.directory().write("crapuser.dat", ledgerOf(fewer));
    // Frees the score file's first dated name. The copy must still become RATLBONE-2026-05.2.SCR,
    // because the ledger's first name is in use and one number serves for all the files.
    std::filesystem::remove(door.directory() / "RATLBONE-2026-05.SCR");
    door.directory().write("RATLBONE.SCR", "the second scores");
    const CommandResult second = door.run({"new-month"});
    ASSERT_EQ(second.end, ProcessEnd::exited(0)) << second.err;
    // There is no line for RATLBONE.BBS: the first run moved it away and it wasn't written again.
    EXPECT_EQ(second.out,
              "kept last month's ledger as crapuser-2026-05.2.dat\n"
              "kept last month's bulletin RATLBONE.SCR as RATLBONE-2026-05.2.SCR\n"
              "the month begins with an empty ledger\n");
    EXPECT_EQ(door.directory().read("RATLBONE-2026-05.2.SCR"), "the second scores");
    // The first month's ledger must come through the second run unchanged.
    EXPECT_EQ(door.directory().read("crapuser-2026-05.dat"), ledgerOf(fixturePlayers()));
    EXPECT_EQ(door.directory().read("crapuser-2026-05.2.dat"), ledgerOf(fewer));
}

// A record 1 whose date is no date says nothing of the month: today's is used.
TEST(LedgerNewMonth, WithoutADateInRecordOneTheMonthIsTodays) {
    const std::string today = todaysDate();
    // The date is MM-DD-YYYY, so 05-14-2026 gives "2026" from position 6 and "05" from position 0,
    // joined as 2026-05.
    const std::string month = today.substr(6, 4) + "-" + today.substr(0, 2);
    // The text is ten characters, as long as a real date.
    LedgerDirectory door(ledgerOf({{ledgerName("ANN"), "garbage!!!", 1, 5}}));
    const CommandResult result = door.run({"new-month"});
    ASSERT_EQ(result.end, ProcessEnd::exited(0)) << result.err;
    EXPECT_EQ(result.out, "kept last month's ledger as crapuser-" + month +
                              ".dat\nthe month begins with an empty ledger\n");
    // The bad date is kept as it was: starting a month moves the ledger and doesn't mend it.
    EXPECT_EQ(door.directory().read("crapuser-" + month + ".dat"),
              ledgerOf({{ledgerName("ANN"), "garbage!!!", 1, 5}}));
}

}  // namespace
}  // namespace rattlebone::testing
