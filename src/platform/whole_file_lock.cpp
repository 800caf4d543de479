/*
 * Takes a write lock on a whole file through fcntl, turning from open-file-description locks to
 * process-owned ones on EINVAL. The bounded form tries once without waiting, then blocks under a
 * timer.
 */
#include "platform/whole_file_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/interrupt_timer.h"

namespace rattlebone {

int lockWholeFile(int fd, int command) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length zero reaches to the end of the file, however far it grows.
    lock.l_len = 0;
    int rc;
    do {
        rc = ::fcntl(fd, command, &lock);
    } while (rc != 0 && errno == EINTR && command == F_OFD_SETLKW);
    if (rc != 0 && errno == EINVAL) {
        const int fallback = command == F_OFD_SETLKW ? F_SETLKW : F_SETLK;
        do {
            rc = ::fcntl(fd, fallback, &lock);
        } while (rc != 0 && errno == EINTR && fallback == F_SETLKW);
    }
    return rc;
}

int lockWholeFileWithin(int fd, double seconds) {
    const int tried = lockWholeFile(fd, F_OFD_SETLK);
    if (tried == 0 || seconds <= 0 || (errno != EAGAIN && errno != EACCES)) return tried;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    InterruptTimer timer(seconds);
    // Called directly because lockWholeFile retries on EINTR, so an interruption could not end the
    // wait there.
    int rc = ::fcntl(fd, F_OFD_SETLKW, &lock);
    if (rc != 0 && errno == EINVAL) rc = ::fcntl(fd, F_SETLKW, &lock);
    return rc;
}

}  // namespace rattlebone
