#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/scripted_runtime.h"

// Helpers shared by the fuzz targets.
namespace rattlebone::fuzzing {

// Stops the run with a message: libFuzzer saves the input as a crash.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool ok, const char* what) {
    if (!ok) broken(what);
}

// One scripted machine for the whole fuzzing process, built once (it makes
// a temporary directory of its own).
inline testing::ScriptedRuntime& sharedRuntime() {
    static testing::ScriptedRuntime runtime("FUZZ.CFG");
    return runtime;
}

// Puts the shared machine back as a fresh one leaves it, so that no input
// sees what an earlier one did and nothing the runtime records grows from
// input to input.
inline void resetRuntime(testing::ScriptedRuntime& rt) {
    rt.line().close();
    rt.line().setTelnet(TelnetRole::kNone);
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
    rt.waitsAsked.clear();
    rt.pauseSteps = 0;
}

// A directory for the inputs' files, made once per process and removed at
// its exit: in memory (/dev/shm) where the machine has it, since rewriting
// a file on a journalling disk many thousand times a second would spend
// the run waiting on the disk.
inline const std::string& scratchDirectory() {
    static const std::string directory = [] {
        for (const char* parent :
             {"/dev/shm", const_cast<const char*>(std::getenv("TMPDIR")), "/tmp"}) {
            if (parent == nullptr || *parent == '\0') continue;
            std::string pattern = std::string(parent) + "/rattlebone-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr) return pattern;
        }
        broken("cannot make a scratch directory");
    }();
    static const struct Remover {
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
        }
    } remover;
    return directory;
}

inline std::string scratchPath(const std::string& name) {
    return scratchDirectory() + "/" + name;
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

}  // namespace rattlebone::fuzzing
