/*
 * Measures and formats benchmark figures, and drives a call of the door either in this process or
 * as a separate one. Times come from one monotonic clock, so a moment noted in a callback can be
 * subtracted from one noted by a benchmark. In-process callers are callbacks hung on the scripted
 * line, which answer from what the door has sent so far. The real call goes over two terminals
 * that are both read while waiting, after its files are written and before any key is sent.
 */
#include "bench_support.h"

#include <poll.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "ledger/player_record.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::bench {

void Table::print(const std::string& title) const {
    // Three is the least width because a Markdown rule cell is written with three dashes or more.
    std::vector<std::size_t> widths(headings_.size(), 3);
    for (std::size_t c = 0; c < headings_.size(); ++c)
        widths[c] = std::max(widths[c], headings_[c].size());
    // Cells beyond the last heading are left out here and when printing; a row that is too short
    // is filled up with blank cells.
    for (const auto& row : rows_)
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text = "|";
        for (std::size_t c = 0; c < widths.size(); ++c) {
            std::string cell = c < cells.size() ? cells[c] : "";
            // The subtraction cannot wrap below zero, since each width is the maximum over the
            // same cells. Widths count bytes, so text outside ASCII would stand out of line.
            text += " " + cell + std::string(widths[c] - cell.size(), ' ') + " |";
        }
        std::cout << text << "\n";
    };
    std::cout << "\n" << title << "\n\n";
    line(headings_);
    std::vector<std::string> rule;
    for (std::size_t w : widths) rule.push_back(std::string(w, '-'));
    line(rule);
    for (const auto& row : rows_) line(row);
    std::cout << std::flush;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string verdict(bool met) {
    return met ? "ok" : "MISSED";
}

double percentile(std::vector<double> values, double p) {
    // An empty set gives 0, which a caller cannot tell from a measured 0.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Ranks count from 1. Five values at p = 50 give ceil(2.5) = 3, the third smallest; p = 0
    // gives rank 0, which the clamp raises to 1, the minimum.
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    rank = std::clamp<std::size_t>(rank, 1, values.size());
    return values[rank - 1];
}

// The zero point is arbitrary, so only differences mean something. Readings are not negative,
// which leaves negative values free to mark "not yet" or "timed out".
double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts all threads of this process together, so it can advance faster than now().
double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

ProcSample sample(pid_t pid) {
    ProcSample s;
    const std::string dir = "/proc/" + std::to_string(pid);
    {
        std::ifstream in(dir + "/stat");
        std::string text;
        // The last ')' is sought because the command name may hold that character too. When the
        // line cannot be read, cpuSeconds keeps its -1.
        if (std::getline(in, text)) {
            // Fields after the command name (which may hold blanks): the
            // state is field 3, utime and stime fields 14 and 15.
            std::istringstream fields(text.substr(text.rfind(')') + 1));
            std::string field;
            long long utime = 0, stime = 0;
            for (int n = 3; n <= 15 && (fields >> field); ++n) {
                if (n == 14) utime = std::stoll(field);
                if (n == 15) stime = std::stoll(field);
            }
            // Ticks become seconds by the system's tick rate: at 100 ticks a second, utime 200 and
            // stime 50 give 2.5.
            s.cpuSeconds =
                static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
        }
    }
    {
        std::ifstream in(dir + "/schedstat");
        // The first number is the time spent on a CPU; the -1 stays in the sample when the file
        // cannot be read.
        long long ns = -1;
        if (in >> ns) s.runSeconds = static_cast<double>(ns) * 1e-9;
    }
    {
        std::ifstream in(dir + "/smaps_rollup");
        std::string key;
        while (in >> key) {
            long long value = 0;
            if (key == "Pss:" && in >> value) s.pssKiB = value;
            // Dropping the rest of the line, unit included, makes the next word read the key of
            // the following line.
            std::string rest;
            std::getline(in, rest);
        }
    }
    std::ifstream in(dir + "/status");
    std::string key;
    while (in >> key) {
        long long value = 0;
        // Picks the member a key fills, or null for a line of no interest. Members whose key does
        // not turn up keep -1, and wakeUps() would then add those up.
        long long* field = key == "voluntary_ctxt_switches:"      ? &s.voluntary
                           : key == "nonvoluntary_ctxt_switches:" ? &s.involuntary
                           : key == "VmHWM:"                      ? &s.peakRssKiB
                           : key == "VmRSS:"                      ? &s.rssKiB
                           : key == "RssAnon:"                    ? &s.anonKiB
                                                                  : nullptr;
        if (field != nullptr && in >> value) *field = value;
        std::string rest;
        std::getline(in, rest);
    }
    return s;
}

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string text;
    while (std::getline(in, text)) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (text.rfind("model name", 0) == 0) {
            auto colon = text.find(':');
            std::string model = text.substr(colon + 1);
            model.erase(0, model.find_first_not_of(' '));
            return model;
        }
    }
    return "unknown";
}

int coreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, so pinning the benchmark lowers the figure.
    // The fallback may give 0 when the number is unknown.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

void printMachine() {
    std::cout << "Machine: " << cpuModel() << ", " << coreCount() << " cores\n";
}

double arrivalOf(testing::PtyTerminal& watched, std::string_view text, std::size_t from,
                 const std::vector<testing::PtyTerminal*>& drained,
                 std::chrono::milliseconds timeout) {
    const double deadline = now() + static_cast<double>(timeout.count()) / 1e3;
    for (;;) {
        // Everything waiting is read before the deadline is checked, so text already there is
        // found even with a timeout of zero. The drained terminals are read too, because a program
        // writing to a full terminal would block and never get to the awaited text.
        watched.feed();
        for (auto* other : drained) other->feed();
        const std::string& got = watched.received();
        // The search starts again at `from` on each pass, so text split over two reads is still
        // found.
        if (got.size() > from && got.find(text, from) != std::string::npos) return now();
        double left = deadline - now();
        if (left <= 0) return -1;
        // The added millisecond in the wait below rounds up: with 0.4 ms left the cast gives 0,
        // and poll would return at once and spin until the deadline.
        std::vector<pollfd> fds{{watched.masterDescriptor(), POLLIN, 0}};
        for (auto* other : drained) fds.push_back({other->masterDescriptor(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), static_cast<int>(left * 1e3) + 1);
    }
}

void writeRemoteCallFiles(const std::string& directory, const std::string& config,
                          const std::string& dropFile, const std::string& callerName,
                          const std::string& playsPerDay) {
    using namespace testing::dropfiles;
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream closes when the lambda returns, so each file is complete before the door can
        // be started on it.
        std::ofstream out(directory + "/" + name, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    write(config, joinLines({"RATTLE BBS", "JOHN SYSOP", "", dropFile, "DOOR.SYS", "RATLBONE.BBS",
                             "RATLBONE.SCR", playsPerDay, "NO"},
                            "\r\n"));
    write(
        dropFile,
        joinLines(withLines(doorSys52(), {{1, "COM1:"}, {2, "38400"}, {10, callerName}}), "\r\n"));
}

namespace {

// The account as the caller last saw it: the board's field at row 3,
// column 65 (after its colour sequence) in ANSI, the table's "Account:"
// line in plain text.
std::string shownAccount(std::string_view sent, bool ansi) {
    std::size_t at = std::string_view::npos;
    if (ansi) {
        const std::string_view field = "\x1b[3;65H";
        // The last match counts, since the field is sent again whenever the account changes.
        at = sent.rfind(field);
        if (at == std::string_view::npos) return "";
        at += field.size();
        // Steps over escape sequences up to their closing letter. After the position, "\x1b[1;33m
        // 1500\x1b[0m" loses its colour here, ends at the next escape, and comes out as "1500".
        while (at < sent.size() && sent[at] == '\x1b') {
            std::size_t end = sent.find_first_of("ABCDHJKm", at);
            if (end == std::string_view::npos) return "";
            at = end + 1;
        }
    } else {
        const std::string_view label = "Account: ";
        at = sent.rfind(label);
        if (at == std::string_view::npos) return "";
        at += label.size();
    }
    // When neither an escape nor a carriage return follows, the text runs to the end of what was
    // sent.
    const std::size_t end = std::min(sent.find_first_of("\x1b\r", at), sent.size());
    std::string text(sent.substr(at, end - at));
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

}  // namespace

void answerAsCaller(testing::ScriptedRuntime& rt, bool ansi) {
    auto& line = rt.line();
    // Shared because the callback outlives this function; it holds how many sent bytes have been
    // answered.
    auto answered = std::make_shared<std::size_t>(0);
    line.onRead = [&line, ansi, answered] {
        // Without the second test the caller would answer again each time the door polls the line,
        // though nothing new was asked.
        if (!line.received.empty() || line.sent.size() == *answered) return;
        // Only the new text decides the answer, or the ANSI question would match for the rest of
        // the call.
        const std::string_view fresh = std::string_view(line.sent).substr(*answered);
        *answered = line.sent.size();
        if (fresh.find("Do you want ANSI?") != std::string::npos) {
            line.received = ansi ? "y\r" : "n\r";
        } else if (fresh.find("must be half") != std::string::npos) {
            // The account is looked for in everything sent, as it may have been shown before the
            // previous answer.
            line.received = shownAccount(line.sent, ansi) + "\r";
        } else {
            line.received = "1\r";
        }
    };
}

std::shared_ptr<QuittingCaller> answerAndQuit(testing::ScriptedRuntime& rt, bool ansi,
                                              int quitAtSet, std::function<void()> beforeQuit) {
    auto& line = rt.line();
    auto caller = std::make_shared<QuittingCaller>();
    auto answered = std::make_shared<std::size_t>(0);
    auto sets = std::make_shared<int>(0);
    line.onRead = [&line, ansi, quitAtSet, beforeQuit, caller, answered, sets] {
        if (!line.received.empty() || line.sent.size() == *answered) return;
        const std::string_view fresh = std::string_view(line.sent).substr(*answered);
        *answered = line.sent.size();
        if (fresh.find("Do you want ANSI?") != std::string::npos) {
            line.received = ansi ? "y\r" : "n\r";
        } else if (fresh.find("> to Quit: ") != std::string::npos && ++*sets >= quitAtSet) {
            caller->lastSeen = shownAccount(line.sent, ansi);
            // Runs before the clock is read, so its own time stays out of the measured end of the
            // call.
            if (beforeQuit) beforeQuit();
            caller->quitAt = now();
            // Marks where the closing text may begin, so an earlier "Closing " cannot end the
            // measurement.
            caller->sentAtQuit = line.sent.size();
            line.received = "q\r";
        } else if (fresh.find("must be half") != std::string::npos) {
            line.received = shownAccount(line.sent, ansi) + "\r";
        } else {
            line.received = "1\r";
        }
    };
    line.onWrite = [&line, caller] {
        // Tested at each write on the whole text since the quit, so a word sent in pieces is
        // found; the second test keeps the first moment.
        if (caller->quitAt >= 0 && caller->closedAt < 0 &&
            line.sent.find("Closing ", caller->sentAtQuit) != std::string::npos)
            caller->closedAt = now();
    };
    // Both callbacks share this object, so its fields fill in only while the call runs.
    return caller;
}

std::string todayText() {
    const time_t t = ::time(nullptr);
    tm parts{};
    ::localtime_r(&t, &parts);
    char text[48];
    // tm counts months from 0 and years from 1900: month 5, day 14, year 92 give "06-14-1992".
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_year + 1900);
    return text;
}

std::string playerName(std::uint64_t n) {
    std::string name = "PLAYER " + std::to_string(n);
    // Pads with blanks to the record's name width, and would cut a longer name to it.
    name.resize(PlayerRecord::kNameSize, ' ');
    return name;
}

void writeLedgerFile(const std::string& path, std::uint64_t records, const std::string& date) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    PlayerRecord record;
    record.date = date;
    record.playsToday = 1;
    // A fixed start value makes every run write the same accounts. It must not be zero, because
    // the shifts and XORs below would then give zero for ever.
    std::uint64_t state = 88172645463325252ull;
    for (std::uint64_t n = 1; n <= records; ++n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        record.name = playerName(n);
        // The remainder is 0 to 99,999, so accounts run from 1 to 100,000.
        record.account = static_cast<double>(1 + state % 100000);
        PlayerRecord::Bytes bytes = record.encode();
        chunk.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Records are gathered into blocks of about 1 MiB to spare a stream write for each; the
        // last, partial block goes out after the loop.
        if (chunk.size() >= (1 << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

RemoteCall::RemoteCall(const std::string& callerName,
                       const std::function<void(const std::string&)>& prepare) {
    writeRemoteCallFiles(door.directory().path().string(), "door.cfg", "DROP.FIL", callerName);
    // Comes after the standard files, so it can replace them, and before the start, so the door
    // finds what it adds.
    if (prepare) prepare(door.directory().path().string());
    door.attach(line);
    // The console is the sysop's: the screen, the status bar and the hot keys.
    door.start({"--console", "--port", "COM1=" + line.slavePath(), "door.cfg"});
}

std::size_t RemoteCall::waitOnLine(std::string_view text, std::size_t from,
                                   std::chrono::milliseconds timeout) {
    std::size_t found = std::string::npos;
    line.waitFor(
        [&](const testing::PtyTerminal& t) {
            const std::string& got = t.received();
            if (got.size() <= from) return false;
            found = got.find(text, from);
            return found != std::string::npos;
        },
        timeout, [this] { console.feed(); });
    // For a 25-byte text found at offset 100 this is 125, ready to be the next `from`.
    return found == std::string::npos ? found : found + text.size();
}

bool RemoteCall::toBetPrompt() {
    std::size_t at = waitOnLine("Do you want ANSI? (y/n): ", 0);
    if (at == std::string::npos) return false;
    line.send("y\r");
    // Each wait begins where the last match ended, so text from an earlier screen cannot satisfy
    // it.
    at = waitOnLine("ENTER", at);
    if (at == std::string::npos) return false;
    line.send("\r");
    return waitOnLine("> to Quit: ", at) != std::string::npos;
}

testing::ProcessEnd RemoteCall::quit() {
    // Sent without waiting for a prompt, so the door must already be at one, as after
    // toBetPrompt().
    line.send("q\r");
    return door.waitExit(std::chrono::seconds(10));
}

}  // namespace rattlebone::bench
