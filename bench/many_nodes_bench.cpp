// Many nodes: 16, 64 and 128 processes (forked), each a node of one BBS
// playing whole remote calls in-process on a scripted machine, all against
// one ledger of 10,000, 1,000,000 or 10,000,000 other players in one shared
// directory. Each node has callers of its own (a caller is never on two
// nodes at once), played new and returning in turn; each call plays a few
// sets and quits with Q. In
// the judged runs every node's caller presses Q at the same moment (the
// nodes meet at a barrier before each Q): the stores of all nodes at once.
// One run plays the calls back to back instead, every process busy all
// the time (a load far beyond a board's, on more processes than cores).
// Figures: records lost (a caller missing from the ledger, there twice, not
// holding what its last call stored, or holding another account than the
// table last showed its caller), how long a store waited for the ledger's
// lock, and the end of the call: Q to "Closing" on the caller's line. The
// baseline is one node alone playing the same calls: the lock then never
// waits for another node. The floor is the bare lock, one pwrite and an
// fdatasync by as many processes at once, on the same ledger, in the same
// run (lock_floor.h).
//
//   bench_many_nodes [DIRECTORY]   (default: a fresh directory in /tmp)

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "lock_floor.h"
#include "support/forwarding_files.h"
#include "ledger/ledger_files.h"
#include "ledger/player_record.h"
#include "text/number_text.h"

using namespace rattlebone;
using namespace rattlebone::bench;
using rattlebone::testing::ScriptedRuntime;

namespace {


// The door's files, with the time of every lock call noted: a call takes
// the ledger's lock four times (the month check, the check-in, the store,
// the bulletins put in place).
// The last record written to the ledger is kept: what the call stored.
class LockTimingFiles final : public testing::ForwardingFiles {
  public:
    explicit LockTimingFiles(FileService& inner) : ForwardingFiles(inner) {}
    std::vector<double> waits;  // seconds, in call order
    std::vector<double> holds;  // seconds from the lock taken to its file closed
    std::string stored;         // the bytes of the last record written to the ledger

    int openRecordFile(const std::string& p, int n, Where w) override {
        int handle = inner_.openRecordFile(p, n, w);
        if (p == LedgerFiles::kLockName) lockHandle_ = handle;
        if (p == LedgerFiles::kFileName) ledgerHandle_ = handle;
        return handle;
    }
    void writeRecord(int h, std::uint64_t n, std::span<const unsigned char> r, Where w) override {
        inner_.writeRecord(h, n, r, w);
        if (h == ledgerHandle_) stored.assign(r.begin(), r.end());
    }
    // A wait for the lock starts at the try that finds it busy and ends
    // when the lock is taken, by a later try or a blocked wait.
    bool tryLockExclusive(int h, Where w) override { return taken(inner_.tryLockExclusive(h, w)); }
    bool lockExclusiveWithin(int h, double seconds, Where w) override {
        return taken(inner_.lockExclusiveWithin(h, seconds, w));
    }
    void close(int h) override {
        inner_.close(h);
        if (h == ledgerHandle_) ledgerHandle_ = -1;
        if (h == lockHandle_ && lockedAt_ > 0) {
            holds.push_back(now() - lockedAt_);
            lockedAt_ = 0;
            lockHandle_ = -1;
        }
    }
    void closeAll() override {
        inner_.closeAll();
        ledgerHandle_ = -1;
    }

  private:
    bool taken(bool locked) {
        const double t = now();
        if (tryStart_ < 0) tryStart_ = t;
        if (!locked) return false;
        lockedAt_ = t;
        waits.push_back(lockedAt_ - tryStart_);
        tryStart_ = -1;
        return true;
    }

    int lockHandle_ = -1;
    int ledgerHandle_ = -1;
    double lockedAt_ = 0;
    double tryStart_ = -1;
};

std::string callerName(int node, int n) {
    return "NODE " + std::to_string(node) + " CALLER " + std::to_string(n);
}

std::string padded(std::string name) {
    name.resize(PlayerRecord::kNameSize, ' ');
    return name;
}

// One node's plays. Writes to `out` one line per lock call ("W phase
// seconds held"), one per call ("E seconds" from Q to "Closing"), and one
// per caller at the end ("R bytes account") with the record its last call
// stored and the account its table last showed.
bool runNode(const std::string& directory, int node, int plays, int names, pthread_barrier_t* atQ,
             std::ostream& out) {
    std::map<std::string, PlayerRecord::Bytes> last;
    std::map<std::string, std::string> seen;
    for (int k = 0; k < plays; ++k) {
        const std::string name = callerName(node, k % names);
        const std::string config = "node" + std::to_string(node) + ".cfg";
        const std::string drop = "node" + std::to_string(node) + ".sys";
        writeRemoteCallFiles(directory, config, drop, name, "999");
        ScriptedRuntime rt(config, directory);
        // Another node's lock is waited for in real time, as the nodes keep it.
        rt.realSleeps = true;
        LockTimingFiles files(rt.fileService());
        rt.routeFiles(&files);
        // Dice of the node's own, so the nodes do not run in lock step.
        std::uint32_t state = static_cast<std::uint32_t>(node * 7919 + k * 104729 + 1);
        for (int i = 0; i < 1000; ++i) {
            state = state * 1664525u + 1013904223u;
            rt.scriptedRandom().values.push_back(static_cast<float>(state >> 8) / 16777216.0f);
        }
        DoorCall call(rt);
        std::function<void()> meet;
        if (atQ != nullptr) meet = [atQ] { pthread_barrier_wait(atQ); };
        auto caller = answerAndQuit(rt, true, 1 + (node + k) % 4, meet);
        if (call.run() != ExitStatus::kOrderly || files.stored.size() != PlayerRecord::kSize ||
            caller->closedAt < 0)
            return false;
        rt.line().onRead = nullptr;
        rt.line().onWrite = nullptr;
        std::copy(files.stored.begin(), files.stored.end(), last[padded(name)].begin());
        seen[padded(name)] = caller->lastSeen;
        out << "E " << caller->closedAt - caller->quitAt << "\n";
        for (std::size_t i = 0; i < files.waits.size(); ++i)
            out << "W " << i << " " << files.waits[i] << " "
                << (i < files.holds.size() ? files.holds[i] : 0) << "\n";
    }
    for (const auto& [name, bytes] : last) {
        out << "R ";
        for (unsigned char c : bytes) out << static_cast<int>(c) << ",";
        out << " " << seen[name] << "\n";
    }
    return static_cast<bool>(out);
}

struct Outcome {
    int plays = 0;
    std::size_t callers = 0;
    std::size_t records = 0;
    int lost = 0;
    int duplicated = 0;
    int wrongAccount = 0;           // a caller's account other than its table last showed
    std::vector<double> endOfCall;  // ms, Q to "Closing"
    std::vector<double> storeWaits, otherWaits;  // ms
    std::vector<double> storeHolds;              // ms the store held the lock
    double seconds = 0;
};

// One run of nodes on a ledger of `others` players, `plays` calls in all,
// each node's callers `names` names played in turn.
struct Run {
    int nodes, plays, names;
    bool together;
};

// Runs the nodes in `directory`, whose ledger holds `others` players (and
// is cut back to them after); `together`: each node's caller presses Q
// when every node's caller does.
bool runNodes(const std::string& directory, std::uint64_t others, const Run& run,
              Outcome& outcome) {
    const int nodes = run.nodes;
    const int plays = run.plays;
    const bool together = run.together;
    int gate[2];
    if (::pipe(gate) != 0) return false;
    // A barrier the forked nodes share, in memory they share.
    void* shared = ::mmap(nullptr, sizeof(pthread_barrier_t), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return false;
    auto* atQ = static_cast<pthread_barrier_t*>(shared);
    pthread_barrierattr_t attributes;
    pthread_barrierattr_init(&attributes);
    pthread_barrierattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_barrier_init(atQ, &attributes, static_cast<unsigned>(nodes));
    std::vector<pid_t> children;
    const double start = now();
    for (int node = 0; node < nodes; ++node) {
        const int mine = plays / nodes + (node < plays % nodes ? 1 : 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char byte;
            [[maybe_unused]] ssize_t rc = ::read(gate[0], &byte, 1);  // all start together
            bool played;
            {
                std::ofstream out(directory + "/node" + std::to_string(node) + ".out");
                played = runNode(directory, node, mine, run.names, together ? atQ : nullptr, out);
            }
            ::_exit(played ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    bool ok = true;
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    outcome.seconds = now() - start;
    outcome.plays = plays;
    pthread_barrier_destroy(atQ);
    ::munmap(shared, sizeof(pthread_barrier_t));
    if (!ok) return false;

    // What the nodes stored last, and the lock waits.
    std::map<std::string, std::string> expected;  // name -> record bytes
    std::map<std::string, std::string> lastSeen;  // name -> the account shown
    for (int node = 0; node < nodes; ++node) {
        std::ifstream in(directory + "/node" + std::to_string(node) + ".out");
        std::string kind;
        while (in >> kind) {
            if (kind == "W") {
                int phase;
                double seconds, held;
                in >> phase >> seconds >> held;
                (phase == 2 ? outcome.storeWaits : outcome.otherWaits).push_back(seconds * 1e3);
                if (phase == 2) outcome.storeHolds.push_back(held * 1e3);
            } else if (kind == "E") {
                double seconds;
                in >> seconds;
                outcome.endOfCall.push_back(seconds * 1e3);
            } else {
                std::string list, account;
                in >> list >> account;
                std::string bytes;
                std::stringstream values(list);
                for (std::string v; std::getline(values, v, ',');)
                    bytes.push_back(static_cast<char>(std::stoi(v)));
                expected[bytes.substr(0, PlayerRecord::kNameSize)] = bytes;
                lastSeen[bytes.substr(0, PlayerRecord::kNameSize)] = account;
            }
        }
    }
    // The callers' records are all after the other players'.
    const std::string ledgerPath = directory + "/" + LedgerFiles::kFileName;
    std::ifstream in(ledgerPath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(others * PlayerRecord::kSize));
    std::string ledger((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, int> seen;
    std::map<std::string, std::string> held;
    outcome.records = ledger.size() / PlayerRecord::kSize;
    for (std::size_t r = 0; r < outcome.records; ++r) {
        std::string bytes = ledger.substr(r * PlayerRecord::kSize, PlayerRecord::kSize);
        std::string name = bytes.substr(0, PlayerRecord::kNameSize);
        ++seen[name];
        held[name] = bytes;
    }
    outcome.callers = expected.size();
    for (const auto& [name, count] : seen)
        if (count > 1) outcome.duplicated += count - 1;
    for (const auto& [name, bytes] : expected) {
        auto it = held.find(name);
        if (it == held.end() || it->second != bytes) {
            ++outcome.lost;
            continue;
        }
        PlayerRecord::Bytes record{};
        std::copy(it->second.begin(), it->second.end(), record.begin());
        std::string account = NumberText::ofDouble(PlayerRecord::decode(record).account);
        account.erase(0, account.find_first_not_of(' '));
        if (account != lastSeen[name]) ++outcome.wrongAccount;
    }
    if (ledger.size() % PlayerRecord::kSize != 0) ++outcome.lost;  // a torn record
    std::filesystem::resize_file(ledgerPath, others * PlayerRecord::kSize);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    printMachine();
    std::string base;
    if (argc > 1) {
        base = argv[1];
    } else {
        char pattern[] = "/tmp/rattlebone-nodes-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return 1;
        base = pattern;
    }
    std::cout << "Ledger directory: " << base << "\n";
    Table table({"ledger", "nodes", "plays", "records lost", "duplicates", "accounts not as shown",
                 "store lock wait p50 ms", "p99 ms", "store holds lock p50 ms", "p99 ms",
                 "floor p50 ms", "p99 ms", "Q to \"Closing\" p50 ms", "p99 ms", "target",
                 "verdict"});
    for (std::uint64_t others : {10'000ull, 1'000'000ull, 10'000'000ull}) {
        const std::string directory = base + "/ledger-" + std::to_string(others);
        std::filesystem::create_directories(directory);
        const std::string ledgerPath = directory + "/" + LedgerFiles::kFileName;
        writeLedgerFile(ledgerPath, others, "06-14-1992");
        // On the disk before the runs, so that no store's sync pays for it.
        const int written = ::open(ledgerPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (written < 0 || ::fsync(written) != 0) return 1;
        ::close(written);
        const bool small = others <= 10'000;
        // On the large ledgers each node's caller plays twice, new and then
        // returning; on the small one six callers a node, in turn.
        std::vector<Run> runs = {small ? Run{1, 60, 6, false} : Run{1, 4, 1, false},
                                 small ? Run{16, 256, 6, true} : Run{16, 32, 1, true},
                                 small ? Run{64, 512, 6, true} : Run{64, 128, 1, true},
                                 small ? Run{128, 1024, 6, true} : Run{128, 256, 1, true}};
        if (small) runs.push_back(Run{64, 512, 6, false});
        for (const Run& run : runs) {
            Outcome o;
            if (!runNodes(directory, others, run, o)) {
                std::cerr << "a node failed its calls\n";
                return 1;
            }
            const std::vector<double> floor =
                lockWriteFloor(ledgerPath, directory + "/floor.lck", run.nodes);
            const bool baseline = run.nodes == 1;
            const bool whole = o.lost == 0 && o.duplicated == 0 && o.wrongAccount == 0;
            const bool fast = percentile(o.endOfCall, 99) <= 3 * percentile(floor, 99);
            const std::string nodes = std::to_string(run.nodes);
            table.add({std::to_string(others),
                       baseline       ? nodes + " (baseline)"
                       : run.together ? nodes + ", Q at once"
                                      : nodes + ", back to back",
                       std::to_string(o.plays), std::to_string(o.lost),
                       std::to_string(o.duplicated), std::to_string(o.wrongAccount),
                       fixed(percentile(o.storeWaits, 50), 3), fixed(percentile(o.storeWaits, 99), 3),
                       fixed(percentile(o.storeHolds, 50), 3), fixed(percentile(o.storeHolds, 99), 3),
                       fixed(percentile(floor, 50), 3), fixed(percentile(floor, 99), 3),
                       fixed(percentile(o.endOfCall, 50), 2), fixed(percentile(o.endOfCall, 99), 2),
                       run.together ? "0 lost; Q to \"Closing\" p99 <= 3 x floor p99" : "0 lost",
                       verdict(whole && (!run.together || fast))});
        }
        std::filesystem::remove_all(directory);
    }
    if (argc <= 1) std::filesystem::remove_all(base);
    table.print("Many nodes: calls on every node at once, against the bare lock, pwrite and "
                "fdatasync");
    return 0;
}
