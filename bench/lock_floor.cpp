/*
 * Measures how long a group of forked processes takes to append one record each to the same file
 * under one exclusive lock. The parent sets up a barrier and a result array in shared memory, then
 * the children meet at the barrier, queue for the lock and each write their own slot. The parent
 * reads the slots only after reaping every child, then cuts the ledger back to its earlier size.
 */
#include "lock_floor.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "bench_support.h"

namespace rattlebone::bench {

std::vector<double> lockWriteFloor(const std::string& ledgerPath, const std::string& lockPath,
                                   int processes) {
    struct Shared {
        pthread_barrier_t start;
        double millis[1024];
    };
    // The result array has 1024 slots, and a barrier cannot be made for zero processes.
    if (processes < 1 || processes > 1024) return {};
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return {};
    auto* shared = static_cast<Shared*>(memory);
    pthread_barrierattr_t attributes;
    pthread_barrierattr_init(&attributes);
    pthread_barrierattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_barrier_init(&shared->start, &attributes, static_cast<unsigned>(processes));
    struct stat before {};
    ::stat(ledgerPath.c_str(), &before);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = ::fork();
        if (child == 0) {
            // Opened after the fork so that each child has its own open file description; these
            // locks belong to the description, so an inherited one would not exclude the siblings.
            const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            const int ledger = ::open(ledgerPath.c_str(), O_RDWR | O_CLOEXEC);
            if (lock < 0 || ledger < 0) ::_exit(1);
            char record[50];
            std::memset(record, 'F', sizeof record);
            pthread_barrier_wait(&shared->start);
            const double start = now();
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            if (::fcntl(lock, F_OFD_SETLKW, &whole) != 0) ::_exit(1);
            struct stat info {};
            ::fstat(ledger, &info);
            // Read under the lock, so each child lands after the previous one's record. A partial
            // tail is rounded away: size 120 gives offset 100.
            const off_t end = info.st_size - info.st_size % 50;
            if (::pwrite(ledger, record, sizeof record, end) != sizeof record) ::_exit(1);
            if (::fdatasync(ledger) != 0) ::_exit(1);
            whole.l_type = F_UNLCK;
            ::fcntl(lock, F_OFD_SETLK, &whole);
            shared->millis[p] = (now() - start) * 1e3;
            ::_exit(0);
        }
        children.push_back(child);
    }
    bool ok = true;
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::vector<double> millis;
    if (ok) millis.assign(shared->millis, shared->millis + processes);
    pthread_barrier_destroy(&shared->start);
    ::munmap(memory, sizeof(Shared));
    [[maybe_unused]] int rc = ::truncate(ledgerPath.c_str(), before.st_size);
    return millis;
}

}  // namespace rattlebone::bench
