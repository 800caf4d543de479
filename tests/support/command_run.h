#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/door_process.h"

namespace rattlebone::testing {

// The built binary run as a sysop runs a command from a shell or from
// cron: in a directory of the test's, with nothing on standard input and
// its standard output and standard error each kept apart.
class CommandRun {
  public:
    explicit CommandRun(std::filesystem::path directory) : directory_(std::move(directory)) {}
    ~CommandRun();  // kills and reaps a child still running
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;

    // Starts the binary with `arguments` (not including the program name).
    void start(const std::vector<std::string>& arguments);
    bool running();
    void signal(int signal);
    // Waits for the end; kills the child at the timeout and says so.
    ProcessEnd wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::string out() const { return contents(out_); }
    std::string err() const { return contents(err_); }

  private:
    static std::string contents(int file);

    std::filesystem::path directory_;
    int out_ = -1;
    int err_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    ProcessEnd end_;
};

// What a finished command left.
struct CommandResult {
    ProcessEnd end;
    std::string out;
    std::string err;
};

// Runs the binary with `arguments` in `directory` to its end.
CommandResult runCommand(const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace rattlebone::testing
