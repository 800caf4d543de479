#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rattlebone {

// The sysop's interactive shell and every job it starts. The shell runs in
// a process group of its own that owns the sysop's terminal while it runs,
// so keys such as Ctrl+C typed in it are the shell's. While it runs the
// door is the reaper of whatever the shell leaves behind, so that when the
// call ends meanwhile all of it (the shell, its jobs in their own groups,
// in the background or stopped) is hung up and waited for.
class SysopShell {
  public:
    // What the wait for the shell watches besides the shell itself.
    struct CallWatch {
        int wake = -1;                // readable when a termination signal has come
        int line = -1;                // the caller's line, whose hang-up wakes the wait (-1: none)
        bool lineWakes = true;        // a hang-up of `line` wakes a poll on it by itself
        std::function<bool()> gone;   // whether the call is over
        std::function<void()> woken;  // empties `wake` after it woke the wait
    };

    // The sysop's shell: SHELL, else /bin/sh.
    static std::string program();
    // The word the banner gives for leaving `program` (see ShellStart).
    static std::string exitWord(const std::string& program);

    // Runs `program` until the sysop leaves it, or until the call ends, in
    // which case everything the shell started is ended before this returns.
    // Returns the failure code when the shell could not be started.
    std::optional<int> run(const std::string& program, const CallWatch& call);

    // Reaps the processes left running by an earlier shell that have ended
    // since, so that none stays a zombie of the door.
    void reapLeftovers();

  private:
    // Waits for the shell to end or the call to be over; true for the latter.
    static bool waitForShell(pid_t shell, const CallWatch& call);
    // After a normal exit: keeps the jobs left running for reaping later and
    // hangs up stopped ones, as the system does with a stopped job whose
    // shell has gone.
    void adoptLeftovers(const std::vector<pid_t>& spared);

    std::vector<pid_t> leftovers_;
};

}  // namespace rattlebone
