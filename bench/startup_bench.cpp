// Start-up: from the exec of the built door to the ANSI question on the
// pty, for a LOCAL call (the question on the sysop's terminal) and for a
// remote call (the question on the caller's line, after the configuration
// and drop file are read and the line is opened). The baseline is the
// same binary asked for its version: exec to the version text on the pty.

#include <csignal>
#include <iostream>
#include <string>

#include "bench_support.h"
#include "call/program_version.h"

using namespace rattlebone::bench;
using rattlebone::testing::DoorProcess;
using rattlebone::testing::PtyTerminal;

namespace {

constexpr int kRuns = 30;
constexpr char kQuestion[] = "Do you want ANSI? (y/n): ";

}  // namespace

int main() {
    printMachine();
    std::vector<double> version, local, remote;
    for (int i = 0; i < kRuns; ++i) {
        {
            PtyTerminal term;
            DoorProcess door(term);
            double start = now();
            door.start({"--version"});
            double at =
                arrivalOf(term, "Rattlebone " + std::string(rattlebone::kProgramVersion), 0, {});
            if (at < 0) return std::cerr << "no version text\n", 1;
            version.push_back((at - start) * 1e3);
            door.waitExit();
        }
        {
            PtyTerminal term;
            DoorProcess door(term);
            double start = now();
            door.start({"LOCAL"});
            double at = arrivalOf(term, kQuestion, 0, {});
            if (at < 0) return std::cerr << "no question on the sysop's terminal\n", 1;
            local.push_back((at - start) * 1e3);
            door.signal(SIGTERM);
            door.waitExit();
        }
        {
            // The clock starts before the call's two ptys are opened and its
            // two small files written (tens of microseconds, counted in).
            double start = now();
            RemoteCall call;
            PtyTerminal* line = &call.line;
            PtyTerminal* console = &call.console;
            double at = arrivalOf(*line, kQuestion, 0, {console});
            if (at < 0) return std::cerr << "no question on the caller's line\n", 1;
            remote.push_back((at - start) * 1e3);
            call.door.signal(SIGTERM);
            call.door.waitExit();
        }
    }
    Table table(
        {"exec to", "runs", "p50 ms", "p90 ms", "max ms", "p50 / baseline", "target", "verdict"});
    const double base = percentile(version, 50);
    auto row = [&](const std::string& name, const std::vector<double>& v, bool judged) {
        double p50 = percentile(v, 50);
        table.add({name, std::to_string(v.size()), fixed(p50, 2), fixed(percentile(v, 90), 2),
                   fixed(percentile(v, 100), 2), judged ? fixed(p50 / base, 1) + "x" : "",
                   judged ? "<= 20 ms" : "", judged ? verdict(percentile(v, 90) <= 20) : ""});
    };
    row("ANSI question, LOCAL (sysop's terminal)", local, true);
    row("ANSI question, remote (caller's line)", remote, true);
    row("baseline: --version text", version, false);
    table.print("Start-up: exec to the ANSI question");
    return 0;
}
