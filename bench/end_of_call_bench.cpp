// End of a call: the store of the caller's play and the two score bulletins
// rewritten from the ledger, against ledgers of 1,000 to 1,000,000 records
// (the caller's record the last one). Figures, the file in the page cache:
// the store in-process (wall time from the call to its return), its time
// beyond the syncs per record and beside the bare read (the same ratio at
// every size is linear growth), and the built door's time from the
// caller's Q to "Closing" on the caller's line. The baselines, measured in the same run: a bare
// sequential read of the same file (read(2) in 64 KiB blocks, nothing
// else), and the syncs every store makes whatever the ledger's size (one
// record written and flushed, two small files replaced and flushed).
//
// The ledger's lock, as another node meets it: how long the store holds it,
// and how long the bulletins do. They are read and written without it and
// take it only to be put in place (a sync and a rename each, after the
// check that the ledger is still the file read), so their hold should not
// grow with the ledger, however long their building takes beside it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "door/call_parts.h"
#include "ledger/ledger_files.h"
#include "ledger/player_record.h"
#include "platform/file_guard.h"
#include "support/forwarding_files.h"
#include "support/scripted_runtime.h"

using namespace rattlebone;
using namespace rattlebone::bench;
using rattlebone::testing::ProcessEnd;
using rattlebone::testing::ScriptedRuntime;

namespace {

// The door's files, with every hold of the ledger's lock noted: when it was
// taken and when its file was closed, let go.
class LockWatch final : public rattlebone::testing::ForwardingFiles {
  public:
    using ForwardingFiles::ForwardingFiles;
    struct Hold {
        double taken = 0;
        double released = -1;
    };
    std::vector<Hold> holds;

    int openRecordFile(const std::string& p, int n, Where w) override {
        const int handle = inner().openRecordFile(p, n, w);
        if (p == LedgerFiles::kLockName) lockHandle_ = handle;
        return handle;
    }
    bool tryLockExclusive(int h, Where w) override {
        return taken(h, inner().tryLockExclusive(h, w));
    }
    bool lockExclusiveWithin(int h, double seconds, Where w) override {
        return taken(h, inner().lockExclusiveWithin(h, seconds, w));
    }
    void close(int h) override {
        inner().close(h);
        if (h == lockHandle_ && !holds.empty() && holds.back().released < 0)
            holds.back().released = now();
        if (h == lockHandle_) lockHandle_ = -1;
    }

  private:
    bool taken(int h, bool locked) {
        if (locked && h == lockHandle_) holds.push_back({now(), -1});
        return locked;
    }
    int lockHandle_ = -1;
};

// Reads the whole file in 64 KiB blocks; the bytes read.
std::uint64_t bareRead(const std::string& path) {
    static std::vector<char> buffer(64 * 1024);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint64_t total = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
        total += static_cast<std::uint64_t>(got);
    ::close(fd);
    return total;
}

// Repeats `run` until `budget` seconds have gone (at least `least` times,
// at most `most`) after one pass that warms the cache; milliseconds.
template <typename Run>
std::vector<double> timed(Run run, int least, int most, double budget) {
    run();
    std::vector<double> times;
    const double start = now();
    while (static_cast<int>(times.size()) < most &&
           (static_cast<int>(times.size()) < least || now() - start < budget)) {
        const double t = now();
        run();
        times.push_back((now() - t) * 1e3);
    }
    return times;
}

// The syncs of a store: one record written and flushed, and two files of
// the bulletins' sizes replaced, in the ledger's directory.
double syncsMs(ScriptedRuntime& rt) {
    FileService& files = rt.files();
    const std::string ansi = rt.fileBytes("RATLBONE.BBS");
    const std::string plain = rt.fileBytes("RATLBONE.SCR");
    PlayerRecord::Bytes bytes = PlayerRecord{}.encode();
    std::vector<double> times = timed(
        [&] {
            FileGuard file(files, files.openRecordFile("sync-probe.dat", PlayerRecord::kSize));
            files.writeRecord(file.handle(), 1, bytes);
            files.replaceFile("sync-probe.bbs", ansi);
            files.replaceFile("sync-probe.scr", plain);
        },
        9, 31, 1.0);
    return percentile(times, 50);
}

// The built door's Q to "Closing" on this ledger, milliseconds per call.
std::vector<double> doorEndOfCall(const std::string& ledger, std::uint64_t records, int calls) {
    std::vector<double> times;
    for (int i = 0; i < calls; ++i) {
        RemoteCall call(playerName(records), [&](const std::string& directory) {
            const std::string copy = directory + "/" + LedgerFiles::kFileName;
            std::filesystem::copy_file(ledger, copy);
            // On the disk before the call, as a board's ledger is: the
            // store's sync then writes its own record, not the whole copy.
            int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
            ::fsync(fd);
            ::close(fd);
        });
        if (!call.toBetPrompt()) return {};
        const std::size_t at = call.line.received().size();
        const double start = now();
        call.line.send("q\r");
        if (call.waitOnLine("Closing ", at, std::chrono::seconds(60)) == std::string::npos)
            return {};
        times.push_back((now() - start) * 1e3);
        if (call.door.waitExit(std::chrono::seconds(20)) != ProcessEnd::exited(0)) return {};
    }
    return times;
}

}  // namespace

int main() {
    printMachine();
    Table table({"records", "store + bulletins ms (p50)", "beyond the syncs, ns per record",
                 "bare read ms", "syncs ms", "beyond the syncs / bare read",
                 "store / (3 x bare + syncs)", "Q to \"Closing\" ms (door, p50)", "target",
                 "verdict"});
    Table lock({"records", "store holds the lock ms (p50)", "bulletins built off it ms (p50)",
                "bulletins hold it ms (p50)", "p90 ms", "target", "verdict"});
    double firstHold = 0;  // the bulletins' hold on the smallest ledger
    for (std::uint64_t records : {1000ull, 10000ull, 100000ull, 1000000ull}) {
        ScriptedRuntime rt("LOCAL");
        const std::string ledger = rt.path(LedgerFiles::kFileName);
        // Played yesterday, so that every check-in of the caller is let in.
        writeLedgerFile(ledger, records, "06-14-1992");
        LockWatch watch(rt.fileService());
        rt.routeFiles(&watch);
        CallParts call(rt);
        call.config = DoorConfig::forLocalCall();
        call.context.playsPerDay = "30000";
        // The first store warms the cache and is not counted.
        std::vector<double> store, storeHolds, building, bulletinHolds;
        for (int i = 0; i <= (records >= 1000000 ? 5 : 15); ++i) {
            call.context.callerName = playerName(records);
            call.ledger.checkIn();
            call.ledger.record().account += 1;
            watch.holds.clear();
            const double t = now();
            call.ledger.store();
            if (i == 0) continue;
            store.push_back((now() - t) * 1e3);
            // The store's hold, then the bulletins'.
            if (watch.holds.size() != 2 || watch.holds[1].released < 0) {
                std::cerr << "a store took the lock " << watch.holds.size() << " times\n";
                return 1;
            }
            storeHolds.push_back((watch.holds[0].released - watch.holds[0].taken) * 1e3);
            building.push_back((watch.holds[1].taken - watch.holds[0].released) * 1e3);
            bulletinHolds.push_back((watch.holds[1].released - watch.holds[1].taken) * 1e3);
        }
        rt.routeFiles(nullptr);
        std::uint64_t read = 0;
        std::vector<double> bare = timed([&] { read = bareRead(ledger); }, 9, 31, 1.0);
        if (read != records * PlayerRecord::kSize) {
            std::cerr << "the bare read read " << read << " bytes\n";
            return 1;
        }
        const double syncs = syncsMs(rt);
        // The built door keeps this machine's date: its ledger is of today
        // (one of an earlier month would be purged).
        const std::string today = rt.path("today.dat");
        writeLedgerFile(today, records, todayText());
        const std::vector<double> door = doorEndOfCall(today, records, records >= 1000000 ? 3 : 5);
        if (door.empty()) {
            std::cerr << "the built door's call did not end in order\n";
            return 1;
        }
        const double ms = percentile(store, 50);
        const double bareMs = percentile(bare, 50);
        const double bound = 3 * bareMs + syncs;
        const bool judged = records == 1000000;
        const double beyond = std::max(ms - syncs, 0.0);
        table.add({std::to_string(records), fixed(ms, 2),
                   fixed(beyond * 1e6 / static_cast<double>(records), 1), fixed(bareMs, 2),
                   fixed(syncs, 2), fixed(beyond / bareMs, 2), fixed(ms / bound, 2),
                   fixed(percentile(door, 50), 1), judged ? "<= 3 x bare + syncs" : "",
                   judged ? verdict(ms <= bound) : ""});
        const double hold = percentile(bulletinHolds, 50);
        if (records == 1000) firstHold = hold;
        lock.add({std::to_string(records), fixed(percentile(storeHolds, 50), 3),
                  fixed(percentile(building, 50), 3), fixed(hold, 3),
                  fixed(percentile(bulletinHolds, 90), 3),
                  judged ? "<= 2 x the hold at 1,000 records" : "",
                  judged ? verdict(hold <= 2 * firstHold) : ""});
    }
    table.print("End of call: store and both bulletins, the file in the page cache");
    lock.print("The ledger's lock at the end of a call: the bulletins take it for the renames");
    return 0;
}
