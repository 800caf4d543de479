#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/scripted_runtime.h"

// Helpers shared by the fuzz targets.
namespace rattlebone::fuzzing {

// One scripted machine for the whole fuzzing process: its temporary
// directory is made once, and every input's files are written into it.
inline testing::ScriptedRuntime& sharedRuntime() {
    static testing::ScriptedRuntime runtime("FUZZ.CFG");
    return runtime;
}

// Puts the shared machine back as a fresh one leaves it, so that no input
// sees what an earlier one did and nothing the runtime records grows from
// input to input.
inline void resetRuntime(testing::ScriptedRuntime& rt) {
    rt.line().close();
    rt.line().sent.clear();
    rt.line().received.clear();
    rt.line().openStrings.clear();
    rt.line().onRead = nullptr;
    rt.line().onWrite = nullptr;
    rt.ports().reads.clear();
    rt.ports().writes.clear();
    rt.ports().registers.clear();
    rt.setCarrier(true);
    rt.console() = ConsoleModel{};
    rt.scriptedClock().elapsed = 0;
    rt.files().closeAll();
    rt.presents = 0;
    rt.waits = 0;
    rt.pauseSteps = 0;
}

// Replaces the file's contents with the bytes (one open, one write).
inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Stops the run with a message: libFuzzer saves the input as a crash.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool ok, const char* what) {
    if (!ok) broken(what);
}

}  // namespace rattlebone::fuzzing
