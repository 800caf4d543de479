/*
 * These calls keep no state between them and take paths already resolved; a path is made absolute
 * only to be named in a failure. Expected outcomes, such as a file over the limit or a name
 * already taken, come back as return values, while other system errors are raised; the permission
 * query instead answers nothing on any error. Whole-file reads open through RegularFile, so a FIFO
 * or device is refused before a byte is read.
 */
#include "platform/posix_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix_directory.h"
#include "platform/regular_file.h"

namespace rattlebone {

std::optional<unsigned> PosixSpool::permissionsOf(const std::string& resolved) {
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0) return std::nullopt;
    return static_cast<unsigned>(info.st_mode & 07777);
}

bool PosixSpool::readWhole(const std::string& resolved, std::uint64_t limit, std::string& into,
                           std::uint64_t& size, Where where) {
    const std::string shown = PosixDirectory::absolute(resolved);
    const int fd = RegularFile::open(resolved, O_RDONLY, shown, where, &size);
    into.clear();
    // Here `size` keeps the length found at opening and `into` is empty; after a refusal further
    // down, `size` is the number of bytes read.
    if (size > limit) {
        ::close(fd);
        return false;
    }
    // The length may change while the file is read (a writer still at it):
    // what is read is bounded all the same, one byte past the limit telling
    // a file that grew beyond it.
    into.resize(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::read(fd, into.data() + got, into.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            into.clear();
            raiseSystemFailure(err, shown, where);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        // With a limit of 100 and 10 bytes at opening the buffer is 11; if 11 bytes arrive it
        // grows to 23, and in the end to 101 at most.
        if (got == into.size() && got <= limit)
            into.resize(std::min<std::uint64_t>(limit, got * 2) + 1);
    }
    ::close(fd);
    into.resize(got);
    size = got;
    if (got > limit) {
        into.clear();
        return false;
    }
    return true;
}

bool PosixSpool::createIfFree(const std::string& resolved, Where where) {
    // O_EXCL makes the test and the creation one step: of two nodes asking at once, one gets true.
    const int fd =
        ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        raiseSystemFailure(errno, PosixDirectory::absolute(resolved), where);
    }
    ::close(fd);
    return true;
}

bool PosixSpool::makeDirectory(const std::string& resolved, Where where) {
    if (::mkdir(resolved.c_str(), 0755) == 0) return true;
    // Whatever holds the name gives EEXIST, so false does not prove that a directory is there.
    if (errno == EEXIST) return false;
    raiseSystemFailure(errno, PosixDirectory::absolute(resolved), where);
}

std::vector<std::string> PosixSpool::namesIn(const std::string& resolved, Where where) {
    DIR* directory = ::opendir(resolved.empty() ? "." : resolved.c_str());
    if (directory == nullptr) raiseSystemFailure(errno, PosixDirectory::absolute(resolved), where);
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int err = errno;
    ::closedir(directory);
    if (err != 0) raiseSystemFailure(err, PosixDirectory::absolute(resolved), where);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace rattlebone
