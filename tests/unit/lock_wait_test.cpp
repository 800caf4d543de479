// Waiting for a lock another node holds: blocked in the kernel, taken the
// moment the holder lets go, given up when the time is out or a signal
// comes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/file_guard.h"
#include "platform/posix_file_service.h"
#include "support/door_process.h"

namespace rattlebone::testing {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Another process holds the whole file locked for `seconds`, then ends.
pid_t holdLockFor(const std::string& path, double seconds) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
        [[maybe_unused]] ssize_t rc = ::write(ready[1], held ? "y" : "n", 1);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ::_exit(0);
    }
    char held = 'n';
    ::close(ready[1]);
    [[maybe_unused]] ssize_t rc = ::read(ready[0], &held, 1);
    ::close(ready[0]);
    return held == 'y' ? child : -1;
}

void noteSignal(int) {}

TEST(LockWait, TakenTheMomentTheHolderLetsGo) {
    ScratchDirectory dir;
    PosixFileService files(dir.path().string());
    FileGuard lock(files, files.openRecordFile("crapuser.lck", 1));
    pid_t holder = holdLockFor((dir / "crapuser.lck").string(), 0.3);
    ASSERT_GT(holder, 0);
    EXPECT_FALSE(files.tryLockExclusive(lock.handle()));
    const auto start = Clock::now();
    EXPECT_TRUE(files.lockExclusiveWithin(lock.handle(), 5));
    // Released at 0.3 s: taken then, not at a later try.
    EXPECT_GE(since(start), 0.2);
    EXPECT_LT(since(start), 0.45);
    ::waitpid(holder, nullptr, 0);
}

TEST(LockWait, GivesUpWhenTheTimeIsOut) {
    ScratchDirectory dir;
    PosixFileService files(dir.path().string());
    FileGuard lock(files, files.openRecordFile("crapuser.lck", 1));
    pid_t holder = holdLockFor((dir / "crapuser.lck").string(), 2);
    ASSERT_GT(holder, 0);
    for (double seconds : {0.05, 0.25}) {
        const auto start = Clock::now();
        EXPECT_FALSE(files.lockExclusiveWithin(lock.handle(), seconds));
        EXPECT_GE(since(start), seconds * 0.9);
        EXPECT_LT(since(start), seconds + 0.1);
    }
    // No alarm is left behind to end the process later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// A board may start the door with SIGALRM blocked; the bounded wait,
// which SIGALRM ends, still ends, and the mask is as it was after it.
TEST(LockWait, GivesUpWithTheAlarmSignalBlocked) {
    ScratchDirectory dir;
    PosixFileService files(dir.path().string());
    FileGuard lock(files, files.openRecordFile("crapuser.lck", 1));
    pid_t holder = holdLockFor((dir / "crapuser.lck").string(), 3);
    ASSERT_GT(holder, 0);
    sigset_t alarm, saved;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, &saved), 0);
    const auto start = Clock::now();
    EXPECT_FALSE(files.lockExclusiveWithin(lock.handle(), 0.25));
    EXPECT_LT(since(start), 1.0);
    sigset_t after;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGALRM), 1);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

TEST(LockWait, ASignalEndsTheWait) {
    ScratchDirectory dir;
    PosixFileService files(dir.path().string());
    FileGuard lock(files, files.openRecordFile("crapuser.lck", 1));
    pid_t holder = holdLockFor((dir / "crapuser.lck").string(), 3);
    ASSERT_GT(holder, 0);
    // As the door catches its termination signals: no restart.
    struct sigaction action {
    }, saved{};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &saved);
    const pid_t self = ::getpid();
    pid_t sender = ::fork();
    if (sender == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(self, SIGUSR1);
        ::_exit(0);
    }
    const auto start = Clock::now();
    EXPECT_FALSE(files.lockExclusiveWithin(lock.handle(), 2));
    EXPECT_LT(since(start), 1.0);
    ::waitpid(sender, nullptr, 0);
    ::sigaction(SIGUSR1, &saved, nullptr);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

}  // namespace
}  // namespace rattlebone::testing
