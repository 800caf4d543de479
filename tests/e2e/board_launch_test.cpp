// The built door started as real boards start it, from the launches
// captured under each board (tests/fixtures/boards): the same descriptors,
// TERM and drop file, the same arguments. A caller plays a whole game over
// the line the board gave the caller, typing Backspace, DEL, a cursor key
// and a 0xFF byte on the way, while the sysop's hot keys are sent to every
// descriptor: none of them acts and nothing of the sysop's screen reaches
// anyone. The ledger keys the name the board knows the user by, and a
// hang-up ends the door at once.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ledger/player_record.h"
#include "support/board_launch.h"
#include "support/door_process.h"
#include "support/pty_terminal.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

const std::string kQuestion = "Do you want ANSI? (y/n): ";
const std::string kBetPrompt = "> to Quit: ";
const std::string kPressEnter = " to continue <--";
// Alt+D as ESC d and as the meta bit (raw, and as UTF-8 "ä"), F10 and F7.
const std::vector<std::string> kHotKeys = {
    "\x1b"
    "d",
    "\xe4",
    "\xc3\xa4",
    "\x1b[21~",
    "\x1b[18~",
    "\x1bOY"};
// What only the sysop's screen and hot keys ever show.
const std::vector<std::string> kSysopTexts = {"[ALT-D]", "Type EXIT",    "Sysop has dropped",
                                              "Hello ",  "Kicking back", "CRITICAL"};

// A connected pair of stream sockets: [0] the door's, [1] the caller's.
// (Unix-domain: the door treats any socket alike, and a pair takes no
// loopback port that another test may be about to bind.)
std::pair<int, int> socketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("socketpair");
    return {ends[0], ends[1]};
}

// The caller's end of the line the board gave the caller: the pty that is
// the door's terminal, or the far end of a socket or of two pipes.
class CallerLine {
  public:
    CallerLine(PtyTerminal& pty, DoorProcess& door) : pty_(&pty), door_(door) {}
    CallerLine(int in, int out, DoorProcess& door) : in_(in), out_(out), door_(door) {}
    ~CallerLine() {
        if (pty_ == nullptr) hangUp();
    }
    CallerLine(const CallerLine&) = delete;
    CallerLine& operator=(const CallerLine&) = delete;

    void send(const std::string& bytes) {
        if (pty_ != nullptr) {
            pty_->send(bytes);
            return;
        }
        ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    const std::string& received() const { return pty_ != nullptr ? pty_->received() : bytes_; }
    std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        for (auto at = received().find(text); at != std::string::npos;
             at = received().find(text, at + 1))
            ++n;
        return n;
    }
    // Until `text` has arrived `times` times, or the timeout.
    bool waitFor(const std::string& text, std::size_t times = 1,
                 std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (count(text) < times) {
            if (std::chrono::steady_clock::now() > end) return false;
            pump(20ms);
        }
        return true;
    }
    void pump(std::chrono::milliseconds wait) {
        door_.pump();
        if (pty_ != nullptr) {
            pty_->feed(wait);
            return;
        }
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return;
        char buffer[4096];
        const ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got > 0) bytes_.append(buffer, static_cast<std::size_t>(got));
    }
    void hangUp() {
        if (pty_ != nullptr) {
            pty_->hangUp();
            return;
        }
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0 && out_ != in_) ::close(out_);
        in_ = out_ = -1;
    }

  private:
    PtyTerminal* pty_ = nullptr;
    int in_ = -1;
    int out_ = -1;
    DoorProcess& door_;
    std::string bytes_;
};

// The door started with the descriptors, TERM and drop file of a captured
// launch. The pty stands for the board's: the door's controlling terminal
// and, where the board gave one, its standard streams.
class Launched {
  public:
    explicit Launched(const BoardLaunch& launch) : launch_(launch), door_(pty_) {
        const ScratchDirectory& dir = door_.directory();
        dir.write(launch.value("dropfile"), launch.dropFileBytes());
        const std::vector<std::string> args =
            launch.arguments((dir.path() / launch.value("dropfile")).string());
        // The configuration the arguments name, for the drop file's kind.
        dir.write(args.back(), "TEST BBS\r\nSYSOP\r\n\r\n" + launch.value("dropfile") + "\r\n" +
                                   launch.dropFileKind() +
                                   "\r\nRATLBONE.BBS\r\nRATLBONE.SCR\r\n9\r\nNO\r\n");
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        closeLater_.push_back(null);
        int pipeIn[2] = {-1, -1}, pipeOut[2] = {-1, -1};
        for (const auto& [fd, kind] : launch.descriptors()) {
            // Standard error stays the file the test reads, wherever the
            // board pointed it at a file of its own.
            const bool errorFile =
                fd == 2 && (kind == "file" || kind == "null" ||
                            (kind.starts_with("same-as-") && !pipeOrSocket(kind)));
            if (kind == "pty" || errorFile) continue;
            if (kind.starts_with("same-as-")) {
                const int same = std::stoi(kind.substr(8));
                if (!doorEnds_.contains(same)) continue;  // the pty
                door_.passDescriptor(doorEnds_.at(same), fd);
                doorEnds_[fd] = doorEnds_.at(same);
            } else if (kind == "null" || kind == "file") {
                door_.passDescriptor(null, fd);
                doorEnds_[fd] = null;
            } else if (kind == "socket") {
                const auto [doorEnd, callerEnd] = socketPair();
                closeLater_.push_back(doorEnd);
                door_.passDescriptor(doorEnd, fd);
                doorEnds_[fd] = doorEnd;
                callerEnds_[fd] = callerEnd;
            } else if (kind == "pipe" && fd == 0) {
                if (::pipe2(pipeIn, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
                door_.passDescriptor(pipeIn[0], 0);
                closeLater_.push_back(pipeIn[0]);
            } else if (kind == "pipe") {
                if (::pipe2(pipeOut, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
                door_.passDescriptor(pipeOut[1], fd);
                closeLater_.push_back(pipeOut[1]);
            } else {
                throw std::runtime_error(launch.name() + ": no such kind of descriptor: " + kind);
            }
        }
        const std::string& term = launch.value("term");
        door_.setEnvironment("TERM=" + (term == "unset" ? std::string() : term));
        door_.captureStandardError();
        const int keys = launch.keysDescriptor();
        if (callerOnPty())
            caller_ = std::make_unique<CallerLine>(pty_, door_);
        else if (launch.descriptors().at(keys) == "pipe")
            caller_ = std::make_unique<CallerLine>(pipeIn[1], pipeOut[0], door_);
        else
            caller_ =
                std::make_unique<CallerLine>(callerEnds_.at(keys), callerEnds_.at(keys), door_);
        if (!callerOnPty()) {
            // A pty nobody types on echoes nothing: whatever shows there is
            // the door's.
            termios raw = pty_.slaveModes();
            ::cfmakeraw(&raw);
            ::tcsetattr(pty_.slaveDescriptor(), TCSANOW, &raw);
        }
        door_.start(args);
        for (int fd : closeLater_) ::close(fd);
    }
    ~Launched() {
        for (const auto& [fd, end] : callerEnds_)
            if (fd != launch_.keysDescriptor()) ::close(end);
    }

    DoorProcess& door() { return door_; }
    CallerLine& caller() { return *caller_; }
    PtyTerminal& pty() { return pty_; }
    // The keys came on the pty (or on a descriptor sharing its open file).
    bool callerOnPty() const {
        const auto open = launch_.descriptors();
        const std::string& kind = open.at(launch_.keysDescriptor());
        return kind == "pty" || (kind == "same-as-0" && open.at(0) == "pty");
    }
    // Every descriptor's far end but the caller's: what else the board holds.
    std::vector<int> otherEnds() const {
        std::vector<int> ends;
        for (const auto& [fd, end] : callerEnds_)
            if (fd != launch_.keysDescriptor()) ends.push_back(end);
        return ends;
    }

  private:
    // Whether "same-as-N" names a descriptor that is a pipe or a socket.
    bool pipeOrSocket(const std::string& sameAs) const {
        const std::string kind = launch_.descriptors().at(std::stoi(sameAs.substr(8)));
        return kind == "pipe" || kind == "socket";
    }

    const BoardLaunch& launch_;
    PtyTerminal pty_{25, 80, PtyTerminal::Encoding::kCp437};
    DoorProcess door_;
    std::map<int, int> doorEnds_;
    std::map<int, int> callerEnds_;
    std::vector<int> closeLater_;
    std::unique_ptr<CallerLine> caller_;
};

// Sends the sysop's hot keys on every descriptor the board left the door,
// the caller's line among them, and on the board's pty.
void pressHotKeys(Launched& call) {
    for (const std::string& key : kHotKeys) {
        call.caller().send(key);
        if (!call.callerOnPty()) call.pty().send(key);
        for (int end : call.otherEnds())
            [[maybe_unused]] ssize_t n = ::write(end, key.data(), key.size());
        call.caller().pump(30ms);
    }
}

class BoardLaunches : public ::testing::TestWithParam<BoardLaunch> {};

TEST_P(BoardLaunches, ACallerPlaysAWholeGameAndNoHotKeyActs) {
    const BoardLaunch& launch = GetParam();
    Launched call(launch);
    if (launch.value("expect") == "no-port") {
        // The board names COM1 for a telnet caller: without --port the door
        // opens no device and says what to add, in the call log: standard
        // error may be the caller's on such a board.
        EXPECT_EQ(call.door().waitExit(5s), ProcessEnd::exited(1));
        const std::string log = call.door().directory().read("rattlebone.log");
        EXPECT_NE(log.find("add --port COM1=-"), std::string::npos) << log;
        EXPECT_EQ(call.door().standardError(), "");
        EXPECT_EQ(call.caller().received().find(kQuestion), std::string::npos);
        return;
    }
    ASSERT_TRUE(call.caller().waitFor(kQuestion)) << call.caller().received();
    pressHotKeys(call);
    call.caller().send("\r");  // the hot keys' bytes, if any were taken, as one answer
    ASSERT_TRUE(call.caller().waitFor(kQuestion, 2));
    call.caller().send("n\r");
    ASSERT_TRUE(call.caller().waitFor(kPressEnter)) << call.caller().received();
    call.caller().send("\r");  // past the title
    ASSERT_TRUE(call.caller().waitFor(kBetPrompt)) << call.caller().received();
    // 9, Backspace, 8, DEL, a cursor key, 1, 0xFF (as the board hands it
    // on: the key, IAC IAC on a telnet line, or nothing), DEL, 0xFA, DEL, 0:
    // a bet of 10. On a line read as telnet where it is raw, 0xFF 0xFA
    // would open a subnegotiation that holds every key after it.
    const std::string ff = launch.typedFF();
    const bool telnet = launch.value("args").find("--telnet") != std::string::npos;
    const std::size_t ffKeys = telnet && ff == "\xff\xff" ? 1 : ff.size();
    call.caller().send("9\b8\x7f\x1b[A1" + ff + std::string(ffKeys, '\x7f') + "\xfa\x7f" + "0\r");
    // Through the set: ENTER at every roll of a point, as each asks for
    // it, until the next bet.
    std::size_t entered = call.caller().count(kPressEnter);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (call.caller().count(kBetPrompt) < 2 && std::chrono::steady_clock::now() < end) {
        if (call.caller().count(kPressEnter) > entered) {
            ++entered;
            call.caller().send("\r");
        }
        call.caller().pump(20ms);
    }
    ASSERT_GE(call.caller().count(kBetPrompt), 2u) << call.caller().received();
    pressHotKeys(call);
    call.caller().send("\rq\r");
    EXPECT_EQ(call.door().waitExit(10s), ProcessEnd::exited(0)) << call.door().standardError();
    call.caller().pump(50ms);
    const std::string& seen = call.caller().received();
    EXPECT_NE(seen.find("Now Returning to BBS"), std::string::npos) << seen;
    for (const std::string& text : kSysopTexts)
        EXPECT_EQ(seen.find(text), std::string::npos) << text;
    // Nor a byte 0xFF on a line the door does not speak telnet on: a board
    // may pass it into its own telnet stream as a command.
    if (!telnet) {
        EXPECT_EQ(seen.find('\xff'), std::string::npos);
    }
    if (!call.callerOnPty()) {
        // The board's pty is nobody's screen: the door paints nothing there.
        call.pty().feed(50ms);
        EXPECT_EQ(call.pty().received(), "") << call.pty().dump();
    }
    // One player, keyed by the name the board knows the user by; the bet of
    // 10 went into the account (lost: 240; won: 250 + 10 x the odds).
    const std::string ledger = call.door().directory().read("crapuser.dat");
    ASSERT_EQ(ledger.size(), PlayerRecord::kSize);
    PlayerRecord::Bytes bytes{};
    std::copy(ledger.begin(), ledger.end(), bytes.begin());
    const PlayerRecord record = PlayerRecord::decode(bytes);
    std::string name = launch.ledgerName();
    name.resize(PlayerRecord::kNameSize, ' ');
    EXPECT_EQ(record.name, name);
    const double change = record.account - 250;
    EXPECT_TRUE(change == -10 ||
                (change >= 10 && change <= 200 && static_cast<long>(change) % 10 == 0))
        << record.account;
}

// The launches with a line to play on.
std::vector<BoardLaunch> playable(std::vector<BoardLaunch> launches) {
    std::erase_if(launches, [](const BoardLaunch& l) { return l.value("expect") == "no-port"; });
    return launches;
}

class BoardHangUps : public ::testing::TestWithParam<BoardLaunch> {};

TEST_P(BoardHangUps, AHangUpEndsTheDoorAtOnce) {
    const BoardLaunch& launch = GetParam();
    Launched call(launch);
    ASSERT_TRUE(call.caller().waitFor(kQuestion)) << call.caller().received();
    call.caller().send("n\r");
    call.caller().pump(100ms);
    call.caller().hangUp();
    EXPECT_EQ(call.door().waitExit(1s), ProcessEnd::exited(3));
    EXPECT_FALSE(call.door().directory().exists("crapuser.dat"));
}

std::vector<BoardLaunch> captured() {
    return loadBoardLaunches(std::string(RATTLEBONE_SOURCE_DIR) + "/tests/fixtures/boards");
}

std::string testName(const ::testing::TestParamInfo<BoardLaunch>& info) {
    std::string name = info.param.name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Captured, BoardLaunches, ::testing::ValuesIn(captured()), testName);
INSTANTIATE_TEST_SUITE_P(Captured, BoardHangUps, ::testing::ValuesIn(playable(captured())),
                         testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BoardLaunches);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BoardHangUps);

}  // namespace
}  // namespace rattlebone::testing
