// Many nodes: 16, 64 and 128 processes (forked), each a node of one BBS
// playing whole remote calls in-process on a scripted machine, all against
// one ledger of 10,000 other players in one shared directory. Each node has
// callers of its own (a caller is never on two nodes at once), played new
// and returning in turn; each call plays a few sets and quits with Q. In
// the judged runs every node's caller presses Q at the same moment (the
// nodes meet at a barrier before each Q): the stores of all nodes at once.
// One run plays the calls back to back instead, every process busy all
// the time (a load far beyond a board's, on more processes than cores).
// Figures: records lost (a caller missing from the ledger, there twice, not
// holding what its last call stored, or holding another account than the
// table last showed its caller), how long a store waited for the ledger's
// lock, and the end of the call: Q to "Closing" on the caller's line. The
// baseline is one node alone playing the same calls: the lock then never
// waits for another node.
//
//   bench_many_nodes [DIRECTORY]   (default: a fresh directory in /tmp)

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
#include "ledger/ledger_files.h"
#include "ledger/player_record.h"
#include "text/number_text.h"

using namespace rattlebone;
using namespace rattlebone::bench;
using rattlebone::testing::ScriptedRuntime;

namespace {

constexpr int kNamesPerNode = 6;
constexpr std::uint64_t kOtherPlayers = 10000;

// The door's files, with the time of every lock call noted: a call takes
// the ledger's lock three times (the month check, the check-in, the store).
// The last record written to the ledger is kept: what the call stored.
class LockTimingFiles final : public FileService {
  public:
    explicit LockTimingFiles(FileService& inner) : inner_(inner) {}
    std::vector<double> waits;  // seconds, in call order
    std::vector<double> holds;  // seconds from the lock taken to its file closed
    std::string stored;         // the bytes of the last record written to the ledger

    void setReadCheck(std::function<void()> check) override {
        inner_.setReadCheck(std::move(check));
    }
    int openTextInput(const std::string& p, Where w) override { return inner_.openTextInput(p, w); }
    bool atEnd(int h) override { return inner_.atEnd(h); }
    std::string readLine(int h, Where w) override { return inner_.readLine(h, w); }
    int openRecordFile(const std::string& p, int n, Where w) override {
        int handle = inner_.openRecordFile(p, n, w);
        if (p == LedgerFiles::kLockName) lockHandle_ = handle;
        if (p == LedgerFiles::kFileName) ledgerHandle_ = handle;
        return handle;
    }
    std::uint64_t length(int h, Where w) override { return inner_.length(h, w); }
    Identity identity(int h, Where w) override { return inner_.identity(h, w); }
    bool readRecord(int h, std::uint64_t n, std::span<unsigned char> r, Where w) override {
        return inner_.readRecord(h, n, r, w);
    }
    std::uint64_t readRecords(int h, std::uint64_t f, std::uint64_t c, std::span<unsigned char> b,
                              Where w) override {
        return inner_.readRecords(h, f, c, b, w);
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
    int openAppend(const std::string& p, Where w) override { return inner_.openAppend(p, w); }
    void write(int h, std::string_view b, Where w) override { inner_.write(h, b, w); }
    void remove(const std::string& p, Where w) override { inner_.remove(p, w); }
    EntryKind entryKind(const std::string& p) override { return inner_.entryKind(p); }
    std::vector<std::string> spellingsOf(const std::string& p) override {
        return inner_.spellingsOf(p);
    }
    bool renameIfFree(const std::string& f, const std::string& t, Where w) override {
        return inner_.renameIfFree(f, t, w);
    }
    bool copyIfFree(const std::string& f, const std::string& t, Where w) override {
        return inner_.copyIfFree(f, t, w);
    }
    std::string resolvedPath(const std::string& p) override { return inner_.resolvedPath(p); }
    void replaceFile(const std::string& p, std::string_view c, Where w) override {
        inner_.replaceFile(p, c, w);
    }
    int openReplacement(const std::string& p, Where w) override {
        return inner_.openReplacement(p, w);
    }
    void putInPlace(int h, Where w) override { inner_.putInPlace(h, w); }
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
    int openCount() const override { return inner_.openCount(); }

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

    FileService& inner_;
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
bool runNode(const std::string& directory, int node, int plays, pthread_barrier_t* atQ,
             std::ostream& out) {
    std::map<std::string, PlayerRecord::Bytes> last;
    std::map<std::string, std::string> seen;
    for (int k = 0; k < plays; ++k) {
        const std::string name = callerName(node, k % kNamesPerNode);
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

// Runs `nodes` processes playing `plays` calls in all in a fresh ledger;
// `together`: each node's caller presses Q when every node's caller does.
bool runNodes(const std::string& base, int nodes, int plays, bool together, Outcome& outcome) {
    const std::string directory = base + "/ledger-" + std::to_string(nodes);
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    writeLedgerFile(directory + "/" + LedgerFiles::kFileName, kOtherPlayers, "06-14-1992");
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
                played = runNode(directory, node, mine, together ? atQ : nullptr, out);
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
    std::ifstream in(directory + "/" + LedgerFiles::kFileName, std::ios::binary);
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
    outcome.records -= kOtherPlayers;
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
    std::filesystem::remove_all(directory);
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
    Table table({"nodes", "plays", "callers", "their records", "records lost", "duplicates",
                 "accounts not as shown", "store lock wait p50 ms", "p99 ms", "max ms",
                 "Q to \"Closing\" p50 ms", "p99 ms", "store holds lock p50 ms", "p99 ms",
                 "plays/s", "target", "verdict"});
    struct Run {
        int nodes, plays;
        bool together;
    };
    double single = 0;  // one node's Q to "Closing", p50
    for (Run run : {Run{1, 60, false}, Run{16, 256, true}, Run{64, 512, true}, Run{128, 1024, true},
                    Run{64, 512, false}}) {
        Outcome o;
        if (!runNodes(base, run.nodes, run.plays, run.together, o)) {
            std::cerr << "a node failed its calls\n";
            return 1;
        }
        const bool baseline = run.nodes == 1;
        if (baseline) single = percentile(o.endOfCall, 50);
        const bool whole = o.lost == 0 && o.duplicated == 0 && o.wrongAccount == 0;
        const bool timed = run.nodes == 64 && run.together;
        const bool fast = !timed || percentile(o.endOfCall, 99) <= 10 * single;
        const std::string nodes = std::to_string(run.nodes);
        table.add({baseline       ? nodes + " (baseline)"
                   : run.together ? nodes + ", Q at once"
                                  : nodes + ", back to back",
                   std::to_string(o.plays), std::to_string(o.callers), std::to_string(o.records),
                   std::to_string(o.lost), std::to_string(o.duplicated),
                   std::to_string(o.wrongAccount), fixed(percentile(o.storeWaits, 50), 3),
                   fixed(percentile(o.storeWaits, 99), 3), fixed(percentile(o.storeWaits, 100), 3),
                   fixed(percentile(o.endOfCall, 50), 2), fixed(percentile(o.endOfCall, 99), 2),
                   fixed(percentile(o.storeHolds, 50), 3), fixed(percentile(o.storeHolds, 99), 3),
                   fixed(o.plays / o.seconds, 0),
                   baseline ? ""
                   : timed  ? "0 lost; p99 <= 10 x one node's p50"
                            : "0 lost",
                   baseline ? "" : verdict(whole && fast)});
    }
    if (argc <= 1) std::filesystem::remove_all(base);
    table.print("Many nodes: one ledger of 10,000 players, calls on every node at once");
    return 0;
}
