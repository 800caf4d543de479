#pragma once

// Helpers of the serial line tests: a pty pair, a failure's code, reads
// that wait for the line.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "line/posix_io_ports.h"
#include "platform/door_failure.h"

namespace rattlebone::testing::serial {

constexpr std::uint16_t kStatus = PosixIoPorts::kCom1Status;
constexpr std::uint16_t kControl = PosixIoPorts::kCom1Control;

// The failure code raised by `step`, or 0 when it raised none.
inline int failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const DoorFailure& failure) {
        return failure.code;
    }
    return 0;
}

// Blocks until `fd` has something to read (or has hung up).
inline void awaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
}

inline std::string readSome(int fd) {
    awaitReadable(fd);
    char buffer[256];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

inline void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pty pair: the test holds the master (the caller's end) and the slave
// (to look at the modes); the door opens the slave by its path.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string path;
    PtyPair() {
        char name[128];
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~PtyPair() {
        closeFd(master);
        closeFd(slave);
    }
    termios modes() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }
};

}  // namespace rattlebone::testing::serial
