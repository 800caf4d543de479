// The built door on real telnet connections over TCP on 127.0.0.1: handed
// down by a BBS that has negotiated the connection (DOOR32.SYS comm type
// 2), and run by the examples' socat recipe with --telnet, called by the
// system's own telnet client in a pty.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e/call_helpers.h"
#include "e2e/socat_recipe.h"
#include "support/door_process.h"
#include "support/socket_caller.h"
#include "support/pty_terminal.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;

const std::string kQuestion = "Do you want ANSI? (y/n): ";
// Parts of the pause and the bet prompt that arrive in one piece (their
// colours change between the parts).
const std::string kPauseTail = " to continue <--";
const std::string kBetStart = "Enter bet, or <";
// What a client sends on connecting: DO SGA, WILL TERMINAL-TYPE, WILL NAWS
// and its window size, 80x25.
const std::string kClientOpening =
    "\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;
// The door's answers: WILL SGA, DONT TERMINAL-TYPE, DONT NAWS.
const std::string kAnswers = "\xff\xfb\x03\xff\xfe\x18\xff\xfe\x1f";

// The caller's end of a TCP connection, read raw: the bytes as they come
// off the wire.
using WireCaller = SocketCaller;
constexpr auto count = &SocketCaller::count;

TEST(TelnetCall, ABbssNegotiatedSocketIsAnsweredAndPlaysABet) {
    // The "BBS": it takes the caller's TCP connection, writes DOOR32.SYS
    // naming the accepted socket (comm type 2) and starts the door with the
    // socket inherited as descriptor 7.
    PtyTerminal console;
    DoorProcess door(console);
    int port = 0;
    int listener = boundLoopback(port);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    WireCaller caller;
    caller.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    ASSERT_EQ(::connect(caller.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int line = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(line, 0);
    ::close(listener);
    door.directory().write("door.cfg",
                           "TEST BBS\r\nSYSOP\r\n\r\nDOOR32.SYS\r\nDOOR32\r\nRATLBONE.BBS\r\n"
                           "RATLBONE.SCR\r\n3\r\nNO\r\n");
    door.directory().write("DOOR32.SYS",
                           "2\r\n7\r\n115200\r\nTEST BBS 1.0\r\n1\r\nJane Caller\r\nJANEC\r\n50\r\n"
                           "45\r\n1\r\n2\r\n");
    door.passDescriptor(line, 7);
    door.start({"--telnet-answer", "door.cfg"});
    ::close(line);

    ASSERT_TRUE(caller.readUntil(door, kQuestion)) << caller.received;
    const std::size_t asked = caller.received.find(kQuestion) + kQuestion.size();
    // The door answers and starts nothing: not a byte of telnet before the
    // client's own words.
    EXPECT_EQ(caller.received.find('\xff'), std::string::npos);
    caller.send(kClientOpening);
    ASSERT_TRUE(caller.readUntil(door, kAnswers)) << caller.received;
    caller.send("Y\r\0"s);
    ASSERT_TRUE(caller.readUntil(door, kPauseTail)) << caller.received;
    // Between the question and the title's clear screen: the answers (sent
    // as soon as the door has looked at the line: before or after the
    // input colour, which goes out just after the question), the echo of Y
    // and the line end; nothing of the negotiation. The question is not
    // asked again.
    const std::size_t cleared = caller.received.find("\x1b[2J", asked);
    std::string answered = caller.received.substr(asked, cleared - asked);
    const std::size_t answers = answered.find(kAnswers);
    ASSERT_NE(answers, std::string::npos) << answered;
    answered.erase(answers, kAnswers.size());
    EXPECT_EQ(answered, "\x1b[37;40mY\r\n");
    EXPECT_EQ(count(caller.received, kQuestion), 1u);

    caller.send("\r\0"s);
    ASSERT_TRUE(caller.readUntil(door, kBetStart)) << caller.received;
    // A bet, then ENTER at every pause until the next set's prompt.
    ASSERT_NO_FATAL_FAILURE(caller.betOneSet(door, "10\r\n", "\r\0"s));
    caller.send("q\r\n");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    caller.readUntil(
        door, [](const std::string&) { return false; }, 500ms);
    EXPECT_NE(caller.received.find("Now Returning to BBS\r\n"), std::string::npos);
    // The only 0xFF bytes on the wire are those of the three answers.
    EXPECT_EQ(count(caller.received, "\xff"), 3u);
    EXPECT_FALSE(door.directory().exists("door.ERR")) << door.directory().read("door.ERR");

    // The bet was taken: the play is in the ledger and the account moved.
    const auto entries = ledgerEntries(door.directory().read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, ledgerName("JANEC"));
    EXPECT_EQ(entries[0].plays, 1);
    EXPECT_NE(entries[0].account, 250);
}

TEST(TelnetRecipe, ARealTelnetClientGetsCharacterModeAndOneEcho) {
    if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet client in /usr/bin";
    if (::access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "no socat in /usr/bin";
    int port = 0;
    int probe = boundLoopback(port);
    ASSERT_GE(probe, 0);
    ::close(probe);
    SocatRecipe recipe(port);
    ASSERT_TRUE(recipe.ready()) << recipe.directory().read("socat.log");

    PtyTerminal screen(25, 80, PtyTerminal::Encoding::kCp437);
    DoorProcess client(screen);
    client.setProgram("/usr/bin/telnet");
    client.start({"127.0.0.1", std::to_string(port)});
    // The recipe's door has the caller log in: a new name registers.
    for (const auto& [prompt, answer] : {std::pair{"Player name:", "rollo\r"},
                                         std::pair{"Password:", "1234\r"},
                                         std::pair{"Once more:", "1234\r"}}) {
        ASSERT_TRUE(client.waitForConsole(prompt)) << screen.dump();
        screen.send(answer);
    }
    // The screen's rows are read without their trailing blanks.
    const std::string question = kQuestion.substr(0, kQuestion.size() - 1);
    ASSERT_TRUE(client.waitForConsole(question)) << screen.dump();
    // The door's offers put the client in character mode with the door's
    // echo: its terminal reads key by key and does not echo.
    ASSERT_TRUE(client.waitForConsole([](const PtyTerminal& t) {
        tcflag_t local = t.slaveModes().c_lflag;
        return (local & (ICANON | ECHO)) == 0;
    })) << "the client's terminal stays in line mode";

    // Two keys and no ENTER: the door takes the first (the answer has room
    // for one) and echoes it; no local echo shows the second.
    const int row = screen.findRow(question);
    screen.send("YY");
    ASSERT_TRUE(client.waitForConsole([&](const PtyTerminal& t) {
        return t.rowText(row).ends_with("(y/n): Y");
    })) << screen.dump();
    screen.feed(300ms);
    EXPECT_EQ(screen.rowText(row), kQuestion + "Y");
    screen.send("\r");
    ASSERT_TRUE(client.waitForConsole(kPressEnter)) << screen.dump();
    EXPECT_EQ(count(screen.received(), kQuestion), 1u);
    screen.send("\r");
    ASSERT_TRUE(client.waitForConsole([](const PtyTerminal& t) { return atBetPrompt(t, 25); }))
        << screen.dump();

    // The bet's digits show once, as typed, before ENTER.
    screen.send("10");
    ASSERT_TRUE(client.waitForConsole([](const PtyTerminal& t) {
        return t.rowText(9).ends_with(" 10");
    })) << screen.dump();
    screen.feed(300ms);
    EXPECT_EQ(screen.rowText(9), "  " + std::string(kBetPrompt) + " 10");
    std::size_t pauses = count(screen.received(), kPauseTail);
    screen.send("\r");
    for (int i = 0; i < 100 && !atBetPrompt(screen, 24); ++i) {
        ASSERT_TRUE(client.waitForConsole([&](const PtyTerminal& t) {
            return count(t.received(), kPauseTail) > pauses || atBetPrompt(t, 24);
        })) << screen.dump();
        if (atBetPrompt(screen, 24)) break;
        pauses = count(screen.received(), kPauseTail);
        screen.send("\r");
    }
    ASSERT_TRUE(atBetPrompt(screen, 24)) << screen.dump();
    // One prompt on the screen: ENTER was one line end, not two.
    int prompts = 0;
    for (int r = 1; r <= screen.rows(); ++r)
        prompts += screen.rowText(r).find(kBetPrompt) != std::string::npos;
    EXPECT_EQ(prompts, 1) << screen.dump();

    screen.send("q\r");
    // The door ends, the connection closes and the client with it.
    EXPECT_EQ(client.waitExit().kind, ProcessEnd::Kind::kExited);
    EXPECT_TRUE(screen.contains("Now Returning to BBS")) << screen.dump();
    EXPECT_FALSE(recipe.directory().exists("door.ERR")) << recipe.directory().read("door.ERR");
    const auto entries = ledgerEntries(recipe.directory().read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, ledgerName("ROLLO"));
    EXPECT_EQ(entries[0].plays, 1);
    EXPECT_NE(entries[0].account, 250);
}

}  // namespace
}  // namespace rattlebone::testing
