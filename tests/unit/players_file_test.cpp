// The players' file of callers who log in: its lines read and written, a
// damaged line known as one, the names a caller may give, the count of
// wrong answers and the lock-out, and a change under the ledger's lock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/password_hash.h"
#include "ledger/players_file.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

// A hash in the form PasswordHash makes, for lines that need one.
const std::string kHash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo";

// The five fields are separated by tabs, and a dash stands for an empty one, so a line has four
// tabs whatever is missing. The times of wrong answers share one field, joined by commas.
TEST(PlayersFile, LinesReadBackAsWritten) {
    struct Case {
        const char* what;
        PlayersFile::Entry entry;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"registered", {"ROLLO", kHash, "2026-05-14 10:00:00", {}, ""},
         "ROLLO\t" + kHash + "\t2026-05-14 10:00:00\t-\t-"},
        {"reset by the sysop", {"ROLLO", "", "", {}, ""}, "ROLLO\t-\t-\t-\t-"},
        {"two wrong answers",
         {"JANE Q", kHash, "", {"2026-05-14 10:00:01", "2026-05-14 10:00:09"}, ""},
         "JANE Q\t" + kHash + "\t-\t2026-05-14 10:00:01,2026-05-14 10:00:09\t-"},
        {"locked for a while", {"X1", kHash, "", {}, "2026-05-14 10:15:00"},
         "X1\t" + kHash + "\t-\t-\t2026-05-14 10:15:00"},
        {"locked by the sysop", {"X1", "", "", {}, "sysop"}, "X1\t-\t-\t-\tsysop"},
    };
    for (const Case& c : cases) {
        const std::string line = PlayersFile::format(c.entry);
        EXPECT_EQ(line, c.line) << c.what;
        // Formatting and parsing must be exact inverses, or a line would change each time it is
        // read and written back.
        EXPECT_EQ(PlayersFile::parse(line), c.entry) << c.what;
        EXPECT_EQ(PlayersFile::nameOf(line), c.entry.name) << c.what;
    }
}

TEST(PlayersFile, DamagedLinesAreNoEntry) {
    // Each line departs from a good one in a single respect, so a row that parses points to the
    // check that let it through. The trailing comma counts as a second, empty time and spoils the
    // whole line.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"four fields", "ROLLO\t" + kHash + "\t-\t-"},
        {"six fields", "ROLLO\t" + kHash + "\t-\t-\t-\t-"},
        {"no name", "\t" + kHash + "\t-\t-\t-"},
        {"a name in lower case", "rollo\t" + kHash + "\t-\t-\t-"},
        {"a name of 31 characters", std::string(31, 'A') + "\t" + kHash + "\t-\t-\t-"},
        {"another kind of hash", "ROLLO\t$argon2i$v=19$m=4096,t=3,p=1$abc$def\t-\t-\t-"},
        {"a password where the hash goes", "ROLLO\tsecret\t-\t-\t-"},
        {"a date of no calendar", "ROLLO\t" + kHash + "\t2026-02-30 10:00:00\t-\t-"},
        {"a time of no clock", "ROLLO\t" + kHash + "\t2026-05-14 24:00:00\t-\t-"},
        {"a cut time", "ROLLO\t" + kHash + "\t2026-05-14 10:00\t-\t-"},
        {"six failures",
         "ROLLO\t" + kHash + "\t-\t" + std::string("2026-05-14 10:00:00,") +
             "2026-05-14 10:00:01,2026-05-14 10:00:02,2026-05-14 10:00:03,"
             "2026-05-14 10:00:04,2026-05-14 10:00:05\t-"},
        {"an empty failure", "ROLLO\t" + kHash + "\t-\t2026-05-14 10:00:00,\t-"},
        {"a lock of another word", "ROLLO\t" + kHash + "\t-\t-\tforever"},
    };
    for (const auto& [what, line] : cases) EXPECT_FALSE(PlayersFile::parse(line)) << what;
}

TEST(PlayersFile, UsableNames) {
    // Blanks at both ends go, letters become upper case and the name is cut to 30 characters. An
    // empty result means that the name cannot be used: it is blank, has only dashes, or contains a
    // control character. A tab in a name would also split its line into one field too many.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rollo", "ROLLO"},
        {"  Jane Q  ", "JANE Q"},
        {"x", "X"},
        {"007", "007"},
        {std::string(40, 'a'), std::string(30, 'A')},
        {"Ren\x82", "REN\x82"},  // code page 437's e acute
        {"", ""},
        {"    ", ""},
        {"--", ""},
        {"a\tb", ""},
        {"a\x1b[2Jb", ""},
        {"a\x7f", ""},
    };
    for (const auto& [typed, name] : cases) EXPECT_EQ(PlayersFile::usableName(typed), name) << typed;
}

TEST(PlayersFile, TimesCountInSeconds) {
    const auto at = PlayersFile::secondsOf("2026-05-14 10:00:00");
    ASSERT_TRUE(at);
    EXPECT_EQ(PlayersFile::secondsOf("2026-05-15 10:00:00").value() - *at, 86400);
    // One second reaches midnight and February 29 adds 86400 more, which makes 86401; without the
    // leap day the difference would be 1.
    EXPECT_EQ(PlayersFile::secondsOf("2024-03-01 00:00:00").value() -
                  PlayersFile::secondsOf("2024-02-28 23:59:59").value(),
              86401);  // a leap day between
    // The stamps lie on both sides of the start of 1970 and include the leap day of a century
    // year, so the conversion back must handle times before 1970 as well.
    for (const char* stamp : {"2026-05-14 10:00:00", "1970-01-01 00:00:00", "1969-12-31 23:59:59",
                              "2000-02-29 12:34:56"})
        EXPECT_EQ(PlayersFile::stampAt(PlayersFile::secondsOf(stamp).value()), stamp);
}

TEST(PlayersFile, FiveWrongAnswersWithinTheWindowLockTheName) {
    const std::int64_t start = PlayersFile::secondsOf("2026-05-14 10:00:00").value();
    struct Case {
        const char* what;
        std::vector<std::int64_t> after;  // seconds after the start of each wrong answer
        bool locks;
    };
    // The window is 15 minutes, or 900 seconds. In the last row the first answer is exactly 900
    // seconds old when the fifth arrives and no longer counts, which leaves four; in the second
    // row 840 seconds still fall inside.
    const std::vector<Case> cases = {
        {"five in a minute", {0, 10, 20, 30, 40}, true},
        {"five in 14 minutes", {0, 200, 400, 600, 840}, true},
        {"four", {0, 10, 20, 30}, false},
        {"the first older than the window", {0, 400, 500, 600, 900}, false},
    };
    for (const Case& c : cases) {
        PlayersFile::Entry entry{"ROLLO", kHash, "", {}, ""};
        bool locked = false;
        // countFailure records the time in the entry and returns whether the name is now locked,
        // so the entry has to be carried from one answer to the next. The variable ends up with
        // the result for the last answer.
        for (std::int64_t after : c.after) locked = PlayersFile::countFailure(entry, start + after);
        const std::int64_t last = start + c.after.back();
        EXPECT_EQ(locked, c.locks) << c.what;
        // The lock must also be readable from the entry itself, since a later call has only the
        // stored line to go by.
        EXPECT_EQ(PlayersFile::locked(entry, last), c.locks) << c.what;
        if (!c.locks) continue;
        // Locked for 15 minutes from the last wrong answer, then free.
        EXPECT_TRUE(PlayersFile::locked(entry, last + PlayersFile::kLockSeconds - 1)) << c.what;
        EXPECT_FALSE(PlayersFile::locked(entry, last + PlayersFile::kLockSeconds)) << c.what;
    }
    // A lock by the sysop holds until the sysop lifts it.
    PlayersFile::Entry held{"ROLLO", kHash, "", {}, PlayersFile::kSysopLock};
    // This lock is a word in place of a time, so no amount of elapsed time ends it; a year later
    // it still holds.
    EXPECT_TRUE(PlayersFile::locked(held, start + 365 * 86400));
}

TEST(PlayersFile, AChangeKeepsTheOtherLinesAsTheyAre) {
    ScriptedRuntime rt("TEST");
    // The name can be read but the hash cannot, so the line does not parse as an entry.
    const std::string damaged = "BROKEN\tnot a hash\t-\t-\t-";
    const std::string other = "OTHER\t" + kHash + "\t-\t-\t-";
    rt.fileService().replaceFile(PlayersFile::kFileName, damaged + "\n" + other + "\n");
    PlayersFile players(rt.files(), rt.clock(), {});
    const PlayersFile::Look broken = players.find("BROKEN");
    // A damaged line is found but has no entry, which keeps its name apart from one that is not in
    // the file. Were both reported alike, a damaged name could be taken for a new one.
    EXPECT_TRUE(broken.found);
    EXPECT_FALSE(broken.entry);
    EXPECT_FALSE(players.find("NOBODY").found);
    // A new name goes at the end; a refused change writes nothing.
    EXPECT_TRUE(players.update("ROLLO", [](PlayersFile::Look& look) {
        look.entry = PlayersFile::Entry{"ROLLO", kHash, "", {}, ""};
        return true;
    }));
    EXPECT_FALSE(players.update("OTHER", [](PlayersFile::Look&) { return false; }));
    // The damaged line must come through byte for byte; rebuilding the file from parsed entries
    // would lose it.
    EXPECT_EQ(rt.fileBytes(PlayersFile::kFileName),
              damaged + "\n" + other + "\nROLLO\t" + kHash + "\t-\t-\t-\n");
    // The lock file serves only for locking, so the change leaves no bytes in it.
    EXPECT_TRUE(rt.fileBytes("crapuser.lck").empty());
}

TEST(PasswordHash, IsArgon2idAndMatchesOnlyItsPassword) {
    const std::string hash = PasswordHash::make("1234");
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_TRUE(PasswordHash::looksValid(hash));
    EXPECT_EQ(hash.find("1234"), std::string::npos);
    EXPECT_TRUE(PasswordHash::matches(hash, "1234"));
    // The wrong answers are near misses: nothing, one character short, one too many, and a
    // trailing blank, which must not be trimmed away.
    for (const char* wrong : {"", "123", "12345", "1234 "})
        EXPECT_FALSE(PasswordHash::matches(hash, wrong)) << wrong;
    // Two hashes of one password differ by their salt.
    EXPECT_NE(PasswordHash::make("1234"), hash);
    std::string secret = "1234";
    // The string is changed in place, so the caller's own copy of the password is emptied.
    PasswordHash::wipe(secret);
    EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace rattlebone::testing
