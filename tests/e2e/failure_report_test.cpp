// Failures the sysop can cause or mend, under the built door: the call ends
// through the error trap as ever (the screens, door.ERR's line), and once
// the terminal is given back one line on standard error, never on standard
// output, says what the door was doing, to which file or line, and why.
// Files that would never end (a device, a FIFO) fail at once; a signal ends
// a long read; a local logon without a terminal ends like a LOCAL game
// without one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

// Whether `text` matches `pattern`, where '*' stands for any run of bytes,
// '#' for one digit and '+' for one digit or more.
bool matches(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return text.empty();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (pattern[0] == '*')
        return matches(text, pattern.substr(1)) ||
               (!text.empty() && matches(text.substr(1), pattern));
    if (text.empty()) return false;
    if (pattern[0] == '+')
        return digit(text[0]) &&
               (matches(text.substr(1), pattern.substr(1)) || matches(text.substr(1), pattern));
    bool same = pattern[0] == '#' ? digit(text[0]) : text[0] == pattern[0];
    return same && matches(text.substr(1), pattern.substr(1));
}

// A configuration naming `kind` and the drop file `dropFile`.
std::string configFor(const std::string& kind, const std::string& dropFile = "DOOR.SYS") {
    return "TEST BBS\r\nJOHN SYSOP\r\n\r\n" + dropFile + "\r\n" + kind +
           "\r\nRATLBONE.BBS\r\nRATLBONE.SCR\r\n3\r\nNO\r\n";
}

struct Failure {
    const char* name;
    // Lays the fault out and gives the command line's arguments.
    std::function<std::vector<std::string>(RemoteDoor&)> arrange;
    const char* said;     // standard error, DIR standing for the call's directory
    int code;             // in door.ERR's line
    const char* console;  // on the sysop's screen at the end, as before
};

void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.name;
}

std::vector<std::string> withDropFile(RemoteDoor& call, const std::string& path) {
    std::vector<std::string> args = call.arguments();
    args.insert(args.begin(), {"--dropfile", path});
    return args;
}

const Failure kFailures[] = {
    {"MissingDropFile", [](RemoteDoor& call) { return withDropFile(call, "/bbs/node1/DOOR.SYS"); },
     "cannot read the drop file /bbs/node1/DOOR.SYS: No such file or directory: line 4 of "
     "door.cfg (or --dropfile) must name the drop file the board writes for the call",
     53,
     "File not found"},
    {"DropFileIsDevZero", [](RemoteDoor& call) { return withDropFile(call, "/dev/zero"); },
     "cannot read the drop file /dev/zero: it is a character device, not a regular file", 75,
     "Error 75 IN LINE"},
    {"DropFileIsAFifo",
     [](RemoteDoor& call) {
         ::mkfifo((call.directory() / "DOOR.FIFO").c_str(), 0644);
         return withDropFile(call, "DOOR.FIFO");
     },
     "cannot read the drop file DIR/DOOR.FIFO: it is a FIFO, not a regular file", 75,
     "Error 75 IN LINE"},
    {"PcBoardRecordFileIsAFifo",
     [](RemoteDoor& call) {
         ::mkfifo((call.directory() / "PCBOARD.SYS").c_str(), 0644);
         call.directory().write("door.cfg", configFor("PCBOARD", "PCBOARD.SYS"));
         return call.arguments();
     },
     "cannot read the drop file DIR/PCBOARD.SYS: it is a FIFO, not a regular file", 75,
     "Error 75 IN LINE"},
    {"ConfigurationIsAFifo",
     [](RemoteDoor& call) {
         ::mkfifo((call.directory() / "door.fifo").c_str(), 0644);
         return call.arguments("door.fifo");
     },
     "cannot read the configuration DIR/door.fifo: it is a FIFO, not a regular file", 75,
     "Error 75 IN LINE"},
    {"UnknownDropFileKind",
     [](RemoteDoor& call) {
         call.directory().write("door.cfg", configFor("DOOR.SIS"));
         return call.arguments();
     },
     "cannot read the drop file DOOR.SYS: line 5 of the configuration door.cfg names the kind "
     "\"DOOR.SIS\", none of WILDCAT, DOOR.SYS, PCBOARD, RBBS or DOOR32: set line 5 to the kind "
     "of drop file the board writes",
     52, "BAD FILE NAME OR NUMBER"},
    {"DropFileOfAnotherKind",
     [](RemoteDoor& call) {
         call.directory().write("door.cfg", configFor("DOOR32"));
         return call.arguments();
     },
     "cannot read the drop file DIR/DOOR.SYS: line 5 of door.cfg says DOOR32 but DOOR.SYS is a "
     "DOOR.SYS file: set line 5 to DOOR.SYS",
     54, "Error 54 IN LINE"},
    {"MissingCallerDevice",
     [](RemoteDoor&) {
         return std::vector<std::string>{"--console", "--port", "COM1=/dev/ttyNONE", "door.cfg"};
     },
     "cannot open the caller's line /dev/ttyNONE: No such file or directory", 53, "File not found"},
    {"CallerDeviceIsNoTerminal",
     [](RemoteDoor&) {
         return std::vector<std::string>{"--console", "--port", "COM1=/dev/null", "door.cfg"};
     },
     "cannot open the caller's line /dev/null: it is not a terminal", 64,
     "Bad file name specified"},
    // An unconnected UDP socket takes no write at all: a device failure,
    // reported once like a stalled line, the report's own writes dropped.
    {"LineRefusingEveryWrite",
     [](RemoteDoor& call) {
         int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
         call.door.passDescriptor(udp, 7);
         call.directory().write("door.cfg", configFor("DOOR32", "DOOR32.SYS"));
         call.directory().write("DOOR32.SYS",
                                "2\r\n7\r\n115200\r\nBBS\r\n1\r\nJane Caller\r\nJANEC\r\n50\r\n"
                                "45\r\n0\r\n2\r\n");
         return std::vector<std::string>{"--console", "door.cfg"};
     },
     "cannot write to the caller's line (descriptor 7, socket:[*]): Destination address required",
     57, "Now Returning to BBS"},
};

class FailuresSayWhatAndWhere : public ::testing::TestWithParam<Failure> {};

TEST_P(FailuresSayWhatAndWhere, OnStandardErrorOnceTheScreenIsGone) {
    const Failure& failure = GetParam();
    RemoteDoor call;
    const std::vector<std::string> args = failure.arrange(call);
    call.door.captureStandardError();
    call.door.start(args);
    // Typed ahead, for a fault found once the game has begun.
    call.line.send("n\r\rq\r");
    EXPECT_EQ(call.door.waitExit(5s), ProcessEnd::exited(1)) << call.console.dump();

    std::string said = failure.said;
    if (auto at = said.find("DIR"); at != std::string::npos)
        said.replace(at, 3, call.directory().path().string());
    EXPECT_TRUE(matches(call.door.standardError(), "rattlebone: " + said + "\n"))
        << call.door.standardError();
    // Standard output is the sysop's screen (or the caller's line): the
    // line is on neither.
    EXPECT_FALSE(call.console.contains("rattlebone:")) << call.console.dump();
    EXPECT_FALSE(call.line.contains("rattlebone:")) << call.line.dump();
    EXPECT_TRUE(call.console.contains(failure.console)) << call.console.dump();
    // door.ERR's line is as it always was: it names no file.
    const std::string log = call.directory().read("door.ERR");
    EXPECT_TRUE(matches(log, "Rattlebone ERROR " + std::to_string(failure.code) +
                                 " at line + on ##-##-#### at ##:##:##\r\n"))
        << log;
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, FailuresSayWhatAndWhere, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a terminal on standard input and output, the sysop's own game
// cannot be played: a LOCAL game and a drop file's local call taken as the
// sysop's logon end alike, at once, saying so on standard error.
TEST(LocalLogon, WithoutATerminalEndsLikeALocalGame) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"LOCAL"},
        {"--console", "door.cfg"},
    };
    for (const auto& args : commandLines) {
        SCOPED_TRACE(args.back());
        PtyTerminal console;
        DoorProcess door(console);
        door.directory().write("door.cfg", configFor("DOOR.SYS"));
        door.directory().write("DOOR.SYS", "COM0:\r\n" + doorSysFor().substr(7));
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        door.passDescriptor(null, STDIN_FILENO);
        door.passDescriptor(null, STDOUT_FILENO);
        door.captureStandardError();
        door.start(args);
        EXPECT_EQ(door.waitExit(5s), ProcessEnd::exited(69));
        ::close(null);
        const std::string said = door.standardError();
        EXPECT_TRUE(
            matches(said, "rattlebone: * needs *terminal on standard input and output\n"))
            << said;
        EXPECT_FALSE(door.directory().exists("door.ERR"));
        EXPECT_FALSE(door.directory().exists("crapuser.dat"));
    }
}

// A board that runs the door on its standard input and output may pass the
// door's standard error on to the caller (Synchronet's Standard I/O does):
// there the sysop's line, which names the board's files, goes to the call
// log alone. A caller on a socket of its own leaves standard error to the
// sysop.
TEST(FailureLine, NeverTakesTheCallersWay) {
    for (bool ownLine : {false, true}) {
        SCOPED_TRACE(ownLine ? "a socket handed down" : "standard input and output");
        PtyTerminal board;
        DoorProcess door(board);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        door.directory().write("door.cfg", configFor("DOOR32", "DOOR32.SYS"));
        door.directory().write("DOOR32.SYS",
                               std::string(ownLine ? "2\r\n7" : "0\r\n-1") +
                                   "\r\n115200\r\nBBS\r\n1\r\nJane Caller\r\nJANEC\r\n50\r\n"
                                   "45\r\n0\r\n2\r\n");
        // A ledger the door cannot read: a directory in its place.
        std::filesystem::create_directory(door.directory() / "crapuser.dat");
        if (ownLine) door.passDescriptor(pair[0], 7);
        door.captureStandardError();
        door.start({"door.cfg"});
        ::close(pair[0]);
        // The ledger fails at the month's check, before the first question.
        EXPECT_EQ(door.waitExit(5s), ProcessEnd::exited(1));
        ::close(pair[1]);
        const std::string said = door.standardError();
        const std::string log = door.directory().read("rattlebone.log");
        EXPECT_TRUE(matches(log, "*why=\"cannot * the ledger *crapuser.dat*\"\n")) << log;
        if (ownLine)
            EXPECT_TRUE(matches(said, "rattlebone: cannot * the ledger *crapuser.dat*\n")) << said;
        else
            EXPECT_EQ(said, "");
        EXPECT_EQ(board.received().find("crapuser.dat"), std::string::npos);
    }
}

// --console names the door's terminal as the sysop's: a drop file that puts
// the caller there too ends the call before either side sees anything.
TEST(ConsoleOption, IsNeverTheCallersTerminal) {
    PtyTerminal terminal;
    DoorProcess door(terminal);
    door.directory().write("door.cfg", configFor("DOOR32", "DOOR32.SYS"));
    door.directory().write("DOOR32.SYS",
                           "2\r\n-1\r\n115200\r\nBBS\r\n1\r\nJane Caller\r\nJANEC\r\n50\r\n"
                           "45\r\n0\r\n2\r\n");
    door.captureStandardError();
    door.start({"--console", "door.cfg"});
    EXPECT_EQ(door.waitExit(5s), ProcessEnd::exited(64));
    // That terminal is the caller's too, so the call log says why.
    EXPECT_EQ(door.standardError(), "");
    const std::string log = door.directory().read("rattlebone.log");
    EXPECT_TRUE(matches(log, "*status=64 ended=\"usage\" why=\"--console: *standard input and output*"))
        << log;
    EXPECT_EQ(terminal.received().find("Do you want ANSI?"), std::string::npos);
    EXPECT_EQ(terminal.received().find("[ALT-D]"), std::string::npos);
}

// A termination signal ends a read that would take long (here the check-in's
// scan of a 64 GiB sparse ledger, a minute's reading), not only a wait.
TEST(LongRead, EndsAtATerminationSignal) {
    RemoteDoor call(doorSysFor(), ledgerOf({{"OTHER PLAYER", todayText(), 2, 1234.5}}));
    const std::string ledger = (call.directory() / "crapuser.dat").string();
    constexpr off_t kSize = off_t{64} << 30;
    if (::truncate(ledger.c_str(), kSize) != 0)
        GTEST_SKIP() << "this file system cannot hold a 64 GiB sparse file";
    call.start();
    call.line.send("n\r\r");
    // The scan is under way once the door has read far past the files it
    // reads before it.
    auto readSoFar = [&] {
        std::ifstream io("/proc/" + std::to_string(call.door.pid()) + "/io");
        std::string field;
        long long bytes = 0;
        io >> field >> bytes;  // rchar
        return bytes;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (readSoFar() < (64 << 20) && std::chrono::steady_clock::now() < deadline) {
        call.door.pump();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(readSoFar(), 64 << 20) << call.line.dump();
    call.door.signal(SIGTERM);
    EXPECT_EQ(call.door.waitExit(2s), ProcessEnd::exited(143));
    struct stat info {};
    ASSERT_EQ(::stat(ledger.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, kSize);
    EXPECT_FALSE(call.directory().exists("door.ERR"));
}

// And a wait for the ledger's lock that another node holds for ever.
TEST(LongRead, LockWaitEndsAtATerminationSignal) {
    RemoteDoor call;
    call.directory().write("crapuser.lck", "");
    int held = ::open((call.directory() / "crapuser.lck").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    call.start();
    // The month's check waits for the lock before the first question.
    EXPECT_FALSE(call.lineShows("Do you want ANSI?", 500ms)) << call.line.dump();
    call.door.signal(SIGTERM);
    EXPECT_EQ(call.door.waitExit(2s), ProcessEnd::exited(143));
    ::close(held);
    EXPECT_EQ(call.ledger(), call.ledgerBefore);
}

}  // namespace
}  // namespace rattlebone::testing
