/*
 * Opening and checking are split: the calls that open existing files get a descriptor without
 * waiting, then hand it to one shared check that either returns it ready for use or closes it and
 * raises. Creating a private file skips that check, since O_EXCL guarantees a new file, and
 * reports an errno value instead of raising. Directory syncing is a separate step, for callers to
 * run after a name has been made or renamed, and it ignores failure.
 */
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

// `fd` when it is a regular file, made blocking; otherwise it is closed and
// the reason raised.
int taken(int fd, const std::string& shown, Where where, std::uint64_t* size) {
    struct stat info {};
    // The descriptor is examined, not the path, so the file checked is the one opened even if the
    // name has since changed hands.
    if (::fstat(fd, &info) != 0) {
        int err = errno;
        ::close(fd);
        raiseSystemFailure(err, shown, where);
    }
    // Directories are taken out first to get the system's own error; notRegular has no word for
    // them.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        raiseSystemFailure(EISDIR, shown, where);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        raiseFailure(FailureCode::kPathFileAccess, notRegular(info.st_mode), shown, where);
    }
    int status = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK served only to keep the open from waiting. If the flags cannot be read, the
    // descriptor is returned as it is.
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

}  // namespace

int RegularFile::open(const std::string& path, int flags, const std::string& shown, Where where,
                      std::uint64_t* size) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) raiseSystemFailure(errno, shown, where);
    return taken(fd, shown, where, size);
}

int RegularFile::openOrCreate(const std::string& path, const std::string& shown, Where where) {
    // Another node may make the file between the two opens: then it is
    // opened as it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        constexpr int kFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        const int fd = ::open(path.c_str(), kFlags);
        if (fd >= 0) return taken(fd, shown, where, nullptr);
        // ENOENT means either no entry at all or a link whose target is missing; the exclusive
        // create below tells the two apart.
        if (errno != ENOENT) raiseSystemFailure(errno, shown, where);
        // O_EXCL makes nothing through a link, dangling or not.
        const int made = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        if (made >= 0) return taken(made, shown, where, nullptr);
        if (errno != EEXIST) raiseSystemFailure(errno, shown, where);
        // EEXIST has two causes. lstat looks at the entry itself: a link is refused, anything else
        // was made by another node and is opened on the second pass.
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode))
            raiseFailure(FailureCode::kPathFileAccess,
                         "it is a symbolic link to a file that is not there, and the door "
                         "creates no file through a link: make the file the link names, or "
                         "remove the link",
                         shown, where);
    }
    // Reached when the name was missing at both opens yet taken at both creates, as when another
    // process keeps making and removing it.
    raiseSystemFailure(ENOENT, shown, where);
}

int RegularFile::createPrivate(const std::string& path, std::string_view bytes, bool durable) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Returns without an unlink: with EEXIST the name belongs to someone else's file.
    if (fd < 0) return errno;
    int err = 0;
    for (std::size_t done = 0; err == 0 && done < bytes.size();) {
        // A short write moves `done` on and the loop sends the rest; EINTR matches no branch and
        // simply tries again. A write of 0 bytes becomes EIO, or the loop might never end.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            err = errno;
        else if (n == 0)
            err = EIO;
    }
    if (err == 0 && durable && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    if (err != 0) ::unlink(path.c_str());
    return err;
}

void RegularFile::syncDirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The slash is kept so that "/a" gives "/" and not an empty name; "a" gives ".", and "x/a"
    // gives "x/".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

}  // namespace rattlebone
