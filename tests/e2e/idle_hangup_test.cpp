// A caller who hangs up while the door sleeps at the bet prompt, on every
// kind of line the door can have: the hang-up itself wakes the door's wait
// (nothing else is due for minutes), and the carrier test that follows
// ends the call with status 3 and the ledger as it was.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kQuestion[] = "Do you want ANSI? (y/n): ";
constexpr char kPressEnter[] = "to continue <--";
constexpr char kBetPrompt[] = "> to Quit: ";
constexpr int kSocketHandle = 7;

// The caller's end of the line as plain descriptors: `toDoor` is written,
// `fromDoor` read (the same descriptor for a pty or a socket).
struct CallerEnd {
    int toDoor = -1;
    int fromDoor = -1;
    std::vector<int> doorSide;  // the door's ends, closed here once it has them
    std::string received;

    // Reads what the door sends, draining the sysop's terminal meanwhile,
    // until `text` has come (true) or the line ends or 5 s pass (false).
    bool readUntil(const std::string& text, DoorProcess& door) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (received.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pollfd ready[2] = {{fromDoor, POLLIN, 0},
                               {door.console().masterDescriptor(), POLLIN, 0}};
            ::poll(ready, 2, 20);
            door.pump();
            if (!(ready[0].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t got = ::read(fromDoor, buffer, sizeof buffer);
            if (got <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(toDoor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// One kind of line: how the door is given it, and how the caller goes.
struct LineKind {
    const char* name;
    // Sets up the line for `door`, writes the drop file and the
    // configuration, fills `caller` and returns the door's arguments.
    std::function<std::vector<std::string>(DoorProcess& door, CallerEnd& caller)> connect;
    std::function<void(CallerEnd& caller)> hangUp;
};

// A pty whose slave is raw as a BBS leaves it; the door's side is returned
// and the caller keeps the master.
int rawPty(CallerEnd& caller, std::string* slavePath = nullptr) {
    int master = -1, slave = -1;
    char name[128];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return -1;
    // Neither end leaks into the door: its only copy is the one passed.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    caller.doorSide.push_back(slave);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    caller.toDoor = caller.fromDoor = master;
    if (slavePath != nullptr) *slavePath = name;
    return slave;
}

void writeDoorSys(const DoorProcess& door) {
    door.directory().write("door.cfg", RemoteDoor::kConfig);
    door.directory().write("DOOR.SYS", doorSysFor());
}

void writeDoor32(const DoorProcess& door) {
    door.directory().write("door.cfg",
                           "TEST BBS\r\nSYSOP\r\n\r\nDOOR32.SYS\r\nDOOR32\r\nRATLBONE.BBS\r\n"
                           "RATLBONE.SCR\r\n3\r\nNO\r\n");
    door.directory().write("DOOR32.SYS", "2\r\n" + std::to_string(kSocketHandle) +
                                             "\r\n115200\r\nTEST BBS 1.0\r\n1\r\nJane "
                                             "Caller\r\nJANE CALLER\r\n50\r\n45\r\n0\r\n2\r\n");
}

const LineKind kLines[] = {
    {"PtyByPath",
     [](DoorProcess& door, CallerEnd& caller) {
         std::string path;
         // The door opens the slave by its name.
         EXPECT_GE(rawPty(caller, &path), 0);
         writeDoorSys(door);
         return std::vector<std::string>{"--port", "COM1=" + path, "door.cfg"};
     },
     [](CallerEnd& caller) { closeFd(caller.toDoor); }},
    {"PtyOnStandardStreams",
     [](DoorProcess& door, CallerEnd& caller) {
         // Not the door's controlling terminal: no SIGHUP comes with the
         // hang-up, only the line itself tells.
         int slave = rawPty(caller);
         door.passDescriptor(slave, STDIN_FILENO);
         door.passDescriptor(slave, STDOUT_FILENO);
         writeDoorSys(door);
         return std::vector<std::string>{"--port", "COM1=-", "door.cfg"};
     },
     [](CallerEnd& caller) { closeFd(caller.toDoor); }},
    {"SocketHandedDown",
     [](DoorProcess& door, CallerEnd& caller) {
         int pair[2] = {-1, -1};
         EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
         caller.toDoor = caller.fromDoor = pair[0];
         caller.doorSide.push_back(pair[1]);
         door.passDescriptor(pair[1], kSocketHandle);
         writeDoor32(door);
         return std::vector<std::string>{"door.cfg"};
     },
     [](CallerEnd& caller) { closeFd(caller.toDoor); }},
    {"SocketOnStandardStreams",
     [](DoorProcess& door, CallerEnd& caller) {
         int pair[2] = {-1, -1};
         EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
         caller.toDoor = caller.fromDoor = pair[0];
         caller.doorSide.push_back(pair[1]);
         door.passDescriptor(pair[1], STDIN_FILENO);
         door.passDescriptor(pair[1], STDOUT_FILENO);
         writeDoorSys(door);
         return std::vector<std::string>{"--port", "COM1=-", "door.cfg"};
     },
     [](CallerEnd& caller) { closeFd(caller.toDoor); }},
    {"PipesInputAtEndOfFile",
     [](DoorProcess& door, CallerEnd& caller) {
         int in[2] = {-1, -1}, out[2] = {-1, -1};
         EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
         EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
         caller.toDoor = in[1];
         caller.fromDoor = out[0];
         caller.doorSide = {in[0], out[1]};
         door.passDescriptor(in[0], STDIN_FILENO);
         door.passDescriptor(out[1], STDOUT_FILENO);
         writeDoorSys(door);
         return std::vector<std::string>{"--port", "COM1=-", "door.cfg"};
     },
     [](CallerEnd& caller) { closeFd(caller.toDoor); }},
    {"PipesOutputsReaderGone",
     [](DoorProcess& door, CallerEnd& caller) {
         int in[2] = {-1, -1}, out[2] = {-1, -1};
         EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
         EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
         caller.toDoor = in[1];
         caller.fromDoor = out[0];
         caller.doorSide = {in[0], out[1]};
         door.passDescriptor(in[0], STDIN_FILENO);
         door.passDescriptor(out[1], STDOUT_FILENO);
         writeDoorSys(door);
         return std::vector<std::string>{"--port", "COM1=-", "door.cfg"};
     },
     [](CallerEnd& caller) { closeFd(caller.fromDoor); }},
};

void PrintTo(const LineKind& line, std::ostream* out) {
    *out << line.name;
}

class IdleHangUp : public ::testing::TestWithParam<LineKind> {};

TEST_P(IdleHangUp, WakesTheDoorAtTheBetPromptAndEndsTheCallWithStatus3) {
    PtyTerminal console;
    DoorProcess door(console);
    CallerEnd caller;
    const std::vector<std::string> arguments = GetParam().connect(door, caller);
    const std::string ledger = twoPlayerLedger();
    door.directory().write("crapuser.dat", ledger);
    door.start(arguments);
    ASSERT_TRUE(caller.readUntil(kQuestion, door)) << caller.received;
    // The door has its copies of the line now (a pty it opens by name
    // included); the test keeps only the caller's end, so that closing it
    // is the hang-up.
    for (int& fd : caller.doorSide) closeFd(fd);
    caller.send("n\r");
    ASSERT_TRUE(caller.readUntil(kPressEnter, door)) << caller.received;
    caller.send("\r");
    ASSERT_TRUE(caller.readUntil(kBetPrompt, door)) << caller.received;
    // Long enough for the door to be asleep in its wait.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(door.running());

    GetParam().hangUp(caller);
    // The next thing due at the prompt is a minute away: only the hang-up
    // can wake the door this soon.
    EXPECT_EQ(door.waitExit(3s), ProcessEnd::exited(3)) << console.dump();
    EXPECT_EQ(door.directory().read("crapuser.dat"), ledger);
    EXPECT_FALSE(door.directory().exists("door.ERR"));
    closeFd(caller.toDoor);
    closeFd(caller.fromDoor);
}

INSTANTIATE_TEST_SUITE_P(Line, IdleHangUp, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rattlebone::testing
