// Idle: a remote call left at the bet prompt for ten seconds. What the door
// costs while it waits: CPU time and wake-ups (context switches) per second.
// The baseline is a process that only sleeps in a blocking read on a pty of
// its own over the same ten seconds.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "bench_support.h"

using namespace rattlebone::bench;

namespace {

constexpr double kIdleSeconds = 10;

struct Figures {
    double cpu = 0;      // stat ticks
    double run = 0;      // schedstat
    double wakeUps = 0;  // per second
};

// Keeps both terminals drained for `seconds` without spinning.
void drainFor(RemoteCall& call, double seconds) {
    const double end = now() + seconds;
    for (double left; (left = end - now()) > 0;) {
        pollfd fds[2] = {{call.console.masterDescriptor(), POLLIN, 0},
                         {call.line.masterDescriptor(), POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(left * 1000) + 1);
        call.console.feed();
        call.line.feed();
    }
}

Figures measure(pid_t pid, const std::function<void()>& wait) {
    ProcSample before = sample(pid);
    double start = now();
    wait();
    double elapsed = now() - start;
    ProcSample after = sample(pid);
    return {after.cpuSeconds - before.cpuSeconds, after.runSeconds - before.runSeconds,
            static_cast<double>(after.wakeUps() - before.wakeUps()) / elapsed};
}

}  // namespace

int main() {
    printMachine();
    Figures door, baseline;
    {
        RemoteCall call;
        if (!call.toBetPrompt()) {
            std::cerr << "the call never reached the bet prompt\n" << call.line.dump();
            return 1;
        }
        drainFor(call, 0.5);  // let the prompt's paint settle
        door = measure(call.door.pid(), [&] { drainFor(call, kIdleSeconds); });
        call.quit();
    }
    {
        rattlebone::testing::PtyTerminal pty;
        pid_t child = ::fork();
        if (child == 0) {
            char byte;
            while (::read(pty.slaveDescriptor(), &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::usleep(200000);
        baseline = measure(child, [] { ::usleep(static_cast<useconds_t>(kIdleSeconds * 1e6)); });
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    Table table({"process", "seconds idle", "CPU s (stat)", "CPU s (schedstat)", "share of a core",
                 "wake-ups/s", "target", "verdict"});
    auto share = [](const Figures& f) { return f.run / kIdleSeconds * 100; };
    table.add({"door at the bet prompt", fixed(kIdleSeconds, 0), fixed(door.cpu, 3),
               fixed(door.run, 4), fixed(share(door), 3) + " %", fixed(door.wakeUps, 2),
               "<= 0.1 %, <= 4/s", verdict(share(door) <= 0.1 && door.wakeUps <= 4)});
    table.add({"baseline: blocked read on a pty", fixed(kIdleSeconds, 0), fixed(baseline.cpu, 3),
               fixed(baseline.run, 4), fixed(share(baseline), 3) + " %", fixed(baseline.wakeUps, 2),
               "", ""});
    table.print("Idle: a remote call at the bet prompt");
    return 0;
}
