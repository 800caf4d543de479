#pragma once

namespace rattlebone {

// A write lock on the whole file, with `command` (the open-file-description
// form of F_SETLK or F_SETLKW), falling back to the process-wide lock on a
// system without open-file-description locks. Open-file-description locks
// belong to this open file alone, so one process's other descriptors on the
// same file cannot drop the lock. The result is fcntl's, errno set.
int lockWholeFile(int fd, int command);

}  // namespace rattlebone
