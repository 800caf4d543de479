// Callers with no board in front logging in (`--telnet --login`, as the
// examples' socat recipe runs the door), each through the system's own
// telnet client in a pty: registering and logging in again, three wrong
// passwords, the lock-out, and two callers at once as two players.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "e2e/socat_recipe.h"
#include "ledger/password_hash.h"
#include "ledger/players_file.h"
#include "support/door_process.h"
#include "support/pty_terminal.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kQuestion = "Do you want ANSI? (y/n):";

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The wall clock now, as the players' file writes a time.
std::string stampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The format gives 19 characters, so the buffer has room for them and the closing NUL.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// One caller: the telnet client in a terminal of its own.
struct Caller {
    // `client` is built on `screen` and holds on to it, so `screen` has to be declared first: it
    // is then constructed before the client and destroyed after it.
    PtyTerminal screen{25, 80, PtyTerminal::Encoding::kCp437};
    DoorProcess client{screen};

    // Returns without waiting for the connection to be made; the first answer() does that by
    // waiting for its prompt.
    explicit Caller(int port) {
        client.setProgram("/usr/bin/telnet");
        client.start({"127.0.0.1", std::to_string(port)});
    }
    // Waits for the `n`th `prompt` since the call began, then types `answer`.
    bool answer(const std::string& prompt, const std::string& answer, std::size_t n = 1) {
        // Prompts are counted in all the bytes received, not on the current screen, because an
        // earlier prompt stays in the stream. With `n` left at 1, a second "Password:" would seem
        // to have arrived already, and the answer would be typed too early.
        const bool asked = client.waitForConsole(
            [&](const PtyTerminal& t) { return count(t.received(), prompt) >= n; }, 10s);
        // Nothing is typed when the prompt did not come within ten seconds; the false result lets
        // logIn() stop at that step.
        if (asked) screen.send(answer);
        return asked;
    }
    // Stops at the first step that fails and otherwise leaves the call at the ANSI question, where
    // playOneSetAndQuit() takes over. With `registering` false an unexpected "Once more:" is not
    // answered, so the wait for the question runs out and the login counts as failed.
    bool logIn(const std::string& name, const std::string& password, bool registering) {
        return answer("Player name:", name + "\r") && answer("Password:", password + "\r") &&
               (!registering || answer("Once more:", password + "\r")) &&
               client.waitForConsole(kQuestion, 10s);
    }
    // From the ANSI question: one bet of 10, then Q.
    void playOneSetAndQuit() {
        // Needs a logIn() that returned true. An ASSERT that fails in here ends this method only,
        // and the test goes on to its own checks.
        screen.send("y\r");
        ASSERT_TRUE(client.waitForConsole(kPressEnter)) << screen.dump();
        screen.send("\r");
        ASSERT_TRUE(client.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
            << screen.dump();
        SetSeen seen;
        playAnsiSet(client, screen, 25, 10, seen);
        screen.send("q\r");
        // Only the kind of ending is checked: the process is the telnet client, so its exit code
        // is not the door's.
        EXPECT_EQ(client.waitExit().kind, ProcessEnd::Kind::kExited);
    }
};

// Gives each test its own port and its own running recipe, so the players' file, the ledger and
// the log start afresh and can be counted exactly. Callers connect to `port_`, and the tests then
// read what the door left in the recipe's directory.
class TelnetLogin : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp() keeps the test body from running, so the bodies can
        // use `recipe_` without testing it for null.
        if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet client in /usr/bin";
        if (::access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "no socat in /usr/bin";
        port_ = freeLoopbackPort();
        ASSERT_GT(port_, 0);
        recipe_ = std::make_unique<SocatRecipe>(port_);
        ASSERT_TRUE(recipe_->ready()) << recipe_->directory().read("socat.log");
    }
    const ScratchDirectory& directory() const { return recipe_->directory(); }
    std::string read(const std::string& name) const { return directory().read(name); }
    std::string log() const { return read("rattlebone.log"); }
    // Writes a players' file with ROLLO as its one entry, password 1234. `failures` is the fourth
    // tab-separated field: "-" for none, or times as stampNow() gives them, joined by commas. Call
    // it before the caller gives a name, since it replaces the whole file.
    void registered(const std::string& failures) const {
        directory().write(PlayersFile::kFileName, "ROLLO\t" + PasswordHash::make("1234") +
                                                      "\t-\t" + failures + "\t-\n");
    }
    // No file the door wrote holds `secret`.
    void expectNowhere(const std::string& secret) const {
        // Goes through the whole directory, logs included, but not into subdirectories.
        for (const auto& entry : fs::directory_iterator(directory().path()))
            EXPECT_EQ(read(entry.path().filename().string()).find(secret), std::string::npos)
                << entry.path();
    }
    int port_ = 0;
    std::unique_ptr<SocatRecipe> recipe_;
};

TEST_F(TelnetLogin, ANewNameRegistersAndLogsInAgain) {
    const std::string password = "Kw7-pass";
    {
        // The first caller registers and leaves at the ANSI question without a bet, so the one
        // ledger entry expected at the end comes from the second call.
        Caller first(port_);
        ASSERT_TRUE(first.logIn("rollo", password, true)) << first.screen.dump();
        EXPECT_EQ(first.screen.received().find(password), std::string::npos);
    }
    Caller again(port_);
    // The name is typed in another case than at registration and still has to find the same
    // player.
    ASSERT_TRUE(again.logIn("Rollo", password, false)) << again.screen.dump();
    EXPECT_EQ(count(again.screen.received(), "Once more:"), 0u);
    EXPECT_EQ(again.screen.received().find(password), std::string::npos);
    again.playOneSetAndQuit();

    const std::string players = read(PlayersFile::kFileName);
    // One line break means one player: "Rollo" did not add a second entry beside "rollo".
    ASSERT_EQ(count(players, "\n"), 1u) << players;
    EXPECT_TRUE(players.starts_with("ROLLO\t$argon2id$")) << players;
    EXPECT_EQ(count(log(), "login-registered caller=\"ROLLO\""), 1u) << log();
    // This text is no part of "login-registered caller=", so the two counts stay apart: one call
    // registered, the other logged in.
    EXPECT_EQ(count(log(), "login caller=\"ROLLO\""), 1u) << log();
    expectNowhere(password);
    const auto entries = ledgerEntries(read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, ledgerName("ROLLO"));
}

TEST_F(TelnetLogin, ThreeWrongPasswordsEndTheCall) {
    registered("-");
    Caller caller(port_);
    ASSERT_TRUE(caller.answer("Player name:", "rollo\r"));
    // `n` also picks the prompt to wait for, so "wrong2" is typed only once the second "Password:"
    // has come.
    for (std::size_t n = 1; n <= 3; ++n)
        ASSERT_TRUE(caller.answer("Password:", "wrong" + std::to_string(n) + "\r", n))
            << caller.screen.dump();
    EXPECT_EQ(caller.client.waitExit(15s).kind, ProcessEnd::Kind::kExited);
    EXPECT_TRUE(caller.screen.contains("3 wrong answers")) << caller.screen.dump();
    EXPECT_FALSE(caller.screen.contains(kQuestion));
    EXPECT_EQ(count(log(), "login-failed caller=\"ROLLO\""), 3u) << log();
    EXPECT_EQ(count(log(), "ended=\"login failed\""), 1u) << log();
    expectNowhere("wrong1");
    // A call that fails to log in must not leave a play in the ledger.
    EXPECT_TRUE(read("crapuser.dat").empty());
}

TEST_F(TelnetLogin, AFifthWrongAnswerLocksTheName) {
    const std::string now = stampNow();
    // Four failures are on record already, so the single wrong password below is the fifth and
    // ends the call at once, without the three tries of the test above.
    registered(now + "," + now + "," + now + "," + now);
    {
        Caller caller(port_);
        ASSERT_TRUE(caller.answer("Player name:", "rollo\r"));
        ASSERT_TRUE(caller.answer("Password:", "wrong\r"));
        EXPECT_EQ(caller.client.waitExit(15s).kind, ProcessEnd::Kind::kExited);
        EXPECT_TRUE(caller.screen.contains("locked")) << caller.screen.dump();
    }
    EXPECT_EQ(count(log(), "login-locked caller=\"ROLLO\" minutes=15"), 1u) << log();
    const std::string players = read(PlayersFile::kFileName);
    // parse() is given one line without its line break, here the only player's.
    const std::optional<PlayersFile::Entry> entry =
        PlayersFile::parse(players.substr(0, players.find('\n')));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->lockedUntil.empty());

    // The right password does not open a locked name.
    Caller later(port_);
    ASSERT_TRUE(later.answer("Player name:", "rollo\r"));
    EXPECT_EQ(later.client.waitExit(15s).kind, ProcessEnd::Kind::kExited);
    EXPECT_TRUE(later.screen.contains("That name is locked")) << later.screen.dump();
    // The refusal follows the name directly: no password is asked for, so none can be tried while
    // the lock holds.
    EXPECT_EQ(count(later.screen.received(), "Password:"), 0u);
    EXPECT_EQ(count(log(), "login-refused caller=\"ROLLO\" why=locked"), 1u) << log();
}

TEST_F(TelnetLogin, TwoCallersAtOnceAreTwoPlayers) {
    Caller alice(port_);
    Caller bob(port_);
    ASSERT_TRUE(alice.logIn("alice", "alice-pin", true)) << alice.screen.dump();
    ASSERT_TRUE(bob.logIn("bob", "bob-pin", true)) << bob.screen.dump();
    // Alice's call is still open after Bob has logged in, which shows that the two calls overlap
    // and that neither had to wait for the other to end.
    EXPECT_TRUE(alice.client.running());
    alice.playOneSetAndQuit();
    bob.playOneSetAndQuit();
    const auto entries = ledgerEntries(read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, ledgerName("ALICE"));
    EXPECT_EQ(entries[1].name, ledgerName("BOB"));
    // One play each: neither caller's store overwrote the other's entry or was added to it.
    for (const auto& entry : entries) EXPECT_EQ(entry.plays, 1);
    const std::string players = read(PlayersFile::kFileName);
    EXPECT_EQ(count(players, "$argon2id$"), 2u) << players;
    expectNowhere("alice-pin");
    expectNowhere("bob-pin");
}

}  // namespace
}  // namespace rattlebone::testing
