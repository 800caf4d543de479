#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_terminal.h"
#include "support/scratch_directory.h"

namespace rattlebone::testing {

// How a child process ended.
struct ProcessEnd {
    enum class Kind { kExited, kSignalled, kTimedOut };
    Kind kind = Kind::kTimedOut;
    int value = 0;  // the exit status, or the signal number

    static ProcessEnd exited(int status) { return {Kind::kExited, status}; }
    static ProcessEnd signalled(int signal) { return {Kind::kSignalled, signal}; }
    bool operator==(const ProcessEnd&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ProcessEnd& end);

// The door binary run as a child process whose controlling terminal, and
// standard input, output and error, are the slave side of `console`. It
// runs in its own scratch directory. Further terminals (the caller's line,
// opened by the door through its slave path) can be attached so that they
// are drained while this object waits.
class DoorProcess {
  public:
    explicit DoorProcess(PtyTerminal& console);
    ~DoorProcess();  // kills and reaps a child still running
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    const ScratchDirectory& directory() const { return directory_; }
    PtyTerminal& console() { return console_; }

    // Drained whenever this object waits, beside the console.
    void attach(PtyTerminal& terminal) { attached_.push_back(&terminal); }
    // `parentDescriptor` is given to the child as `childDescriptor`.
    void passDescriptor(int parentDescriptor, int childDescriptor) {
        passed_.emplace_back(parentDescriptor, childDescriptor);
    }
    // A program (with its arguments) that runs the door binary, such as a
    // memory checker; the door's path and arguments follow it.
    void setLauncher(std::vector<std::string> launcher) { launcher_ = std::move(launcher); }
    // Another program started in the door's place, by its full path: a
    // caller's client (telnet) that reaches a door started elsewhere.
    void setProgram(std::string path) { program_ = std::move(path); }
    // NAME=VALUE added to (or replacing in) the child's environment.
    void setEnvironment(const std::string& assignment) { environment_.push_back(assignment); }
    // The signals the child starts with blocked, and those it starts with
    // ignored, as a board may hand them down; by default none is blocked
    // and every signal has its default action.
    void setStartingMask(const sigset_t& blocked) { startingMask_ = blocked; }
    void ignoreAtStart(int signal) { ignoredAtStart_.push_back(signal); }
    // Before start: the console is not made the child's controlling
    // terminal, as for a door started by a service that has none. Closing
    // it then sends the door no SIGHUP: only its descriptors tell.
    void withoutControllingTerminal() { controllingTerminal_ = false; }

    // Starts the binary with `arguments` (not including the program name).
    void start(const std::vector<std::string>& arguments);
    pid_t pid() const { return pid_; }
    bool running();

    void signal(int signal);
    // Waits for the end of the child, draining the terminals meanwhile; on
    // a timeout kills it and says so.
    ProcessEnd waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the console screen to satisfy `done`, draining the attached
    // terminals too.
    bool waitForConsole(const std::function<bool(const PtyTerminal&)>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool waitForConsole(const std::string& text,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Drains every terminal without waiting.
    void pump();

    // Before start: the door's standard error goes to a file of its own
    // rather than the console, so that what it writes there is told apart
    // from what it paints (a command shell started from the door writes
    // its prompt there too).
    void captureStandardError();
    // Everything the door has written to its standard error so far ("" when
    // it is not captured).
    std::string standardError() const;

    // CPU time (user + system) the child has used so far, from
    // /proc/PID/stat; negative when it cannot be read.
    std::chrono::milliseconds cpuTime() const;

    // The terminal type and locale the child runs with.
    static std::string terminalType();
    static std::string utf8Locale();

  private:
    PtyTerminal& console_;
    std::vector<PtyTerminal*> attached_;
    std::vector<std::pair<int, int>> passed_;
    std::vector<std::string> environment_;
    sigset_t startingMask_{};
    std::vector<int> ignoredAtStart_;
    bool controllingTerminal_ = true;
    std::vector<std::string> launcher_;
    std::string program_;  // "" for the door binary
    ScratchDirectory directory_;
    int errorFile_ = -1;  // the child's standard error when captured (a memory file)
    pid_t pid_ = -1;
    bool reaped_ = false;
    ProcessEnd end_;
};

}  // namespace rattlebone::testing
