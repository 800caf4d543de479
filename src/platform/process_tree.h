#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace rattlebone {

// The processes descended from this one, read from the process table in
// /proc: its children and theirs, down to the last generation. Children in
// `spared` (and all that descend from them) are left out, so that processes
// the door had before a piece of work are not taken for that work's.
class ProcessTree {
  public:
    struct Member {
        pid_t pid = 0;
        pid_t parent = 0;
        pid_t group = 0;
        char state = '?';  // as in /proc/<pid>/stat: 'Z' ended, 'T' stopped, ...
    };

    // The door's own children as they are now.
    static std::vector<pid_t> children();

    // The descendants now, parents before their children.
    static std::vector<Member> descendants(const std::vector<pid_t>& spared);

    // The descendants once none has a stop pending on it (a stop signal sent
    // but not yet acted on), so that a job stopped just before a look is
    // seen stopped. Between looks the door pauses 1 ms, then twice as long
    // each time; after `bound` the descendants are taken as they are, one
    // whose stop is still pending as stopped ('T').
    static std::vector<Member> settledDescendants(const std::vector<pid_t>& spared,
                                                  std::chrono::milliseconds bound);

    // Ends every descendant (less the spared): SIGHUP and SIGCONT to each and
    // to each process group they lead, SIGKILL once `grace` has passed, and
    // reaps those that are the door's children. Returns when none is left,
    // or after `bound` whatever is left.
    static void endAll(const std::vector<pid_t>& spared, std::chrono::milliseconds grace,
                       std::chrono::milliseconds bound);

    // Reaps `pid` if it is the door's child and has ended; true when it is
    // gone (reaped now, or not the door's child at all).
    static bool reap(pid_t pid);
};

}  // namespace rattlebone
