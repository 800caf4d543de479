#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "support/door_process.h"

namespace rattlebone::testing {

// The test's end of a socket to the door, as a caller's client with no
// terminal of its own: what it sends goes out as it is, and what the door
// sends is kept, read while the door's own terminals are drained.
class SocketCaller {
  public:
    explicit SocketCaller(int descriptor = -1) : fd(descriptor) {}
    ~SocketCaller();
    SocketCaller(const SocketCaller&) = delete;
    SocketCaller& operator=(const SocketCaller&) = delete;

    void send(const std::string& bytes);
    // Reads until `done` holds for what has arrived; false when the line
    // closes or the time runs out first.
    bool readUntil(DoorProcess& door, const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Until `text` has arrived `times` times.
    bool readUntil(DoorProcess& door, const std::string& text, std::size_t times = 1);

    // At the first bet prompt: sends `bet`, then `enter` at every pause,
    // until the next set's bet prompt has come (a test failure when not).
    void betOneSet(DoorProcess& door, const std::string& bet, const std::string& enter);

    // How often `part` stands in `text`.
    static std::size_t count(const std::string& text, const std::string& part);

    int fd;
    std::string received;
};

}  // namespace rattlebone::testing
