#include "platform/timed_file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/whole_file_lock.h"

namespace rattlebone {
namespace {

using Steady = std::chrono::steady_clock;

// After the deadline the alarm comes again at this interval, so that an
// alarm that fell just before the blocking call began is not lost.
constexpr long kAlarmRepeatMicroseconds = 20'000;

void wakeOnly(int) {}

// The blocking form of the lock: unlike lockWholeFile, an interrupted wait
// returns (EINTR), which is how the alarm ends it.
int waitForLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int rc = ::fcntl(fd, F_OFD_SETLKW, &lock);
    if (rc != 0 && errno == EINVAL) rc = ::fcntl(fd, F_SETLKW, &lock);
    return rc;
}

timeval asTimeval(Steady::duration span) {
    auto micro = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
    if (micro < 1) micro = 1;
    return {static_cast<time_t>(micro / 1'000'000), static_cast<suseconds_t>(micro % 1'000'000)};
}

// SIGALRM delivered to a handler that does nothing, without SA_RESTART,
// while it lives; the earlier handler, mask and timer come back after.
class AlarmWake {
  public:
    AlarmWake() {
        struct sigaction wake {};
        wake.sa_handler = wakeOnly;
        sigemptyset(&wake.sa_mask);
        ::sigaction(SIGALRM, &wake, &previous_);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        ::sigprocmask(SIG_UNBLOCK, &alarm, &mask_);
    }
    ~AlarmWake() {
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previous_, nullptr);
        ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }
    AlarmWake(const AlarmWake&) = delete;
    AlarmWake& operator=(const AlarmWake&) = delete;

    void ringAfter(Steady::duration span) {
        itimerval timer{};
        timer.it_value = asTimeval(span);
        timer.it_interval = {0, kAlarmRepeatMicroseconds};
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }

  private:
    struct sigaction previous_ {};
    sigset_t mask_{};
};

}  // namespace

TimedFileLock::TimedFileLock(const std::string& path, Where where) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0) raiseSystemFailure(errno, path, where);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        int err = errno;
        ::close(fd_);
        raiseSystemFailure(err, path, where);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        raiseFailure(FailureCode::kPathFileAccess, "it is not a regular file", path, where);
    }
}

TimedFileLock::~TimedFileLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool TimedFileLock::acquire(double seconds, Where where) {
    if (lockWholeFile(fd_, F_OFD_SETLK) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR)
        raiseSystemFailure(errno, path_, where);
    if (!(seconds > 0)) return false;
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(
                            std::chrono::duration<double>(std::min(seconds, 1e9)));
    AlarmWake alarm;
    for (;;) {
        const auto left = deadline - Steady::now();
        if (left <= Steady::duration::zero()) return false;
        alarm.ringAfter(left);
        if (waitForLock(fd_) == 0) return true;
        if (errno != EINTR) raiseSystemFailure(errno, path_, where);
    }
}

}  // namespace rattlebone
