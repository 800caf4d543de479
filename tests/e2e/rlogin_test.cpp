// The built door as a door server over rlogin: each connection the test
// accepts on 127.0.0.1 is the door's standard input and output, as socat or
// a systemd socket hands it down. The callers are the system's own rlogin
// client in a pty, and raw sockets bound to 127.0.0.1 or 127.0.0.2 for a
// second board and for handshakes no client would send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e/call_helpers.h"
#include "support/door_process.h"
#include "support/pty_terminal.h"
#include "support/socket_caller.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kQuestion = "Do you want ANSI? (y/n): ";
const std::string kPauseTail = " to continue <--";
const std::string kBetStart = "Enter bet, or <";
// Both boards; the second connects from 127.0.0.2.
const std::string kBoards =
    "# boards that send their callers here\n"
    "NIGHTOWL 127.0.0.1  # this machine\n"
    "DAYHAWK 127.0.0.2\n";

sockaddr_in ipv4(const char* address, int port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &socketAddress.sin_addr);
    return socketAddress;
}

// A listening socket on 127.0.0.1; each connection accepted is a door's.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Listener() {
        sockaddr_in address = ipv4("127.0.0.1", 0);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket";
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
    // The next connection, or -1 when none comes within ten seconds.
    int accept() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// Starts the door on `line` with the boards file; `directory` "" is the
// door's own scratch directory, else the one it runs in (so that two
// doors share a ledger).
void startDoor(DoorProcess& door, int line, const std::string& boards,
               const std::string& directory = "") {
    door.directory().write("door.cfg", doorConfig());
    door.directory().write("boards.txt", boards);
    if (!directory.empty())
        door.setLauncher({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", directory});
    door.passDescriptor(line, STDIN_FILENO);
    door.passDescriptor(line, STDOUT_FILENO);
    door.start({"--rlogin", "--boards", "boards.txt", "door.cfg"});
    ::close(line);
}

// A caller's raw socket, bound to `from`, connected to the listener.
constexpr auto count = &SocketCaller::count;

struct WireCaller : SocketCaller {
    WireCaller(const char* from, int port)
        : SocketCaller(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in source = ipv4(from, 0);
        sockaddr_in server = ipv4("127.0.0.1", port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            ADD_FAILURE() << "no connection from " << from;
    }
    // Reads until the door closes the connection.
    void readToEnd(DoorProcess& door) {
        readUntil(
            door, [](const std::string&) { return false; }, 30s);
    }
};

// From the title's pause: one bet of 10, ENTER at every pause, then Q.
void playOneBet(DoorProcess& door, WireCaller& caller) {
    ASSERT_TRUE(caller.readUntil(door, kPauseTail)) << caller.received;
    caller.send("\r");
    ASSERT_TRUE(caller.readUntil(door, kBetStart)) << caller.received;
    ASSERT_NO_FATAL_FAILURE(caller.betOneSet(door, "10\r", "\r"));
    caller.send("q\r");
}

// The same with the stock client, on the screen of its pty.
void playOneBet(DoorProcess& door, PtyTerminal& screen) {
    ASSERT_TRUE(waitOn(
        door, screen, [](const PtyTerminal& t) { return t.contains(kPressEnter); }, 10s))
        << screen.dump();
    screen.send("\r");
    ASSERT_TRUE(waitOn(
        door, screen, [](const PtyTerminal& t) { return atBetPrompt(t, 25); }, 10s))
        << screen.dump();
    std::size_t pauses = count(screen.received(), kPauseTail);
    screen.send("10\r");
    for (int i = 0; i < 100 && !atBetPrompt(screen, 24); ++i) {
        ASSERT_TRUE(waitOn(
            door, screen,
            [&](const PtyTerminal& t) {
                return count(t.received(), kPauseTail) > pauses || atBetPrompt(t, 24);
            },
            10s))
            << screen.dump();
        if (atBetPrompt(screen, 24)) break;
        pauses = count(screen.received(), kPauseTail);
        screen.send("\r");
    }
    ASSERT_TRUE(atBetPrompt(screen, 24)) << screen.dump();
    screen.send("q\r");
}

bool haveClient() {
    return ::access("/usr/bin/rlogin", X_OK) == 0;
}

TEST(RloginServer, TwoBoardsCallersOfOneNameAreTwoPlayers) {
    if (!haveClient()) GTEST_SKIP() << "no rlogin client in /usr/bin (Debian's rsh-client)";
    Listener listener;
    // The stock client from 127.0.0.1, board NIGHTOWL: its terminal type
    // (xterm-256color) speaks ANSI, so the door does not ask.
    PtyTerminal screen(25, 80, PtyTerminal::Encoding::kCp437);
    DoorProcess client(screen);
    client.setProgram("/usr/bin/rlogin");
    client.start({"-l", "Rollo", "-p", std::to_string(listener.port), "127.0.0.1"});
    PtyTerminal console;
    DoorProcess door(console);
    startDoor(door, listener.accept(), kBoards);
    playOneBet(door, screen);
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    EXPECT_EQ(client.waitExit().kind, ProcessEnd::Kind::kExited);
    EXPECT_FALSE(screen.contains(kQuestion.substr(0, 20))) << screen.dump();

    // The same name from board DAYHAWK's address, with a terminal type the
    // door cannot tell: it asks, and the window-size message sent with
    // the answer is no key.
    WireCaller second("127.0.0.2", listener.port);
    PtyTerminal console2;
    DoorProcess door2(console2);
    startDoor(door2, listener.accept(), kBoards, door.directory().path().string());
    second.send("\0\0ROLLO\0vt100/9600\0"s);
    ASSERT_TRUE(second.readUntil(door2, kQuestion)) << second.received;
    EXPECT_EQ(second.received.front(), '\0');
    second.send("\xff\xffss\x00\x19\x00\x50\x00\x00\x00\x00Y\r"s);
    playOneBet(door2, second);
    EXPECT_EQ(door2.waitExit(), ProcessEnd::exited(0));
    EXPECT_EQ(count(second.received, kQuestion), 1u) << second.received;

    const auto entries = ledgerEntries(door.directory().read("crapuser.dat"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, ledgerName("ROLLO@NIGHTOWL"));
    EXPECT_EQ(entries[1].name, ledgerName("ROLLO@DAYHAWK"));
    for (const LedgerEntry& entry : entries) EXPECT_EQ(entry.plays, 1);
    // The bulletin shows where each plays.
    const std::string bulletin = door.directory().read("RATLBONE.BBS");
    EXPECT_NE(bulletin.find("ROLLO@NIGHTOWL"), std::string::npos) << bulletin;
    EXPECT_NE(bulletin.find("ROLLO@DAYHAWK"), std::string::npos) << bulletin;
}

TEST(RloginServer, AnAddressNoBoardConnectsFromGetsNothing) {
    if (!haveClient()) GTEST_SKIP() << "no rlogin client in /usr/bin (Debian's rsh-client)";
    Listener listener;
    PtyTerminal screen(25, 80, PtyTerminal::Encoding::kCp437);
    DoorProcess client(screen);
    client.setProgram("/usr/bin/rlogin");
    client.start({"-l", "Rollo", "-p", std::to_string(listener.port), "127.0.0.1"});
    PtyTerminal console;
    DoorProcess door(console);
    startDoor(door, listener.accept(), "DAYHAWK 127.0.0.2\n");
    EXPECT_EQ(door.waitExit(), ProcessEnd::exited(0));
    EXPECT_EQ(client.waitExit().kind, ProcessEnd::Kind::kExited);
    EXPECT_FALSE(screen.contains("Rattlebone")) << screen.dump();
    EXPECT_FALSE(door.directory().exists("crapuser.dat"));
    const std::string log = door.directory().read("rattlebone.log");
    EXPECT_EQ(count(log, " end "), 1u) << log;
    EXPECT_NE(log.find("ended=\"refused\" why=\"rlogin from 127.0.0.1, which no board"),
              std::string::npos)
        << log;
}

TEST(RloginServer, TheSocatRecipeHandsTheDoorTheConnectionItself) {
    // Under socat the door must see the board's own address: socat hands a
    // program a pipe of its own unless told otherwise, and a pipe has none.
    if (!haveClient()) GTEST_SKIP() << "no rlogin client in /usr/bin (Debian's rsh-client)";
    if (::access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "no socat in /usr/bin";
    int port = 0;
    {
        Listener probe;  // a free port, closed again for the recipe
        port = probe.port;
    }
    PtyTerminal recipeConsole;
    DoorProcess recipe(recipeConsole);
    const std::filesystem::path examples =
        std::filesystem::path(RATTLEBONE_SOURCE_DIR) / "examples";
    for (const char* name : {"door.cfg", "boards.txt"})
        std::filesystem::copy_file(examples / name, recipe.directory() / name);
    recipe.setProgram("/bin/sh");
    recipe.setEnvironment("RATTLEBONE_RLOGIN_PORT=" + std::to_string(port));
    recipe.setEnvironment(
        "PATH=" + std::filesystem::path(RATTLEBONE_BINARY).parent_path().string() +
        ":/usr/bin:/bin");
    recipe.start({(examples / "recipes" / "rlogin-socat.sh").string()});
    // Listening once the port cannot be bound.
    bool listening = false;
    for (int i = 0; i < 500 && !listening; ++i) {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = ipv4("127.0.0.1", port);
        listening = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                    errno == EADDRINUSE;
        ::close(probe);
        if (!listening) ::usleep(10000);
    }
    ASSERT_TRUE(listening) << "the recipe does not listen";
    PtyTerminal screen(25, 80, PtyTerminal::Encoding::kCp437);
    DoorProcess client(screen);
    client.setProgram("/usr/bin/rlogin");
    client.start({"-l", "Rollo", "-p", std::to_string(port), "127.0.0.1"});
    ASSERT_TRUE(waitOn(
        recipe, screen, [](const PtyTerminal& t) { return t.contains(kPressEnter); }, 10s))
        << screen.dump() << recipe.directory().read("rattlebone.log");
    screen.send("\r");
    ASSERT_TRUE(waitOn(
        recipe, screen, [](const PtyTerminal& t) { return atBetPrompt(t, 25); }, 10s))
        << screen.dump();
    screen.send("q\r");
    EXPECT_EQ(client.waitExit().kind, ProcessEnd::Kind::kExited);
    EXPECT_NE(recipe.directory().read("rattlebone.log").find("caller=\"ROLLO@NIGHTOWL\""),
              std::string::npos)
        << recipe.directory().read("rattlebone.log");
}

TEST(RloginServer, HostileHandshakesAreRefusedWithNothingStored) {
    struct Case {
        const char* what;
        std::string sent;
        bool hangUp;  // the caller closes its side after sending
        ProcessEnd end;
        const char* told;  // a part of the call log's end line
    };
    const Case cases[] = {
        {"no leading NUL", "Rollo\0Rollo\0ansi\0"s, false, ProcessEnd::exited(0),
         "does not begin with a NUL"},
        {"an overlong name", "\0x\0"s + std::string(65, 'A') + "\0ansi\0"s, false,
         ProcessEnd::exited(0), "longer than 64 bytes"},
        {"binary in the name", "\0x\0\x1b[2J\xff\0ansi\0"s, false, ProcessEnd::exited(0),
         "not printable ASCII"},
        {"no name", "\0x\0\0ansi\0"s, false, ProcessEnd::exited(0), "names no caller"},
        {"missing NULs, then a hang-up", "\0Rollo"s, true, ProcessEnd::exited(3), "carrier lost"},
        {"a handshake that never ends", "\0Rollo\0Rol"s, false, ProcessEnd::exited(0),
         "did not end within 10 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listener listener;
        WireCaller caller("127.0.0.1", listener.port);
        PtyTerminal console;
        DoorProcess door(console);
        startDoor(door, listener.accept(), kBoards);
        caller.send(c.sent);
        if (c.hangUp) ::shutdown(caller.fd, SHUT_WR);
        caller.readToEnd(door);
        EXPECT_EQ(door.waitExit(30s), c.end);
        // Not even the handshake's answer.
        EXPECT_EQ(caller.received, "");
        EXPECT_FALSE(door.directory().exists("crapuser.dat"));
        EXPECT_FALSE(door.directory().exists("RATLBONE.BBS"));
        const std::string log = door.directory().read("rattlebone.log");
        EXPECT_NE(log.find(c.told), std::string::npos) << log;
        EXPECT_NE(log.find("caller=- "), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace rattlebone::testing
