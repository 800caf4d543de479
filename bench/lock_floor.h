#pragma once

#include <string>
#include <vector>

namespace rattlebone::bench {

// The floor under any store of many nodes at once: `processes` processes,
// started together, each taking the same whole-file lock on `lockPath`
// (blocked), writing one 50-byte record past the end of `ledgerPath` with
// one pwrite, syncing it (fdatasync) and letting the lock go. The result
// holds each process's milliseconds from the start to the lock let go;
// empty when a process failed. The records written are cut off again.
std::vector<double> lockWriteFloor(const std::string& ledgerPath, const std::string& lockPath,
                                   int processes);

}  // namespace rattlebone::bench
