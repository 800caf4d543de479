#pragma once

#include <string>

#include "platform/door_failure.h"

namespace rattlebone {

// A write lock on a whole lock file, the same lock the door's nodes take
// (an open-file-description lock), held from a successful acquire until
// the object goes. The wait for it is bounded: it blocks in the kernel
// until the holder lets go or the time is up, so it wakes at once when the
// lock comes free and costs nothing meanwhile.
class TimedFileLock {
  public:
    // Opens `path` (creating it empty); raises when it cannot be opened or
    // is no regular file.
    explicit TimedFileLock(const std::string& path, Where where = Where::current());
    ~TimedFileLock();
    TimedFileLock(const TimedFileLock&) = delete;
    TimedFileLock& operator=(const TimedFileLock&) = delete;

    // Takes the lock, waiting at most `seconds` while another open file
    // holds it: false when it is still held then. Termination signals keep
    // their effect meanwhile.
    bool acquire(double seconds, Where where = Where::current());

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace rattlebone
