#include "platform/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace rattlebone {
namespace {

// One line of /proc/<pid>/stat: the state, parent and process group follow
// the command's name, which is in parentheses and may hold any character.
bool readMember(pid_t pid, ProcessTree::Member& member) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char line[512];
    ssize_t got = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (got <= 0) return false;
    line[got] = '\0';
    const char* close = std::strrchr(line, ')');
    if (close == nullptr) return false;
    char state = '?';
    int parent = 0, group = 0;
    if (std::sscanf(close + 1, " %c %d %d", &state, &parent, &group) != 3) return false;
    member = {pid, static_cast<pid_t>(parent), static_cast<pid_t>(group), state};
    return true;
}

std::vector<ProcessTree::Member> processTable() {
    std::vector<ProcessTree::Member> table;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return table;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        ProcessTree::Member member;
        if (readMember(static_cast<pid_t>(pid), member)) table.push_back(member);
    }
    ::closedir(proc);
    return table;
}

// Whether a signal that will stop `pid` has been sent to it and not yet
// acted on: SIGSTOP always, the terminal's stops where the process neither
// blocks, ignores nor catches them. Read from /proc/<pid>/status, whose
// pending sets are read under the lock the process takes to act on them.
bool stopPending(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* status = std::fopen(path, "re");
    if (status == nullptr) return false;
    unsigned long long pending = 0, held = 0, mask = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "SigPnd: %llx", &mask) == 1 ||
            std::sscanf(line, "ShdPnd: %llx", &mask) == 1)
            pending |= mask;
        else if (std::sscanf(line, "SigBlk: %llx", &mask) == 1 ||
                 std::sscanf(line, "SigIgn: %llx", &mask) == 1 ||
                 std::sscanf(line, "SigCgt: %llx", &mask) == 1)
            held |= mask;
    }
    std::fclose(status);
    auto bit = [](int signal) { return 1ULL << (signal - 1); };
    const unsigned long long stops = (bit(SIGTSTP) | bit(SIGTTIN) | bit(SIGTTOU)) & ~held;
    return (pending & (bit(SIGSTOP) | stops)) != 0;
}

// Waits up to `timeoutMs` for one of `members` to end (a pidfd becomes
// readable when its process ends, whoever its parent is). Without pidfds
// this is a plain pause.
void waitForAnEnd(const std::vector<ProcessTree::Member>& members, int timeoutMs) {
    constexpr std::size_t kWatched = 64;
    pollfd fds[kWatched];
    nfds_t count = 0;
    for (const ProcessTree::Member& member : members) {
        if (count == kWatched) break;
        int fd = static_cast<int>(::syscall(SYS_pidfd_open, member.pid, 0));
        if (fd >= 0) {
            fds[count++] = pollfd{fd, POLLIN, 0};
        } else if (errno == ESRCH) {
            timeoutMs = 0;  // already gone: read the table again at once
        }
    }
    ::poll(fds, count, timeoutMs);
    for (nfds_t i = 0; i < count; ++i) ::close(fds[i].fd);
}

}  // namespace

std::vector<pid_t> ProcessTree::children() {
    const pid_t self = ::getpid();
    std::vector<pid_t> children;
    for (const Member& member : processTable())
        if (member.parent == self) children.push_back(member.pid);
    return children;
}

std::vector<ProcessTree::Member> ProcessTree::descendants(const std::vector<pid_t>& spared) {
    const pid_t self = ::getpid();
    std::multimap<pid_t, Member> byParent;
    for (const Member& member : processTable()) byParent.emplace(member.parent, member);
    std::vector<Member> found;
    std::vector<pid_t> parents{self};
    while (!parents.empty()) {
        pid_t parent = parents.back();
        parents.pop_back();
        auto [first, last] = byParent.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            const Member& child = it->second;
            if (parent == self &&
                std::find(spared.begin(), spared.end(), child.pid) != spared.end())
                continue;
            found.push_back(child);
            parents.push_back(child.pid);
        }
    }
    return found;
}

std::vector<ProcessTree::Member> ProcessTree::settledDescendants(
    const std::vector<pid_t>& spared, std::chrono::milliseconds bound) {
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = steady_clock::now() + bound;
    int pauseMs = 1;
    for (;;) {
        std::vector<pid_t> pending;
        // One stopped already is not woken by a further stop.
        for (const Member& member : descendants(spared))
            if (std::strchr("ZTt", member.state) == nullptr && stopPending(member.pid))
                pending.push_back(member.pid);
        // Read after the pending sets: a stop taken from them by then has
        // been acted on, and shows in the state.
        std::vector<Member> found = descendants(spared);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (pending.empty()) return found;
        if (left.count() <= 0) {
            // A process the machine has not let run since its stop came
            // (a niced job on a loaded processor) stops when it does run:
            // it is taken as stopped now.
            for (Member& member : found)
                if (member.state != 'Z' &&
                    std::find(pending.begin(), pending.end(), member.pid) != pending.end())
                    member.state = 'T';
            return found;
        }
        // Nothing signals a stop taking effect in a process that is not the
        // door's child: a few pauses, each twice the last.
        ::poll(nullptr, 0, static_cast<int>(std::min<long long>(pauseMs, left.count())));
        pauseMs *= 2;
    }
}

void ProcessTree::endAll(const std::vector<pid_t>& spared, std::chrono::milliseconds grace,
                         std::chrono::milliseconds bound) {
    using std::chrono::steady_clock;
    const steady_clock::time_point start = steady_clock::now();
    const pid_t self = ::getpid();
    const pid_t ownGroup = ::getpgrp();
    std::set<pid_t> met;     // every member met so far
    std::set<pid_t> hungUp;  // processes (and groups, negated) sent SIGHUP already
    for (;;) {
        std::vector<Member> live;
        for (const Member& member : descendants(spared)) {
            met.insert(member.pid);
            if (member.state != 'Z') {
                live.push_back(member);
            } else if (member.parent == self) {
                reap(member.pid);
            }
        }
        const auto elapsed = steady_clock::now() - start;
        if (live.empty() || elapsed >= bound) return;
        const bool kill = elapsed >= grace;
        // The groups first: a process forked since the table was read is
        // in its parent's group. Only groups that a member leads (or led)
        // are signalled, never the door's own.
        std::vector<pid_t> targets;
        for (const Member& member : live) {
            if (member.group > 0 && member.group != ownGroup && met.count(member.group) != 0 &&
                std::find(targets.begin(), targets.end(), -member.group) == targets.end())
                targets.push_back(-member.group);
        }
        for (const Member& member : live) targets.push_back(member.pid);
        for (pid_t target : targets) {
            if (kill) {
                ::kill(target, SIGKILL);
            } else if (hungUp.insert(target).second) {
                // A stopped job acts on the hang-up once it is continued.
                ::kill(target, SIGHUP);
                ::kill(target, SIGCONT);
            }
        }
        const auto phaseEnd = start + (kill ? bound : grace);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(phaseEnd - steady_clock::now());
        // A process started since the table was read is found by the next
        // reading; one is made at least every 50 ms.
        waitForAnEnd(live, static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 50)));
    }
}

bool ProcessTree::reap(pid_t pid) {
    int status = 0;
    pid_t rc = ::waitpid(pid, &status, WNOHANG);
    if (rc == pid) return true;
    return rc < 0 && errno == ECHILD;
}

}  // namespace rattlebone
