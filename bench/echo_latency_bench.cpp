// Echo latency: at the bet prompt the caller types a digit and a back-space,
// again and again; each key is timed from the byte written on the caller's
// side to its echo read back there. The baseline is a trivial echo process
// (read a byte, write it back; a back-space comes back as the same
// back-space, blank, back-space the door sends) on the same kind of pty.

#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

#include "bench_support.h"

using namespace rattlebone::bench;

namespace {

constexpr int kRounds = 1000;

// Reads what waits on a descriptor and throws it away.
void discard(int fd) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Writes `key` on the caller's side and reads until `echo` has come back;
// the other descriptor (the sysop's screen, or -1) is drained meanwhile.
// Seconds from the write to the read that completed the echo; negative on
// a timeout.
double roundTrip(int line, int other, const std::string& key, const std::string& echo) {
    std::string got;
    const double start = now();
    if (::write(line, key.data(), key.size()) != static_cast<ssize_t>(key.size())) return -1;
    while (got.find(echo) == std::string::npos) {
        pollfd fds[2] = {{line, POLLIN, 0}, {other, POLLIN, 0}};
        if (::poll(fds, other >= 0 ? 2 : 1, 2000) <= 0) return -1;
        if (fds[0].revents & POLLIN) {
            char buffer[256];
            ssize_t n = ::read(line, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        }
        if (other >= 0 && (fds[1].revents & POLLIN)) discard(other);
    }
    return now() - start;
}

struct Samples {
    std::vector<double> digit, backSpace;
};

bool run(int line, int other, Samples& out) {
    for (int i = 0; i < kRounds; ++i) {
        double d = roundTrip(line, other, "5", "5");
        double b = roundTrip(line, other, "\b", "\b \b");
        if (d < 0 || b < 0) return false;
        out.digit.push_back(d * 1e3);
        out.backSpace.push_back(b * 1e3);
    }
    return true;
}

}  // namespace

int main() {
    printMachine();
    Samples door, baseline;
    {
        RemoteCall call;
        if (!call.toBetPrompt()) {
            std::cerr << "the call never reached the bet prompt\n" << call.line.dump();
            return 1;
        }
        call.line.feed(std::chrono::milliseconds(200));
        call.console.feed(std::chrono::milliseconds(200));
        discard(call.line.masterDescriptor());
        if (!run(call.line.masterDescriptor(), call.console.masterDescriptor(), door)) {
            std::cerr << "an echo never came back from the door\n";
            return 1;
        }
        call.line.send("q\r");
        call.door.waitExit();
    }
    {
        rattlebone::testing::PtyTerminal pty;
        pid_t child = ::fork();
        if (child == 0) {
            int fd = pty.slaveDescriptor();
            termios modes{};
            ::tcgetattr(fd, &modes);
            ::cfmakeraw(&modes);
            ::tcsetattr(fd, TCSANOW, &modes);
            char byte;
            while (::read(fd, &byte, 1) == 1) {
                if (byte == '\b') {
                    [[maybe_unused]] ssize_t rc = ::write(fd, "\b \b", 3);
                } else {
                    [[maybe_unused]] ssize_t rc = ::write(fd, &byte, 1);
                }
            }
            ::_exit(0);
        }
        ::usleep(100000);
        bool ok = run(pty.masterDescriptor(), -1, baseline);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (!ok) {
            std::cerr << "the echo process failed\n";
            return 1;
        }
    }

    Table table({"echo of", "rounds", "p50 ms", "p99 ms", "max ms", "p99 / baseline p99", "target",
                 "verdict"});
    auto row = [&](const std::string& name, const std::vector<double>& v,
                   const std::vector<double>& base, bool judged) {
        double p99 = percentile(v, 99);
        table.add({name, std::to_string(v.size()), fixed(percentile(v, 50), 3), fixed(p99, 3),
                   fixed(percentile(v, 100), 3),
                   judged ? fixed(p99 / percentile(base, 99), 1) + "x" : "",
                   judged ? "p99 <= 1 ms" : "", judged ? verdict(p99 <= 1.0) : ""});
    };
    row("door: digit", door.digit, baseline.digit, true);
    row("door: back-space", door.backSpace, baseline.backSpace, true);
    row("baseline echo process: digit", baseline.digit, baseline.digit, false);
    row("baseline echo process: back-space", baseline.backSpace, baseline.backSpace, false);
    table.print("Echo latency at the bet prompt (caller's line, a pty)");
    return 0;
}
