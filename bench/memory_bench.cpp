// Memory: the peak resident set of whole calls of the built door, as wait4
// reports it (ru_maxrss). Each call runs under a forked helper whose only
// child is the door, so the helper's RUSAGE_CHILDREN peak is the door's own.
// The baseline is the same binary asked for its version (the libraries
// loaded, no call).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "bench_support.h"

using namespace rattlebone::bench;
using rattlebone::testing::DoorProcess;
using rattlebone::testing::ProcessEnd;
using rattlebone::testing::PtyTerminal;

namespace {

struct Peak {
    long maxRssKiB = -1;  // ru_maxrss of the reaped door
    // Read just before the call's last key: VmHWM, the private (anonymous)
    // pages, and the proportional set size.
    long lateHwmKiB = -1;
    long anonKiB = -1;
    long pssKiB = -1;
    bool ok = false;
};

// Runs `call` in a forked helper and brings back the door's peak.
Peak measure(const std::function<bool(Peak&)>& call) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    pid_t helper = ::fork();
    if (helper == 0) {
        ::close(pipeFds[0]);
        Peak peak;
        peak.ok = call(peak);
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        peak.maxRssKiB = usage.ru_maxrss;
        [[maybe_unused]] ssize_t rc = ::write(pipeFds[1], &peak, sizeof peak);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Peak peak;
    if (::read(pipeFds[0], &peak, sizeof peak) != sizeof peak) peak = {};
    ::close(pipeFds[0]);
    ::waitpid(helper, nullptr, 0);
    return peak;
}

void late(Peak& peak, const ProcSample& s) {
    peak.lateHwmKiB = static_cast<long>(s.peakRssKiB);
    peak.anonKiB = static_cast<long>(s.anonKiB);
    peak.pssKiB = static_cast<long>(s.pssKiB);
}

bool versionOnly(Peak&) {
    PtyTerminal term;
    DoorProcess door(term);
    door.start({"--version"});
    return door.waitExit() == ProcessEnd::exited(0);
}

// A LOCAL call with the ledger `prepare` puts in the door's directory.
bool localCallOn(Peak& peak, const std::function<void(const std::string&)>& prepare) {
    PtyTerminal term;
    DoorProcess door(term);
    if (prepare) prepare(door.directory().path().string());
    door.start({"LOCAL"});
    if (!door.waitForConsole("Do you want ANSI?")) return false;
    term.send("y\r");
    if (!door.waitForConsole("ENTER")) return false;
    term.send("\r");
    if (!door.waitForConsole("> to Quit:", std::chrono::seconds(60))) return false;
    late(peak, sample(door.pid()));
    term.send("q\r");
    return door.waitExit(std::chrono::seconds(120)) == ProcessEnd::exited(0);
}

bool localCall(Peak& peak) {
    return localCallOn(peak, {});
}

// A board's ledger of a million players.
bool millionRecords(Peak& peak) {
    return localCallOn(peak, [](const std::string& directory) {
        writeLedgerFile(directory + "/crapuser.dat", 1000000, todayText());
    });
}

// A damaged ledger: ten players, then 1 GiB of zero bytes (a sparse file,
// as a crash on some file systems leaves one): twenty million records of
// nothing.
bool zeroFilledTail(Peak& peak) {
    return localCallOn(peak, [](const std::string& directory) {
        const std::string path = directory + "/crapuser.dat";
        writeLedgerFile(path, 10, todayText());
        std::filesystem::resize_file(path, std::filesystem::file_size(path) + (1ull << 30));
    });
}

// A remote call in ANSI: the title, ten sets (a bet of 1, ENTER wherever
// asked), a chat the sysop opens and closes, then Q.
bool remoteCall(Peak& peak) {
    RemoteCall call;
    if (!call.toBetPrompt()) return false;
    std::size_t at = call.line.received().size();
    for (int sets = 0; sets < 10;) {
        call.line.send("1\r");
        // Either the next bet prompt or a press-ENTER comes next.
        for (;;) {
            std::size_t bet = call.waitOnLine("> to Quit: ", at, std::chrono::milliseconds(0));
            if (bet != std::string::npos) {
                at = bet;
                ++sets;
                break;
            }
            std::size_t enter =
                call.waitOnLine("to continue <--", at, std::chrono::milliseconds(20));
            if (enter != std::string::npos) {
                at = enter;
                call.line.send("\r");
            }
            if (!call.door.running()) return false;
        }
    }
    call.console.send("\x1b[18~");  // F7: chat
    if (call.waitOnLine("Hello ", at) == std::string::npos) return false;
    call.console.send("hello there\r");
    call.console.send("\x1b");
    at = call.waitOnLine("I'll type at you again...", at);
    if (at == std::string::npos) return false;
    call.waitOnLine("> to Quit: ", at, std::chrono::milliseconds(500));
    late(peak, sample(call.door.pid()));
    return call.quit() == ProcessEnd::exited(0);
}

}  // namespace

int main() {
    printMachine();
    Table table({"run of the binary", "peak RSS (ru_maxrss)", "over the baseline",
                 "VmHWM at the end", "private (RssAnon)", "PSS", "target", "verdict"});
    Peak base = measure(versionOnly);
    auto mib = [](long kib) { return fixed(static_cast<double>(kib) / 1024, 2) + " MiB"; };
    struct Run {
        const char* name;
        std::function<bool(Peak&)> call;
    };
    for (const Run& run :
         {Run{"LOCAL call: question, title, quit", localCall},
          Run{"remote call: 10 sets and a chat", remoteCall},
          Run{"LOCAL call, a ledger of 1,000,000 records", millionRecords},
          Run{"LOCAL call, a ledger with a 1 GiB zero-filled tail", zeroFilledTail}}) {
        Peak peak = measure(run.call);
        if (!peak.ok) {
            std::cerr << run.name << ": the call did not run to its end\n";
            return 1;
        }
        table.add({run.name, mib(peak.maxRssKiB), mib(peak.maxRssKiB - base.maxRssKiB),
                   mib(peak.lateHwmKiB), mib(peak.anonKiB), mib(peak.pssKiB), "<= 4 MiB peak",
                   verdict(peak.maxRssKiB <= 4096)});
    }
    table.add({"baseline: --version", mib(base.maxRssKiB), "", "", "", "", "", ""});
    table.print("Memory: peak resident set of a whole call");
    return 0;
}
