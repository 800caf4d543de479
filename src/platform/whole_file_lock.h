#pragma once

namespace rattlebone {

// A write lock on the whole file, with `command` (the open-file-description
// form of F_SETLK or F_SETLKW), falling back to the process-wide lock on a
// system without open-file-description locks. Open-file-description locks
// belong to this open file alone, so one process's other descriptors on the
// same file cannot drop the lock. The result is fcntl's, errno set.
int lockWholeFile(int fd, int command);

// The same lock, waited for blocked in the kernel for at most `seconds`
// (not at all when it is 0 or less): 0 once it is held; -1 with errno
// EINTR when the time passed or a signal came first, EAGAIN or EACCES when
// another holds it and there was no wait, or another errno.
int lockWholeFileWithin(int fd, double seconds);

}  // namespace rattlebone
