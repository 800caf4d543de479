// Flood: a caller pastes 1 MB of text at the bet prompt (no ENTER until the
// end); the door must read it all, keep the bet field to its five
// characters and answer the ENTER after it. The figure is the door's CPU
// time per megabyte of caller input, with the wall time from the first byte
// written to the answer. The baseline is a process that reads the same
// megabyte from a pty of its own in blocks and throws it away.
// FLOOD_BYTES=N in the environment pours N bytes instead.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench_support.h"

using namespace rattlebone::bench;

namespace {

const std::size_t kFloodBytes =
    std::getenv("FLOOD_BYTES") ? std::strtoul(std::getenv("FLOOD_BYTES"), nullptr, 10) : 1 << 20;

// Writes `bytes` to `fd` (left non-blocking, as the terminals' reads want), draining the terminals
// while the reader catches up. False when the reader stops taking bytes for 10 s.
bool pour(int fd, const std::string& bytes,
          const std::vector<rattlebone::testing::PtyTerminal*>& drained) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::size_t sent = 0;
    double lastProgress = now();
    while (sent < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            lastProgress = now();
            continue;
        }
        if (now() - lastProgress > 10) return false;
        std::vector<pollfd> fds{{fd, POLLOUT, 0}};
        for (auto* t : drained) fds.push_back({t->masterDescriptor(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 100);
        for (auto* t : drained) t->feed(std::chrono::milliseconds(0));
    }
    return true;
}

struct Figures {
    double cpu = 0;   // seconds (schedstat)
    double wall = 0;  // seconds
};

}  // namespace

int main() {
    printMachine();
    // Digits and letters, as a pasted text would hold, no ENTER.
    std::string flood;
    flood.reserve(kFloodBytes);
    const std::string pattern = "1234567890 the quick brown fox jumps over the lazy dog. ";
    while (flood.size() < kFloodBytes) flood += pattern;
    flood.resize(kFloodBytes);

    Figures door, baseline;
    {
        RemoteCall call;
        if (!call.toBetPrompt()) {
            std::cerr << "the call never reached the bet prompt\n" << call.line.dump();
            return 1;
        }
        call.line.feed(std::chrono::milliseconds(200));
        call.console.feed(std::chrono::milliseconds(200));
        const std::size_t from = call.line.received().size();
        ProcSample before = sample(call.door.pid());
        const double start = now();
        if (!pour(call.line.masterDescriptor(), flood + "\r", {&call.line, &call.console})) {
            std::cerr << "the door stopped reading the flood\n";
            return 1;
        }
        // The five characters kept make a bet of 12345, more than the
        // account: the prompt comes again.
        if (call.waitOnLine("> to Quit: ", from, std::chrono::seconds(120)) == std::string::npos) {
            std::cerr << "the door never answered the ENTER after the flood\n" << call.line.dump();
            return 1;
        }
        door.wall = now() - start;
        ProcSample after = sample(call.door.pid());
        door.cpu = after.runSeconds - before.runSeconds;
        call.quit();
    }
    {
        rattlebone::testing::PtyTerminal pty;
        termios raw = pty.slaveModes();
        ::cfmakeraw(&raw);
        ::tcsetattr(pty.slaveDescriptor(), TCSANOW, &raw);
        pid_t child = ::fork();
        if (child == 0) {
            char buffer[4096];
            std::size_t total = 0;
            while (total < kFloodBytes + 1) {
                ssize_t n = ::read(pty.slaveDescriptor(), buffer, sizeof buffer);
                if (n <= 0) break;
                total += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::usleep(100000);
        ProcSample before = sample(child);
        const double start = now();
        pour(pty.masterDescriptor(), flood + "\r", {});
        ProcSample after = sample(child);
        baseline.wall = now() - start;
        baseline.cpu = after.runSeconds - before.runSeconds;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    const double megabytes = static_cast<double>(kFloodBytes) / (1 << 20);
    Table table({"process", "input", "CPU s per MB", "wall s", "x baseline", "target", "verdict"});
    table.add({"door: paste at the bet prompt", std::to_string(kFloodBytes / 1024) + " KiB",
               fixed(door.cpu / megabytes, 3), fixed(door.wall, 3),
               fixed(door.cpu / std::max(baseline.cpu, 1e-6), 0) + "x", "well under 1 s",
               verdict(door.cpu / megabytes < 0.5)});
    table.add({"baseline: block reads from a pty", std::to_string(kFloodBytes / 1024) + " KiB",
               fixed(baseline.cpu / megabytes, 3), fixed(baseline.wall, 3), "", "", ""});
    table.print("A caller's flood at the bet prompt (caller's line, a pty)");
    return 0;
}
