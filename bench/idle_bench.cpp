// Idle: a remote call left at the bet prompt, on each kind of line a door
// is given: a pty it opens by name (--port COM1=/dev/pts/N), a socket the
// BBS hands down (DOOR32.SYS comm type 2, descriptor 7), and its standard
// input and output as pipes (--port COM1=-). What the door costs while it
// waits: CPU time, context switches, and the times it woke (tenths of a
// second in which it ran at all, sampled from /proc). Nothing is due at the
// prompt but the status bar's clock, which changes once a minute, so the
// target is no periodic wake-up: woken at most once a minute. Each line is
// measured next to a process that only sleeps in a blocking read on the
// same kind of line over the same time.
//
//   bench_idle [SECONDS]    SECONDS idle per line (10 by default; over 60
//                           the bar's minute shows among the wake-ups)

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "bench_support.h"

using namespace rattlebone::bench;
using rattlebone::testing::PtyTerminal;

namespace {

constexpr int kSocketHandle = 7;

constexpr double kSampleSeconds = 0.1;

struct Figures {
    double cpu = 0;  // stat ticks
    double run = 0;  // schedstat
    long long wakeUps = 0;
    // Tenths of a second in which the process ran at all: one for each
    // time it woke (a wake that switches context several times, as a
    // write to a pty may, counts once).
    int woken = 0;
    double seconds = 0;
};

// Watches a process's context switches, a tenth of a second apart.
struct Watch {
    pid_t pid = -1;
    long long last = 0;
    int woken = 0;
    double nextAt = 0;

    explicit Watch(pid_t watched) : pid(watched), last(sample(watched).wakeUps()) {
        nextAt = now() + kSampleSeconds;
    }
    // Samples when a tenth has passed; the seconds until the next sample.
    double look() {
        const double t = now();
        if (t >= nextAt) {
            const long long count = sample(pid).wakeUps();
            if (count != last) ++woken;
            last = count;
            nextAt = t + kSampleSeconds;
        }
        return nextAt - t;
    }
};

Figures measure(pid_t pid, const std::function<void(Watch&)>& wait) {
    ProcSample before = sample(pid);
    Watch watch(pid);
    double start = now();
    wait(watch);
    double elapsed = now() - start;
    ProcSample after = sample(pid);
    return {after.cpuSeconds - before.cpuSeconds, after.runSeconds - before.runSeconds,
            after.wakeUps() - before.wakeUps(), watch.woken, elapsed};
}

// Keeps the terminals drained for `seconds` without spinning, also reading
// `descriptor` (-1 for none) into `received`, and sampling `watch`.
void drainFor(double seconds, const std::vector<PtyTerminal*>& terminals, int descriptor = -1,
              std::string* received = nullptr, Watch* watch = nullptr) {
    const double end = now() + seconds;
    for (double left; (left = end - now()) > 0;) {
        if (watch != nullptr) left = std::min(left, watch->look());
        std::vector<pollfd> fds;
        for (PtyTerminal* t : terminals) fds.push_back({t->masterDescriptor(), POLLIN, 0});
        if (descriptor >= 0) fds.push_back({descriptor, POLLIN, 0});
        ::poll(fds.data(), fds.size(), static_cast<int>(left * 1000) + 1);
        for (PtyTerminal* t : terminals) t->feed();
        if (descriptor >= 0 && (fds.back().revents & POLLIN)) {
            char buffer[4096];
            ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got > 0 && received != nullptr) received->append(buffer, static_cast<size_t>(got));
        }
    }
}

// A call whose caller's line is a pair of descriptors: a socket handed down
// as descriptor 7, or pipes as the door's standard input and output. The
// sysop's terminal (the door's controlling terminal) is a pty.
class DescriptorCall {
  public:
    enum class Kind { kSocket, kPipes };

    explicit DescriptorCall(Kind kind) {
        const std::string directory = door.directory().path().string();
        std::vector<std::string> arguments;
        int doorIn = -1, doorOut = -1;
        if (kind == Kind::kSocket) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
            toDoor_ = fromDoor_ = pair[0];
            doorIn = pair[1];
            door.passDescriptor(doorIn, kSocketHandle);
            door.directory().write("door.cfg",
                                   "RATTLE BBS\r\nJOHN SYSOP\r\n\r\nDOOR32.SYS\r\nDOOR32\r\n"
                                   "RATLBONE.BBS\r\nRATLBONE.SCR\r\n3\r\nNO\r\n");
            door.directory().write("DOOR32.SYS", "2\r\n" + std::to_string(kSocketHandle) +
                                                     "\r\n38400\r\nRATTLE BBS\r\n1\r\nJane "
                                                     "Caller\r\nJANE CALLER\r\n50\r\n45\r\n1\r\n"
                                                     "1\r\n");
            arguments = {"door.cfg"};
        } else {
            int in[2], out[2];
            if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
            toDoor_ = in[1];
            fromDoor_ = out[0];
            doorIn = in[0];
            doorOut = out[1];
            door.passDescriptor(doorIn, STDIN_FILENO);
            door.passDescriptor(doorOut, STDOUT_FILENO);
            writeRemoteCallFiles(directory, "door.cfg", "DROP.FIL", "JANE CALLER");
            arguments = {"--port", "COM1=-", "door.cfg"};
        }
        door.start(arguments);
        ::close(doorIn);
        if (doorOut >= 0) ::close(doorOut);
    }
    ~DescriptorCall() {
        ::close(toDoor_);
        if (fromDoor_ != toDoor_) ::close(fromDoor_);
    }

    PtyTerminal console;
    rattlebone::testing::DoorProcess door{console};

    bool toBetPrompt() {
        if (!readUntil("Do you want ANSI? (y/n): ")) return false;
        send("y\r");
        if (!readUntil("ENTER")) return false;
        send("\r");
        return readUntil("> to Quit: ");
    }
    void idleFor(double seconds, Watch* watch = nullptr) {
        drainFor(seconds, {&console}, fromDoor_, &received_, watch);
    }
    rattlebone::testing::ProcessEnd quit() {
        send("q\r");
        return door.waitExit(std::chrono::seconds(10));
    }
    const std::string& received() const { return received_; }

  private:
    void send(const std::string& bytes) {
        if (::write(toDoor_, bytes.data(), bytes.size()) < 0) std::abort();
    }
    bool readUntil(const std::string& text) {
        const std::size_t from = received_.size();
        const double end = now() + 10;
        while (received_.find(text, from) == std::string::npos) {
            if (now() > end) return false;
            drainFor(0.02, {&console}, fromDoor_, &received_);
        }
        return true;
    }

    int toDoor_ = -1;
    int fromDoor_ = -1;
    std::string received_;
};

// A process that only sleeps in a blocking read on `descriptor`, measured
// over `seconds`.
Figures blockedRead(int descriptor, double seconds) {
    pid_t child = ::fork();
    if (child == 0) {
        char byte;
        while (::read(descriptor, &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::usleep(200000);
    Figures figures = measure(child, [seconds](Watch& watch) {
        const double end = now() + seconds;
        for (double left; (left = end - now()) > 0;)
            ::usleep(static_cast<useconds_t>(std::min(left, watch.look()) * 1e6) + 1);
    });
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return figures;
}

struct Row {
    std::string line;
    Figures door, baseline;
};

}  // namespace

int main(int argc, char** argv) {
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10;
    if (!(idleSeconds > 0)) {
        std::cerr << "usage: bench_idle [SECONDS]\n";
        return 64;
    }
    printMachine();
    std::vector<Row> rows;
    {
        Row row{"pty by name", {}, {}};
        RemoteCall call;
        if (!call.toBetPrompt()) {
            std::cerr << "the call never reached the bet prompt\n" << call.line.dump();
            return 1;
        }
        drainFor(0.5, {&call.console, &call.line});  // let the prompt's paint settle
        row.door = measure(call.door.pid(), [&](Watch& watch) {
            drainFor(idleSeconds, {&call.console, &call.line}, -1, nullptr, &watch);
        });
        call.quit();
        PtyTerminal pty;
        row.baseline = blockedRead(pty.slaveDescriptor(), idleSeconds);
        rows.push_back(row);
    }
    for (auto kind : {DescriptorCall::Kind::kSocket, DescriptorCall::Kind::kPipes}) {
        const bool socket = kind == DescriptorCall::Kind::kSocket;
        Row row{socket ? "socket handed down" : "pipes as standard I/O", {}, {}};
        {
            DescriptorCall call(kind);
            if (!call.toBetPrompt()) {
                std::cerr << "the call never reached the bet prompt\n" << call.received();
                return 1;
            }
            call.idleFor(0.5);
            row.door =
                measure(call.door.pid(), [&](Watch& watch) { call.idleFor(idleSeconds, &watch); });
            call.quit();
        }
        int ends[2];
        if (socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 : ::pipe(ends) != 0) return 1;
        row.baseline = blockedRead(ends[0], idleSeconds);
        ::close(ends[0]);
        ::close(ends[1]);
        rows.push_back(row);
    }

    // At most one wake for each minute begun: the status bar's clock.
    const int allowed = static_cast<int>(std::floor(idleSeconds / 60)) + 1;
    const std::string target = "woken <= 1 a minute, <= 0.01 %";
    Table table({"process", "line", "seconds idle", "CPU s (stat)", "CPU s (schedstat)",
                 "share of a core", "context switches", "times woken", "woken/s", "target",
                 "verdict"});
    auto share = [](const Figures& f) { return f.run / f.seconds * 100; };
    auto add = [&](const std::string& process, const std::string& line, const Figures& f,
                   const std::string& aim, const std::string& met) {
        table.add({process, line, fixed(f.seconds, 1), fixed(f.cpu, 3), fixed(f.run, 4),
                   fixed(share(f), 4) + " %", std::to_string(f.wakeUps), std::to_string(f.woken),
                   fixed(f.woken / f.seconds, 2), aim, met});
    };
    for (const Row& row : rows) {
        add("door at the bet prompt", row.line, row.door, target,
            verdict(row.door.woken <= allowed && share(row.door) <= 0.01));
        add("baseline: blocked read", row.line, row.baseline, "", "");
    }
    table.print("Idle: a remote call at the bet prompt");
    return 0;
}
