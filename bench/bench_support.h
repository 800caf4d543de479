#pragma once

// Shared pieces of the benchmark programs: a table printer, percentiles,
// timers, what /proc tells of a process, and a remote call of the built
// door on two pseudo-terminals (the sysop's and the caller's line).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_call.h"
#include "support/door_process.h"
#include "support/pty_terminal.h"
#include "support/scripted_runtime.h"

namespace rattlebone::bench {

// A table of figures printed as Markdown, so it reads in a terminal and
// pastes into a document as it is.
class Table {
  public:
    explicit Table(std::vector<std::string> headings) : headings_(std::move(headings)) {}
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    void print(const std::string& title) const;

  private:
    std::vector<std::string> headings_;
    std::vector<std::vector<std::string>> rows_;
};

// Fixed-point text of a value: fixed(1.23456, 2) is "1.23".
std::string fixed(double value, int decimals);
// "ok" or "MISSED" for a figure against its target.
std::string verdict(bool met);

// The p-th percentile (0 to 100) by the nearest-rank method.
double percentile(std::vector<double> values, double p);

// Monotonic time in seconds.
double now();
// CPU time (user + system) of this process in seconds, nanosecond clock.
double processCpuSeconds();

// What /proc says of a process.
struct ProcSample {
    double cpuSeconds = -1;      // utime + stime from /proc/PID/stat (clock ticks)
    double runSeconds = -1;      // time on a CPU from /proc/PID/schedstat (nanoseconds)
    long long voluntary = -1;    // voluntary_ctxt_switches
    long long involuntary = -1;  // nonvoluntary_ctxt_switches
    long long peakRssKiB = -1;   // VmHWM
    long long rssKiB = -1;       // VmRSS
    long long anonKiB = -1;      // RssAnon: pages of this process alone
    long long pssKiB = -1;       // Pss (smaps_rollup): shared pages split among their users
    long long wakeUps() const { return voluntary + involuntary; }
};
ProcSample sample(pid_t pid);

// The machine the figures come from.
std::string cpuModel();
int coreCount();
void printMachine();

// Feeds `watched` and the `drained` terminals, sleeping in poll between
// arrivals, until `watched` has received `text` after byte offset `from`.
// The moment (now()) it arrived, or a negative value at the timeout.
double arrivalOf(testing::PtyTerminal& watched, std::string_view text, std::size_t from,
                 const std::vector<testing::PtyTerminal*>& drained,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Writes a configuration `config` naming the drop file `dropFile` (a
// DOOR.SYS for `callerName` on COM1) into `directory`, and the drop file.
void writeRemoteCallFiles(const std::string& directory, const std::string& config,
                          const std::string& dropFile, const std::string& callerName,
                          const std::string& playsPerDay = "3");

// Makes the scripted caller of an in-process call answer like a player:
// whenever the door has sent something since the last answer and nothing
// waits on the line, "y" or "n" at the ANSI question, the whole account at
// the last set (as the board or the table last showed it), and otherwise
// "1" and ENTER (a bet of 1, or ENTER where only ENTER is read: the digit is
// ignored there).
void answerAsCaller(testing::ScriptedRuntime& rt, bool ansi);

// The same caller, who quits with "q" at the bet prompt of set
// `quitAtSet` (counted from 1). `lastSeen` receives the account the table
// showed the caller at that prompt, `quitAt` the moment (now()) the "q"
// was given, and `closedAt` the moment the closing lines reached the line.
struct QuittingCaller {
    std::string lastSeen;
    double quitAt = -1;
    double closedAt = -1;
    std::size_t sentAtQuit = 0;
};
// `beforeQuit`, when given, runs just before the "q" is given.
std::shared_ptr<QuittingCaller> answerAndQuit(testing::ScriptedRuntime& rt, bool ansi,
                                              int quitAtSet, std::function<void()> beforeQuit = {});

// Today's date on this machine's clock as the door writes it, MM-DD-YYYY.
std::string todayText();

// The name of ledger record n in the benchmark ledgers: "PLAYER n".
std::string playerName(std::uint64_t n);
// Writes a ledger of `records` players named by playerName, whose last
// play was on `date`, with accounts spread over 1 to 100,000 (a few alike,
// as on a board) so that the score bulletins have a standing to work out.
void writeLedgerFile(const std::string& path, std::uint64_t records, const std::string& date);

// A remote call of the built door: the sysop's terminal (a pty the door
// runs on) and the caller's line (a second pty, the door's COM1), with a
// configuration and a DOOR.SYS drop file for a caller on COM1. `prepare`
// runs on the door's directory before the door starts.
class RemoteCall {
  public:
    explicit RemoteCall(const std::string& callerName = "JANE CALLER",
                        const std::function<void(const std::string&)>& prepare = {});

    testing::PtyTerminal console;
    testing::PtyTerminal line{25, 80, testing::PtyTerminal::Encoding::kCp437};
    testing::DoorProcess door{console};

    // Feeds both terminals until the caller's line has received `text`
    // after the byte offset `from`; returns the offset just past it, or
    // npos at the timeout.
    std::size_t waitOnLine(std::string_view text, std::size_t from,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Answers the ANSI question "y" and the title's ENTER and waits for the
    // first bet prompt; false when it does not come.
    bool toBetPrompt();
    // Quits at the bet prompt and waits for the end of the call.
    testing::ProcessEnd quit();
};

}  // namespace rattlebone::bench
