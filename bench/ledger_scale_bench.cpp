// Ledger scale: check-in against ledgers of 1,000 to 1,000,000 records,
// with the caller's record the last one and with the caller absent (a new
// player: every record is looked at). Figures: wall time per check-in (the
// file in the page cache), read calls made, and time per record. The
// baseline is the least a scan can do: the same file read in the same
// chunks with each record's name compared, and nothing else.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "bench_support.h"
#include "door/call_parts.h"
#include "ledger/ledger_files.h"
#include "ledger/player_record.h"
#include "support/scripted_runtime.h"

using namespace rattlebone;
using namespace rattlebone::bench;
using rattlebone::testing::ScriptedRuntime;

namespace {

// The least a scan for `name` can do: read in the ledger's own chunks and
// compare names.
std::uint64_t bareScan(const std::string& path, const std::string& name) {
    constexpr std::size_t kChunk = 512 * PlayerRecord::kSize;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(kChunk);
    std::uint64_t n = 0, found = 0;
    off_t at = 0;
    for (ssize_t got; !found && (got = ::pread(fd, buffer.data(), kChunk, at)) > 0; at += got) {
        for (ssize_t i = 0; i + 50 <= got; i += 50) {
            ++n;
            if (std::memcmp(buffer.data() + i, name.data(), PlayerRecord::kNameSize) == 0) {
                found = n;
                break;
            }
        }
    }
    ::close(fd);
    return found;
}

}  // namespace

int main() {
    printMachine();
    Table table({"records", "caller", "check-in ms (p50)", "read calls", "ns per record",
                 "bare scan ms", "/ bare scan", "target", "verdict"});
    double firstPerRecord = 0;
    for (std::uint64_t records : {1000ull, 10000ull, 100000ull, 1000000ull}) {
        ScriptedRuntime rt("LOCAL");
        writeLedgerFile(rt.path(LedgerFiles::kFileName), records, rt.clock().dateText());
        for (bool absent : {false, true}) {
            const std::string caller = absent ? playerName(records + 1) : playerName(records);
            CallParts call(rt);
            call.context.playsPerDay = "3";
            const int reps = records >= 1000000 ? 9 : 31;
            std::vector<double> times, bare;
            std::uint64_t reads = 0;
            for (int i = 0; i < reps + 1; ++i) {
                call.context.callerName = caller;
                const std::uint64_t readsBefore = rt.fileService().readCalls();
                double start = now();
                call.ledger.checkIn();
                double took = now() - start;
                reads = rt.fileService().readCalls() - readsBefore;
                start = now();
                std::uint64_t at = bareScan(rt.path(LedgerFiles::kFileName), caller);
                double bareTook = now() - start;
                if (call.ledger.recordNumber() != (absent ? records + 1 : records) ||
                    at != (absent ? 0 : records)) {
                    std::cerr << "the check-in found the wrong record\n";
                    return 1;
                }
                if (i == 0) continue;  // the first pass warms the cache
                times.push_back(took * 1e3);
                bare.push_back(bareTook * 1e3);
            }
            const double ms = percentile(times, 50);
            const double perRecord = ms * 1e6 / static_cast<double>(records);
            if (firstPerRecord == 0) firstPerRecord = perRecord;
            const bool judged = records == 1000000;
            table.add({std::to_string(records), absent ? "absent" : "last", fixed(ms, 3),
                       std::to_string(reads), fixed(perRecord, 1), fixed(percentile(bare, 50), 3),
                       fixed(ms / percentile(bare, 50), 1) + "x", judged ? "<= 100 ms" : "",
                       judged ? verdict(ms <= 100) : ""});
        }
    }
    table.print("Ledger scale: one check-in, the file in the page cache");
    return 0;
}
