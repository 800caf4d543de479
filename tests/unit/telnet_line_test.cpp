// The POSIX caller's line with its telnet layer: a socket pair or a pty
// stands for the connection, and the test is the client at the other end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "line/posix_serial_port.h"
#include "platform/door_failure.h"

namespace rattlebone::testing {
namespace {

using namespace std::string_literals;

const std::string kClientOpening =
    "\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;
const std::string kAnswers = "\xff\xfb\x03\xff\xfe\x18\xff\xfe\x1f";
const std::string kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;

// What has arrived at `fd` within `wait` (nothing waited for after that).
std::string drain(int fd, std::chrono::milliseconds wait = std::chrono::milliseconds(200)) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(wait.count())) == 1) {
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        wait = std::chrono::milliseconds(20);
    }
    return got;
}

void awaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
}

void put(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The door's end of a socket pair as its standard streams; the test holds
// the client's end.
struct SocketLine {
    int pair[2] = {-1, -1};
    PosixSerialPort port{SerialDeviceTable{{"COM1", "-"}}};
    explicit SocketLine(TelnetRole role) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        port.useStandardStreams(pair[0], pair[0]);
        port.setTelnet(role);
        port.open("COM1:38400");
    }
    ~SocketLine() {
        port.close();
        for (int fd : pair)
            if (fd >= 0) ::close(fd);
    }
    int client() const { return pair[1]; }
    // Every key the door reads now, one at a time as the line editor does.
    std::string keys() {
        std::string got;
        while (port.waiting() > 0) got += port.readChar();
        return got;
    }
};

TEST(TelnetLine, AnswersOnTheBbssSocketAndStartsNothing) {
    SocketLine line(TelnetRole::kAnswer);
    EXPECT_EQ(drain(line.client()), "");
    put(line.client(), kClientOpening);
    awaitReadable(line.port.descriptor());
    EXPECT_EQ(line.keys(), "");
    // The answers go out as soon as the door has looked for keys, with no
    // write of the door's own.
    EXPECT_EQ(drain(line.client()), kAnswers);
    put(line.client(), "Y\r\n\xff\xff"s);
    awaitReadable(line.port.descriptor());
    EXPECT_EQ(line.keys(), "Y\r\xff");
    line.port.write("a\xff\r\n");
    EXPECT_EQ(drain(line.client()), "a\xff\xff\r\n");
}

TEST(TelnetLine, TheServerOffersCharacterModeAtTheOpen) {
    SocketLine line(TelnetRole::kServer);
    EXPECT_EQ(drain(line.client()), kOffers);
    // The client agrees and types; nothing more needs saying.
    put(line.client(),
        "\xff\xfd\x01\xff\xfd\x03\xff\xfd\x00\xff\xfb\x00"
        "7"s);
    awaitReadable(line.port.descriptor());
    EXPECT_EQ(line.keys(), "7");
    line.port.write("7");
    EXPECT_EQ(drain(line.client()), "7");
}

TEST(TelnetLine, APtyFromTheBbsCarriesPlainBytesUnlessTold) {
    // A BBS that runs the door on a pty speaks telnet to the caller itself:
    // with no role the line's bytes are the caller's as they come. The
    // server role, asked for on the command line, applies to any line.
    for (TelnetRole role : {TelnetRole::kNone, TelnetRole::kServer}) {
        SCOPED_TRACE(role == TelnetRole::kNone ? "none" : "server");
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        {
            PosixSerialPort port{SerialDeviceTable{{"COM1", "-"}}};
            port.useStandardStreams(slave, slave);
            port.setTelnet(role);
            port.open("COM1:38400");
            std::string first = drain(master);
            EXPECT_EQ(first, role == TelnetRole::kServer ? kOffers : "");
            // DO ECHO: the client's agreement to the server's offer.
            put(master, "\xff\xfd\x01q"s);
            awaitReadable(port.descriptor());
            std::string keys;
            while (port.waiting() > 0) keys += port.readChar();
            EXPECT_EQ(keys, role == TelnetRole::kServer ? "q" : "\xff\xfd\x01q");
            port.write("\xff");
            std::string wire = drain(master);
            EXPECT_EQ(wire, role == TelnetRole::kServer ? "\xff\xff" : "\xff");
        }
        ::close(master);
        ::close(slave);
    }
}

TEST(TelnetLine, HangUpsAndStalledWritesAreSeenThroughTheLayer) {
    {
        SocketLine line(TelnetRole::kServer);
        EXPECT_FALSE(line.port.lineDropped());
        put(line.client(), "\xff\xfd\x01"s);
        ::close(line.pair[1]);
        line.pair[1] = -1;
        EXPECT_TRUE(line.port.lineDropped());
    }
    {
        SocketLine line(TelnetRole::kAnswer);
        int small = 4096;
        ::setsockopt(line.pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        line.port.setWriteStallLimit(std::chrono::milliseconds(20));
        int code = 0;
        try {
            line.port.write(std::string(4 * 1024 * 1024, '\xff'));
        } catch (const DoorFailure& failure) {
            code = failure.code;
        }
        EXPECT_EQ(code, FailureCode::kDeviceIo);
        EXPECT_FALSE(line.port.lineDropped());
    }
}

TEST(TelnetLine, AFloodOfNegotiationIsReadInBoundedSteps) {
    // A client that asks for an option the door refuses, over and over,
    // and reads none of the refusals. Each look at the line reads a bounded
    // amount, and the refusals kept for it stay few.
    SocketLine line(TelnetRole::kAnswer);
    std::string ask;
    for (int i = 0; i < 100000; ++i) ask += "\xff\xfd\x63"s;  // DO option 99
    ask += "k";
    std::thread client([&] {
        std::size_t sent = 0;
        while (sent < ask.size()) {
            ssize_t n = ::write(line.client(), ask.data() + sent, ask.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
    });
    std::string keys;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (keys.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{line.port.descriptor(), POLLIN, 0};
        ::poll(&p, 1, 100);
        keys = line.keys();
    }
    client.join();
    EXPECT_EQ(keys, "k");
    // The client reads at last, and the door sends what it still holds
    // whenever it looks at the line: the answers that fitted in the socket
    // while nobody read, and no more than a few kilobytes besides.
    int buffered = 0;
    socklen_t length = sizeof buffered;
    ::getsockopt(line.pair[0], SOL_SOCKET, SO_SNDBUF, &buffered, &length);
    std::string answers;
    for (std::string more = drain(line.client()); !more.empty(); more = drain(line.client())) {
        answers += more;
        line.keys();
    }
    EXPECT_LT(answers.size(), static_cast<std::size_t>(buffered) * 2 + 8192);
    EXPECT_LT(answers.size(), ask.size() / 4);
    EXPECT_EQ(answers.size() % 3, 0u);
}

}  // namespace
}  // namespace rattlebone::testing
