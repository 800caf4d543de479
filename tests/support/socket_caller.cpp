/*
 * Plays a caller against a running door over a connected socket. What arrives piles up in
 * `received`, which nothing here empties, so each wait tests the whole text since the start:
 * waiting for a prompt's second showing means asking for two in all.
 */
#include "support/socket_caller.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace rattlebone::testing {

SocketCaller::~SocketCaller() {
    if (fd >= 0) ::close(fd);
}

void SocketCaller::send(const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool SocketCaller::readUntil(DoorProcess& door, const std::function<bool(const std::string&)>& done,
                             std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done(received)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        door.pump();
        pollfd p{fd, POLLIN, 0};
        // The wait is cut to 20 ms so that the door is pumped and the deadline tested again even
        // while the socket is silent.
        if (::poll(&p, 1, 20) != 1) continue;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return done(received);
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool SocketCaller::readUntil(DoorProcess& door, const std::string& text, std::size_t times) {
    return readUntil(door, [&](const std::string& r) { return count(r, text) >= times; });
}

void SocketCaller::betOneSet(DoorProcess& door, const std::string& bet,
                             const std::string& enter) {
    const std::string pauseTail = " to continue <--";
    const std::string betStart = "Enter bet, or <";
    std::size_t pauses = count(received, pauseTail);
    send(bet);
    // The count is expected to be 1 on entry, for the prompt being answered. The limit of 100
    // turns ends the loop if pauses keep coming, and the check below then fails.
    for (int i = 0; i < 100 && count(received, betStart) < 2; ++i) {
        ASSERT_TRUE(readUntil(door, [&](const std::string& r) {
            return count(r, pauseTail) > pauses || count(r, betStart) >= 2;
        })) << received;
        if (count(received, betStart) >= 2) break;
        pauses = count(received, pauseTail);
        send(enter);
    }
    ASSERT_EQ(count(received, betStart), 2u) << received;
}

std::size_t SocketCaller::count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Going on one byte past a hit counts overlapping ones too: "aa" stands twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace rattlebone::testing
