#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rattlebone {
namespace {

// Why a file that is no regular file is not taken, for the sysop.
std::string notRegular(mode_t mode) {
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : nullptr;
    return kind == nullptr ? "it is not a regular file"
                           : std::string("it is ") + kind + ", not a regular file";
}

}  // namespace

int RegularFile::open(const std::string& path, int flags, const std::string& shown, Where where,
                      std::uint64_t* size) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) raiseSystemFailure(errno, shown, where);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int err = errno;
        ::close(fd);
        raiseSystemFailure(err, shown, where);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        raiseSystemFailure(EISDIR, shown, where);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        raiseFailure(FailureCode::kPathFileAccess, notRegular(info.st_mode), shown, where);
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

void RegularFile::syncDirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

}  // namespace rattlebone
