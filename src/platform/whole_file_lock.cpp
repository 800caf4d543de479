#include "platform/whole_file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace rattlebone {

int lockWholeFile(int fd, int command) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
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

}  // namespace rattlebone
