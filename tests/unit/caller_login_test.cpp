// The login of callers with no board in front, in-process on the scripted
// runtime (its clock virtual): registering, logging in again, wrong
// answers with their growing waits, the lock-out, and a prompt left
// unanswered.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ledger/password_hash.h"
#include "ledger/players_file.h"
#include "support/call_fixture.h"

namespace rattlebone::testing {
namespace {

// The scripted clock's start, as the players' file writes a time.
constexpr const char* kStart = "1992-06-15 10:00:00";

// The rig gathers what the login logs and how it ended; the text sent, the file's bytes and the
// virtual clock are read back from the fixture. The players' file, the keys and any new start of
// the clock must be set before logIn, because the login runs to its end inside it. Where a case
// needs a second call, it builds another rig and copies the file's bytes over, so that the file is
// what one call hands to the next.
struct LoginRig : CallFixture {
    std::vector<std::string> logged;
    std::optional<ExitStatus> ended;

    LoginRig() {
        remote(false);
        // Emptied first, so that the checks on callerName afterwards tell what the login put
        // there.
        ctx.callerName.clear();
        start();
        // The callback holds `this`: a copied rig would still log into the one it was copied from.
        parts.login.log = [this](const std::string& line) { logged.push_back(line); };
    }
    // A player registered with `password`, and `lines` after it.
    void registered(const std::string& name, const std::string& password,
                    const std::string& failures = "-", const std::string& more = "") {
        // A line is five fields parted by tabs: name, password hash, last login, times of the
        // failures, and the lock. A '-' marks a field with nothing in it, so this player has no
        // last login and no lock. `more` follows the line end and must bring its own.
        rt.fileService().replaceFile(PlayersFile::kFileName,
                                     name + "\t" + PasswordHash::make(password) + "\t-\t" +
                                         failures + "\t-\n" + more);
    }
    // Empty afterwards means that logIn returned and the game could go on; a status means that the
    // call ended inside it.
    void logIn() { ended = ends([this] { parts.login.logIn(); }); }
    std::string players() const { return rt.fileBytes(PlayersFile::kFileName); }
    std::size_t asked(const std::string& prompt) {
        const std::string all = sent();
        std::size_t n = 0;
        for (auto at = all.find(prompt); at != std::string::npos; at = all.find(prompt, at + 1))
            ++n;
        return n;
    }
};

TEST(CallerLogin, ANewNameRegistersAndLogsInAgain) {
    LoginRig first;
    // The third name is taken without its blanks and in capitals, so "  rollo " becomes ROLLO. 123
    // is turned down; then 1234 answers the password prompt and is typed again to confirm it,
    // which is why "Password: " counts 2 and not 3.
    first.rt.callerSends("\r--\r  rollo \r123\r1234\r1234\r");
    first.logIn();
    ASSERT_FALSE(first.ended) << first.sent();
    EXPECT_EQ(first.ctx.callerName, "ROLLO");
    // The empty and the unusable name are asked again; the short password too.
    EXPECT_EQ(first.asked("Player name: "), 3u);
    EXPECT_EQ(first.asked("Password: "), 2u);
    EXPECT_EQ(first.logged, std::vector<std::string>{"login-registered caller=\"ROLLO\""});
    // parse takes one line without its line end. This file holds a single player, so dropping the
    // last byte gives that line.
    const std::optional<PlayersFile::Entry> entry =
        PlayersFile::parse(first.players().substr(0, first.players().size() - 1));
    ASSERT_TRUE(entry) << first.players();
    EXPECT_TRUE(entry->hash.starts_with("$argon2id$"));
    EXPECT_EQ(entry->lastLogin, kStart);
    // Nothing of a password is shown to the caller, or kept in the file.
    EXPECT_EQ(first.sent().find("123"), std::string::npos) << first.sent();
    EXPECT_EQ(first.players().find("1234"), std::string::npos);
    EXPECT_EQ(first.rt.screenText().find("123"), std::string::npos);

    LoginRig again;
    again.rt.fileService().replaceFile(PlayersFile::kFileName, first.players());
    again.rt.callerSends("Rollo\r1234\r");
    again.logIn();
    ASSERT_FALSE(again.ended) << again.sent();
    EXPECT_EQ(again.ctx.callerName, "ROLLO");
    EXPECT_EQ(again.logged, std::vector<std::string>{"login caller=\"ROLLO\""});
    // The repeat belongs to registering; a name with a stored hash gives its password once.
    EXPECT_EQ(again.asked("Once more: "), 0u);
}

TEST(CallerLogin, WrongAnswersWaitLongerAndTheThirdEndsTheCall) {
    struct Case {
        const char* what;
        bool known;  // a registered name; else a registration whose passwords differ
        // The keys, and the second on the virtual clock at which they arrive.
        std::vector<std::pair<std::string, double>> typed;
    };
    // Each later answer arrives after the wait before it has run out: the one at 0 s waits until 1
    // s, the one at 3 s until 5 s, so the keys at 3 s and 8 s are read and not dropped.
    const std::vector<Case> cases = {
        {"wrong passwords", true, {{"rollo\rnope\r", 0}, {"nope\r", 3}, {"nope\r", 8}}},
        {"passwords that differ", false,
         {{"newbie\rabcd\rabce\r", 0}, {"abcd\rabce\r", 3}, {"abcd\rabce\r", 8}}},
    };
    for (const Case& c : cases) {
        LoginRig f;
        // ROLLO is in the file in both cases. "newbie" is not, so it takes the path of a
        // registration.
        f.registered("ROLLO", "1234");
        for (const auto& [bytes, at] : c.typed) f.rt.callerSends(bytes, at);
        f.logIn();
        EXPECT_EQ(f.ended, ExitStatus::kOrderly) << c.what;
        EXPECT_EQ(f.ctx.endCause, "login failed") << c.what;
        // The third answer came at 8 s and the call waited 4 s after it: the
        // waits were 1, 2 and 4 s (the keys typed during one are dropped).
        EXPECT_GE(f.rt.scriptedClock().elapsed, 12) << c.what;
        EXPECT_LT(f.rt.scriptedClock().elapsed, 13) << c.what;
        if (!c.known) {
            // No stored name was tried with a wrong password here, so there is no failure to log.
            EXPECT_EQ(f.logged.size(), 0u) << c.what;
            continue;
        }
        EXPECT_EQ(f.logged, (std::vector<std::string>{"login-failed caller=\"ROLLO\" failures=1",
                                                      "login-failed caller=\"ROLLO\" failures=2",
                                                      "login-failed caller=\"ROLLO\" failures=3"}))
            << c.what;
        // The times stay in the file after the call has ended, so that a later call can count on
        // from them.
        EXPECT_EQ(PlayersFile::parse(f.players().substr(0, f.players().size() - 1))->failures.size(),
                  3u);
    }
}

TEST(CallerLogin, AFifthWrongAnswerLocksTheNameForFifteenMinutes) {
    LoginRig f;
    // Four failures at the clock's own start time: the one wrong answer below makes five, though
    // it is the first of this call.
    const std::string failures = std::string(kStart) + "," + kStart + "," + kStart + "," + kStart;
    // The second player shows that rewriting ROLLO's line leaves its neighbour alone.
    f.registered("ROLLO", "1234", failures, "OTHER\t-\t-\t-\t-\n");
    f.rt.callerSends("rollo\rnope\r");
    f.logIn();
    EXPECT_EQ(f.ended, ExitStatus::kOrderly);
    EXPECT_EQ(f.ctx.endCause, "login locked");
    EXPECT_EQ(f.logged, (std::vector<std::string>{"login-failed caller=\"ROLLO\" failures=5",
                                                  "login-locked caller=\"ROLLO\" minutes=15"}));
    const std::string players = f.players();
    // The lock's end is 10:00:00 plus 15 minutes. The '-' before it is the failures field, emptied
    // when the lock is set.
    EXPECT_NE(players.find("\t-\t1992-06-15 10:15:00\nOTHER\t-\t-\t-\t-\n"), std::string::npos)
        << players;

    // Locked, the right password is not even asked for.
    LoginRig later;
    // This rig's clock starts at 10:00:00 again, so the lock has its full 15 minutes to run.
    later.rt.fileService().replaceFile(PlayersFile::kFileName, players);
    later.rt.callerSends("rollo\r1234\r");
    later.logIn();
    EXPECT_EQ(later.ended, ExitStatus::kOrderly);
    EXPECT_EQ(later.ctx.endCause, "login refused");
    EXPECT_EQ(later.logged, std::vector<std::string>{"login-refused caller=\"ROLLO\" why=locked"});
    EXPECT_EQ(later.asked("Password: "), 0u);

    // Once the 15 minutes are over it logs in.
    LoginRig after;
    after.rt.fileService().replaceFile(PlayersFile::kFileName, players);
    // Exactly the second written as the lock's end: at that time the lock no longer holds.
    after.rt.scriptedClock().setStart(6, 15, 1992, 10, 15, 0);
    after.rt.callerSends("rollo\r1234\r");
    after.logIn();
    EXPECT_FALSE(after.ended) << after.sent();
    EXPECT_EQ(after.ctx.callerName, "ROLLO");
}

TEST(CallerLogin, APromptLeftUnansweredEndsTheCallAfterSixtySeconds) {
    // With nothing typed the name prompt is left waiting; with "rollo" it is the password prompt.
    for (const char* typed : {"", "rollo\r"}) {
        LoginRig f;
        f.registered("ROLLO", "1234");
        f.rt.callerSends(typed);
        f.logIn();
        EXPECT_EQ(f.ended, ExitStatus::kInactivity) << typed;
        EXPECT_GE(f.rt.scriptedClock().elapsed, 60) << typed;
        EXPECT_LT(f.rt.scriptedClock().elapsed, 62) << typed;
        EXPECT_NE(f.sent().find("No input in 60 seconds"), std::string::npos) << f.sent();
    }
    // The game's prompts after the login have their 5 minutes again.
    LoginRig f;
    f.registered("ROLLO", "1234");
    f.rt.callerSends("rollo\r1234\r");
    f.logIn();
    ASSERT_FALSE(f.ended);
    EXPECT_EQ(f.editor.inactivitySeconds, LineEditor::kInactivitySeconds);
}

TEST(CallerLogin, ANameTheSysopResetRegistersAnewInItsOwnLine) {
    LoginRig f;
    // A '-' for the hash beside a kept last login is a reset name: the login asks for a new
    // password and its repeat.
    f.rt.fileService().replaceFile(PlayersFile::kFileName,
                                   "ROLLO\t-\t1992-06-14 09:00:00\t-\t-\nOTHER\t-\t-\t-\t-\n");
    f.rt.callerSends("rollo\rnew-pin\rnew-pin\r");
    f.logIn();
    ASSERT_FALSE(f.ended) << f.sent();
    EXPECT_EQ(f.logged, std::vector<std::string>{"login-registered caller=\"ROLLO\""});
    const std::string players = f.players();
    EXPECT_TRUE(players.starts_with("ROLLO\t$argon2id$")) << players;
    // The last login is now the clock's start in place of the day before, and OTHER still comes
    // second, so the line was replaced where it stood.
    EXPECT_TRUE(players.ends_with("\t" + std::string(kStart) + "\t-\t-\nOTHER\t-\t-\t-\t-\n"))
        << players;
}

TEST(CallerLogin, ADamagedOrSysopLockedNameIsRefused) {
    struct Case {
        const char* what;
        std::string line;
        std::string logged;
    };
    // "garbage" cannot be read as a hash. In the second line the lock field holds the word "sysop"
    // where a lock-out would write a time.
    const std::vector<Case> cases = {
        {"damaged", "ROLLO\tgarbage\t-\t-\t-\n", "login-refused caller=\"ROLLO\" why=damaged"},
        {"locked by the sysop", "ROLLO\t-\t-\t-\tsysop\n",
         "login-refused caller=\"ROLLO\" why=locked"},
    };
    for (const Case& c : cases) {
        LoginRig f;
        f.rt.fileService().replaceFile(PlayersFile::kFileName, c.line);
        // Enough answers for a password and its repeat, so a login that took the name for a new
        // one would register it and change the file.
        f.rt.callerSends("rollo\r1234\r1234\r");
        f.logIn();
        EXPECT_EQ(f.ctx.endCause, "login refused") << c.what;
        EXPECT_EQ(f.logged, std::vector<std::string>{c.logged}) << c.what;
        EXPECT_EQ(f.players(), c.line) << c.what;
    }
}

}  // namespace
}  // namespace rattlebone::testing
