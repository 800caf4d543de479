// Whole calls of the built door over a socket pair that stands in for a
// telnet connection: the door gets its end as a descriptor named in
// DOOR32.SYS (or as its standard input and output), and the test plays the
// caller at the other end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/call_helpers.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

const std::string kQuestion = "Do you want ANSI? (y/n): ";
constexpr int kDoorDescriptor = 7;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string door32(const std::string& commType, const std::string& handle) {
    return commType + "\r\n" + handle +
           "\r\n115200\r\nTEST BBS 1.0\r\n1\r\nJane Caller\r\nJANEC\r\n50\r\n45\r\n0\r\n2\r\n";
}

// kSplitStreams: standard input and standard output are two sockets, the
// caller typing into one and reading the other. kSysopOnStandardError: the
// socket is standard input and output, and standard error is a terminal of
// its own (the sysop's).
enum class Line { kDescriptor, kStandardStreams, kPty, kSplitStreams, kSysopOnStandardError };

// The door in a directory of its own, with the caller's end of the pair.
class DoorProcess {
  public:
    DoorProcess() = default;
    ~DoorProcess() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (caller_ >= 0) ::close(caller_);
        if (callerOut_ >= 0) ::close(callerOut_);
        if (sysop_ >= 0) ::close(sysop_);
    }

    const fs::path& dir() const { return dir_.path(); }

    // Starts the door with the pair's other end on descriptor 7, or as its
    // standard input and output; or with a pty as its standard input and
    // output, as a BBS that runs native doors on a pty starts it.
    void start(const std::vector<std::string>& args, Line line) {
        int pair[2];
        if (line == Line::kPty) {
            ASSERT_EQ(::openpty(&pair[0], &pair[1], nullptr, nullptr, nullptr), 0);
        } else {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        }
        int out[2] = {-1, -1};  // kSplitStreams: the socket of standard output
        int sysopSide = -1;     // kSysopOnStandardError: the terminal's door side
        if (line == Line::kSplitStreams) {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
        }
        if (line == Line::kSysopOnStandardError) {
            ASSERT_EQ(::openpty(&sysop_, &sysopSide, nullptr, nullptr, nullptr), 0);
        }
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            ::close(pair[0]);
            if (out[1] >= 0) ::dup2(out[1], STDOUT_FILENO);
            if (sysopSide >= 0) ::dup2(sysopSide, STDERR_FILENO);
            if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
            int null = ::open("/dev/null", O_RDWR);
            ::setenv("TERM", "xterm", 1);
            if (line != Line::kDescriptor) {
                ::dup2(pair[1], STDIN_FILENO);
                if (line != Line::kSplitStreams) ::dup2(pair[1], STDOUT_FILENO);
            } else {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(pair[1], kDoorDescriptor);
            }
            std::vector<char*> argv;
            std::string program = RATTLEBONE_BINARY;
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (auto& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pair[1]);
        caller_ = pair[0];
        if (out[1] >= 0) ::close(out[1]);
        callerOut_ = out[0];
        if (sysopSide >= 0) ::close(sysopSide);
    }

    // What has reached the sysop's terminal on standard error so far.
    std::string sysopReceived() {
        std::string bytes;
        char buffer[4096];
        pollfd p{sysop_, POLLIN, 0};
        while (sysop_ >= 0 && ::poll(&p, 1, 0) == 1) {
            ssize_t got = ::read(sysop_, buffer, sizeof buffer);
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    // Reads what the door sends until `text` has arrived (true) or the
    // line closes or ten seconds pass (false).
    bool readUntil(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received_.find(text) == std::string::npos) {
            if (!readMore(deadline)) return false;
        }
        return true;
    }

    // Reads until the door closes its end.
    void readToEnd() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (readMore(deadline)) {
        }
    }

    void send(const std::string& bytes) {
        ASSERT_EQ(::write(caller_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void hangUp() {
        ::close(caller_);
        caller_ = -1;
    }

    // The door's exit status, or -1 when it did not exit by itself.
    int exitStatus() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            pid_t done = ::waitpid(child_, &status, WNOHANG);
            if (done == child_) {
                child_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10000);
        }
        return -1;
    }

    const std::string& received() const { return received_; }

  private:
    bool readMore(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const int from = callerOut_ >= 0 ? callerOut_ : caller_;
        pollfd p{from, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
        char buffer[4096];
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got <= 0) return false;
        received_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    rattlebone::testing::ScratchDirectory dir_;
    pid_t child_ = -1;
    int caller_ = -1;
    int callerOut_ = -1;  // where the caller reads, when not `caller_`
    int sysop_ = -1;      // the sysop's terminal on the door's standard error
    std::string received_;
};

std::string config(const std::string& dropFile) {
    return "TEST BBS\r\nSYSOP\r\n\r\n" + dropFile +
           "\r\nDOOR32\r\nRATLBONE.BBS\r\nRATLBONE.SCR\r\n3\r\nNO\r\n";
}

TEST(Door32OverSocket, CallerPlaysOverTheHandedDownSocket) {
    struct Case {
        const char* what;
        std::string dropFile;
        Line line;
    };
    const std::string fd = std::to_string(kDoorDescriptor);
    const Case cases[] = {
        {"descriptor 7 named in DOOR32.SYS", door32("2", fd), Line::kDescriptor},
        {"comm type 0 with the live descriptor", door32("0", fd), Line::kDescriptor},
        {"no handle: the socket is standard input and output", door32("2", "-1"),
         Line::kStandardStreams},
        {"no handle: a pty is standard input and output", door32("2", "-1"), Line::kPty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorProcess door;
        writeFile(door.dir() / "door.cfg", config("DOOR32.SYS"));
        writeFile(door.dir() / "DOOR32.SYS", c.dropFile);
        door.start({"door.cfg"}, c.line);
        ASSERT_TRUE(door.readUntil(kQuestion)) << door.received();
        // Emulation 0 asked for plain text: no escape sequence at all, so
        // nothing of the sysop's screen reaches the caller, even on a pty
        // that the local screen could have been drawn on.
        EXPECT_EQ(door.received().find('\x1b'), std::string::npos) << door.received();
        EXPECT_TRUE(door.received().ends_with(kQuestion));
        door.send("n\r\rq\r");
        door.readToEnd();
        const std::string closing = "Closing Rattlebone\r\nNow Returning to BBS\r\n";
        ASSERT_GE(door.received().size(), closing.size());
        EXPECT_EQ(door.received().substr(door.received().size() - closing.size()), closing);
        EXPECT_EQ(door.exitStatus(), 0);
        EXPECT_FALSE(fs::exists(door.dir() / "door.ERR"));
    }
}

TEST(Door32OverSocket, HandlesOneAndTwoAreNeverTakenForTheCallersLine) {
    // A board that writes the door's own standard output or standard error
    // as the handle: the caller still plays on standard input and output,
    // and nothing reaches the terminal on standard error.
    struct Case {
        const char* handle;
        Line line;
    };
    for (const Case& c : {Case{"1", Line::kSplitStreams}, Case{"2", Line::kSysopOnStandardError}}) {
        SCOPED_TRACE(std::string("handle ") + c.handle);
        DoorProcess door;
        writeFile(door.dir() / "door.cfg", config("DOOR32.SYS"));
        writeFile(door.dir() / "DOOR32.SYS", door32("2", c.handle));
        door.start({"door.cfg"}, c.line);
        ASSERT_TRUE(door.readUntil(kQuestion)) << door.received();
        door.send("n\r\rq\r");
        EXPECT_TRUE(door.readUntil("Now Returning to BBS\r\n")) << door.received();
        EXPECT_EQ(door.exitStatus(), 0);
        EXPECT_EQ(door.sysopReceived(), "");
        EXPECT_FALSE(fs::exists(door.dir() / "door.ERR"));
    }
}

TEST(Door32OverSocket, DropFileOptionAndUtf8) {
    // The configuration names no usable drop file; the node's comes from
    // the command line.
    DoorProcess door;
    writeFile(door.dir() / "door.cfg", config("MISSING.SYS"));
    fs::create_directory(door.dir() / "node2");
    writeFile(door.dir() / "node2" / "DOOR32.SYS", door32("2", std::to_string(kDoorDescriptor)));
    door.start({"--dropfile", "node2/DOOR32.SYS", "--utf8", "door.cfg"}, Line::kDescriptor);
    ASSERT_TRUE(door.readUntil(kQuestion)) << door.received();
    door.send("y\r\rq\r");
    door.readToEnd();
    EXPECT_EQ(door.exitStatus(), 0);
    // The ANSI closing lines: escape sequences pass as they are.
    EXPECT_NE(door.received().find("\x1b[36;40mClosing "), std::string::npos) << door.received();
    EXPECT_NE(door.received().find("Now Returning to BBS\r\n"), std::string::npos);
}

TEST(Door32OverSocket, CallerWhoHangsUpEndsTheCallWithStatus3) {
    DoorProcess door;
    writeFile(door.dir() / "door.cfg", config("DOOR32.SYS"));
    writeFile(door.dir() / "DOOR32.SYS", door32("2", std::to_string(kDoorDescriptor)));
    door.start({"door.cfg"}, Line::kDescriptor);
    ASSERT_TRUE(door.readUntil(kQuestion));
    door.hangUp();
    EXPECT_EQ(door.exitStatus(), 3);
}

// After the first bet the play counts, however the call ends: a caller who
// hangs up cannot play the same play again with the money as it was.
TEST(Door32OverSocket, HangingUpAfterTheFirstBetStoresThePlay) {
    using rattlebone::testing::LedgerEntry;
    using rattlebone::testing::ledgerEntries;
    using rattlebone::testing::ledgerName;
    using rattlebone::testing::todaysDate;
    for (Line line : {Line::kDescriptor, Line::kStandardStreams}) {
        SCOPED_TRACE(line == Line::kDescriptor ? "the handed-down socket" : "standard streams");
        DoorProcess door;
        writeFile(door.dir() / "door.cfg", config("DOOR32.SYS"));
        writeFile(door.dir() / "DOOR32.SYS",
                  door32("2", line == Line::kDescriptor ? std::to_string(kDoorDescriptor) : "-1"));
        door.start({"door.cfg"}, line);
        ASSERT_TRUE(door.readUntil(kQuestion)) << door.received();
        door.send("n\r\r");
        ASSERT_TRUE(door.readUntil("> to Quit: ")) << door.received();
        door.send("10\r");
        ASSERT_TRUE(door.readUntil("Odds: ")) << door.received();
        door.hangUp();
        EXPECT_EQ(door.exitStatus(), 3);
        std::ifstream in(door.dir() / "crapuser.dat", std::ios::binary);
        const std::vector<LedgerEntry> entries =
            ledgerEntries(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, ledgerName("JANEC"));  // DOOR32.SYS line 7
        EXPECT_EQ(entries[0].plays, 1);
        EXPECT_EQ(entries[0].date, todaysDate());
        // The set decided or not by the time the line went: lost, won at
        // the odds shown, or still open.
        const std::string& seen = door.received();
        const double odds = std::stod(seen.substr(seen.find("Odds: ") + 6));
        EXPECT_TRUE(entries[0].account == 240 || entries[0].account == 250 ||
                    entries[0].account == 250 + 10 * odds)
            << entries[0].account;
    }
}

TEST(Door32OverSocket, MissingDropFileFailsThroughTheErrorTrap) {
    DoorProcess door;
    writeFile(door.dir() / "door.cfg", config("DOOR32.SYS"));
    door.start({"door.cfg"}, Line::kDescriptor);
    EXPECT_EQ(door.exitStatus(), 1);
    std::ifstream log(door.dir() / "door.ERR");
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line.rfind("Rattlebone ERROR 53 at line", 0), 0u) << line;
}

}  // namespace
