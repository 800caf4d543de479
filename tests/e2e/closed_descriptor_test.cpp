// Each descriptor the built door watches, closed at its far end in turn: the
// sysop's terminal (without the SIGHUP a controlling terminal would bring),
// the caller's pty, the caller on the door's standard input and output, the
// caller's socket. The door must then sleep, not spin on a descriptor that
// reports a hang-up at every look; the call goes on without the sysop's
// screen, or ends as a hang-up, as the descriptor says.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "e2e/call_helpers.h"
#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kQuestion[] = "Do you want ANSI? (y/n):";
constexpr int kSocketDescriptor = 7;
// A configuration naming DOOR32.SYS, and one for a telnet caller (comm type
// 2) on the socket handed down as descriptor 7.
constexpr char kDoor32Config[] =
    "TEST BBS\r\nSYSOP\r\n\r\nDOOR32.SYS\r\nDOOR32\r\nRATLBONE.BBS\r\nRATLBONE.SCR\r\n3\r\nNO\r\n";
constexpr char kDoor32Socket[] =
    "2\r\n7\r\n38400\r\nTEST BBS 1.0\r\n1\r\nJane Caller\r\nJANE CALLER\r\n50\r\n45\r\n0\r\n2\r\n";

// The door's two terminals, and the caller's ends of socket pairs.
struct Rig {
    RemoteDoor call;
    int socket = -1;  // where the caller reads, when the line is a socket
    int typing = -1;  // where the caller types, when not `socket`
    std::string socketReceived;

    Rig() { call.door.withoutControllingTerminal(); }
    ~Rig() {
        for (int fd : {socket, typing})
            if (fd >= 0) ::close(fd);
    }
    // Drains every terminal and the socket, waiting up to `timeout` first.
    void pump(std::chrono::milliseconds timeout) {
        pollfd ready[3];
        nfds_t count = 0;
        for (int fd : {call.console.masterDescriptor(), call.line.masterDescriptor(), socket})
            if (fd >= 0) ready[count++] = pollfd{fd, POLLIN, 0};
        ::poll(ready, count, static_cast<int>(timeout.count()));
        call.door.pump();
        call.line.feed();
        char buffer[4096];
        ssize_t got;
        while (socket >= 0 && (got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            socketReceived.append(buffer, static_cast<std::size_t>(got));
    }
    bool socketShows(const std::string& text) {
        for (const auto end = Clock::now() + 5s; Clock::now() < end;) {
            if (socketReceived.find(text) != std::string::npos) return true;
            pump(10ms);
        }
        return false;
    }
};

bool atBet(Rig& rig) {
    RemoteDoor& call = rig.call;
    call.start();
    if (!call.lineShows(kQuestion)) return false;
    call.line.send("n\r");
    if (!call.lineShows("to continue <--")) return false;
    call.line.send("\r");
    return call.lineShows("> to Quit:") && call.consoleShows("[ALT-D]");
}
bool atShellPrompt(Rig& rig) {
    if (!atBet(rig)) return false;
    rig.call.console.send(
        "\x1b"
        "d");  // Alt+D
    return rig.call.consoleShows("Type EXIT to return to Rattlebone") &&
           rig.call.consoleShows("rbshell$");
}
bool inChat(Rig& rig) {
    if (!atBet(rig)) return false;
    rig.call.console.send("\x1b[18~");  // F7
    return rig.call.lineShows("Hello JANE CALLER");
}
bool localAtQuestion(Rig& rig) {
    rig.call.door.start({"LOCAL"});
    return rig.call.consoleShows(kQuestion);
}
// Without --console the caller's pty is the door's standard input and
// output, as a Linux board runs a door.
bool callerOnStandardStreams(Rig& rig) {
    rig.call.door.start({"--port", "COM1=-", "door.cfg"});
    return rig.call.consoleShows(kQuestion);
}
bool callerOnSocket(Rig& rig) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    rig.socket = ends[0];
    rig.call.directory().write("door.cfg", kDoor32Config);
    rig.call.directory().write("DOOR32.SYS", kDoor32Socket);
    rig.call.door.passDescriptor(ends[1], kSocketDescriptor);
    rig.call.door.start({"door.cfg"});
    ::close(ends[1]);
    return rig.socketShows(kQuestion);
}

// Standard input and output are two sockets, as a board may hand them.
bool callerOnTwoSockets(Rig& rig) {
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0)
        return false;
    rig.typing = in[0];
    rig.socket = out[0];
    rig.call.door.passDescriptor(in[1], STDIN_FILENO);
    rig.call.door.passDescriptor(out[1], STDOUT_FILENO);
    rig.call.door.start({"--port", "COM1=-", "door.cfg"});
    ::close(in[1]);
    ::close(out[1]);
    return rig.socketShows(kQuestion);
}
void closeSocket(Rig& rig) {
    ::close(rig.socket);
    rig.socket = -1;
}

// The caller quits at the bet prompt and sees the game's closing lines: the
// call went on after the sysop's terminal had gone.
void callerQuits(Rig& rig, const char* prompt) {
    RemoteDoor& call = rig.call;
    ASSERT_TRUE(call.lineShows(prompt)) << call.line.dump();
    call.line.send("q\r");
    EXPECT_EQ(call.door.waitExit(5s), ProcessEnd::exited(0));
    EXPECT_TRUE(call.line.contains("Closing Rattlebone")) << call.line.dump();
}

struct Descriptor {
    const char* name;
    std::function<bool(Rig&)> reach;
    std::function<void(Rig&)> close;
    // What follows: the call goes on (checked here) or ends with `end`.
    std::function<void(Rig&)> goesOn;
    ProcessEnd end = ProcessEnd::exited(0);
};

void PrintTo(const Descriptor& descriptor, std::ostream* out) {
    *out << descriptor.name;
}

const Descriptor kDescriptors[] = {
    {"SysopsTerminal", atBet, [](Rig& rig) { rig.call.console.hangUp(); },
     [](Rig& rig) { callerQuits(rig, "> to Quit:"); }},
    // The chat ends with the sysop gone.
    {"SysopsTerminalInChat", inChat, [](Rig& rig) { rig.call.console.hangUp(); },
     [](Rig& rig) { callerQuits(rig, "I'll type at you again..."); }},
    // The shell reads the end of its input and exits; the door comes back
    // to a terminal that has gone.
    {"SysopsTerminalUnderTheShell", atShellPrompt, [](Rig& rig) { rig.call.console.hangUp(); },
     [](Rig& rig) { callerQuits(rig, "You may now continue"); }},
    // A LOCAL game has no one else to play it: it ends as at a hang-up.
    {"LocalGameTerminal", localAtQuestion, [](Rig& rig) { rig.call.console.hangUp(); }, nullptr,
     ProcessEnd::exited(3)},
    {"CallersPty", atBet, [](Rig& rig) { rig.call.line.hangUp(); }, nullptr, ProcessEnd::exited(3)},
    {"CallerOnStandardStreams", callerOnStandardStreams,
     [](Rig& rig) { rig.call.console.hangUp(); }, nullptr, ProcessEnd::exited(3)},
    {"CallersSocket", callerOnSocket, closeSocket, nullptr, ProcessEnd::exited(3)},
    // The caller's side that reads goes; the side that types stays open.
    {"CallersOutputSocket", callerOnTwoSockets, closeSocket, nullptr, ProcessEnd::exited(3)},
};

class ClosedDescriptor : public ::testing::TestWithParam<Descriptor> {};

TEST_P(ClosedDescriptor, DoorSleepsAndTheCallGoesOnOrEnds) {
    const Descriptor& descriptor = GetParam();
    Rig rig;
    rig.call.door.setEnvironment("SHELL=/bin/sh");
    rig.call.door.setEnvironment("PS1=rbshell$ ");
    rig.call.door.setEnvironment("ENV=");
    ASSERT_TRUE(descriptor.reach(rig)) << "console:\n"
                                       << rig.call.console.dump() << "line:\n"
                                       << rig.call.line.dump();
    descriptor.close(rig);

    // The CPU time the door uses over a stretch with nothing to do (an ending
    // call has ended by then, and is not yet reaped): near none.
    const auto before = rig.call.door.cpuTime();
    ASSERT_GE(before.count(), 0);
    const auto start = Clock::now();
    while (Clock::now() - start < 600ms) rig.pump(10ms);
    const auto interval =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const auto used = rig.call.door.cpuTime() - before;
    EXPECT_LT(used * 10, interval) << used.count() << " ms of CPU in " << interval.count() << " ms";

    if (descriptor.goesOn) {
        descriptor.goesOn(rig);
    } else {
        EXPECT_EQ(rig.call.door.waitExit(5s), descriptor.end);
    }
    EXPECT_FALSE(rig.call.directory().exists("door.ERR"));
}

INSTANTIATE_TEST_SUITE_P(FarEndClosed, ClosedDescriptor, ::testing::ValuesIn(kDescriptors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rattlebone::testing
