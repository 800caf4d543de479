// A whole play: a remote call run in-process on the scripted machine, from
// the configuration file through the ANSI question, the title and 25 sets
// to the closing lines, repeated. The caller bets 1 at every ordinary set,
// presses ENTER wherever asked, and stakes the whole account at the last
// set. Figures: CPU time per call, bytes sent to the caller, and what those
// bytes take on the wire at 2400 and 38400 bps (8N1: ten bits a byte). The
// same play in plain text (no ANSI) is the baseline.

#include <cmath>
#include <iostream>
#include <string>

#include "bench_support.h"
#include "support/scripted_runtime.h"

using namespace rattlebone;
using namespace rattlebone::bench;
using rattlebone::testing::ScriptedRuntime;

namespace {

constexpr int kPlays = 300;

struct Play {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::size_t bytes = 0;
    bool whole = false;  // ended orderly after 25 sets
};

Play playOnce(bool ansi) {
    ScriptedRuntime rt("door.cfg");
    writeRemoteCallFiles(rt.directory(), "door.cfg", "DROP.FIL", "JANE CALLER");
    Play play;
    const double cpu = processCpuSeconds();
    const double wall = now();
    {
        DoorCall call(rt);
        answerAsCaller(rt, ansi);
        ExitStatus status = call.run();
        // The last set's prompt came, and the call then closed in order.
        play.whole = status == ExitStatus::kOrderly &&
                     rt.line().sent.find("must be half of your account") != std::string::npos;
        play.bytes = rt.line().sent.size();
        rt.line().onRead = nullptr;
    }
    play.cpuSeconds = processCpuSeconds() - cpu;
    play.wallSeconds = now() - wall;
    return play;
}

}  // namespace

int main() {
    printMachine();
    Table table({"mode", "plays", "CPU ms/play p50", "CPU ms/play p99", "wall ms/play p50",
                 "bytes to caller", "on the wire at 2400 bps", "at 38400 bps", "target",
                 "verdict"});
    for (bool ansi : {true, false}) {
        std::vector<double> cpu, wall;
        std::size_t bytes = 0;
        for (int i = 0; i < kPlays; ++i) {
            Play p = playOnce(ansi);
            if (!p.whole) {
                std::cerr << "a play did not run its 25 sets to the end\n";
                return 1;
            }
            cpu.push_back(p.cpuSeconds * 1e3);
            wall.push_back(p.wallSeconds * 1e3);
            bytes = p.bytes;
        }
        double p50 = percentile(cpu, 50);
        table.add({ansi ? "ANSI" : "plain (baseline)", std::to_string(kPlays), fixed(p50, 3),
                   fixed(percentile(cpu, 99), 3), fixed(percentile(wall, 50), 3),
                   std::to_string(bytes), fixed(static_cast<double>(bytes) * 10 / 2400, 1) + " s",
                   fixed(static_cast<double>(bytes) * 10 / 38400, 2) + " s",
                   ansi ? "<= 5 ms CPU" : "", ansi ? verdict(p50 <= 5) : ""});
    }
    table.print("A whole play: one remote call of 25 sets, in-process");
    return 0;
}
