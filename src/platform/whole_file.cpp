/*
 * Looks for, copies and moves files with calls that refuse a taken name in the same step that
 * makes the new one, so no earlier check can go stale. A copy passes through a buffer, is flushed,
 * and then has its folder synced; a move links and unlinks, or renames where linking is not
 * possible. A taken name gives false, while other failures raise.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rattlebone {
namespace {

constexpr std::size_t kCopyChunk = 256 * 1024;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The slash is kept so that "/a" gives "/" and not an empty name; "x/a" gives "x/".
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

void syncFolder(const std::string& path) {
    // Some file systems cannot sync a directory; the entry is made either way.
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

}  // namespace

bool WholeFile::exists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link still counts as a taken name.
    return ::lstat(path.c_str(), &info) == 0;
}

bool WholeFile::copyToNew(const std::string& from, const std::string& to, Where where) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the type check below then
    // turns it away.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) raiseSystemFailure(errno, from, where);
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        int err = errno;
        ::close(in);
        raiseSystemFailure(err, from, where);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(in);
        raiseFailure(FailureCode::kPathFileAccess, "it is not a regular file", from, where);
    }
    // The mask drops the execute and set-id bits: 0755 becomes 0644, before the umask applies.
    int out =
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, info.st_mode & 0666);
    if (out < 0) {
        int err = errno;
        ::close(in);
        if (err == EEXIST) return false;
        raiseSystemFailure(err, to, where);
    }
    // Usable only while both descriptors are open; `err` is taken by value, so the clean-up calls
    // cannot change it.
    auto fail = [&](int err, const std::string& path) {
        ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        raiseSystemFailure(err, path, where);
    };
    std::string buffer(kCopyChunk, '\0');
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(errno, from);
        if (got == 0) break;
        // A write may take less than asked: if 100 of 300 bytes go out, the next starts at offset
        // 100 with 200 left.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) fail(errno, to);
            done += put;
        }
    }
    if (::fsync(out) != 0) fail(errno, to);
    ::close(in);
    // close can still report a failed write; `fail` would close both descriptors a second time
    // here.
    if (::close(out) != 0) {
        int err = errno;
        ::unlink(to.c_str());
        raiseSystemFailure(err, to, where);
    }
    syncFolder(to);
    return true;
}

bool WholeFile::moveToFreeName(const std::string& from, const std::string& to, Where where) {
    // A hard link fails when the name is taken, where a rename would replace
    // the file there; the old name goes once the new one is made.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) != 0) {
            int err = errno;
            ::unlink(to.c_str());
            raiseSystemFailure(err, from, where);
        }
        syncFolder(to);
        return true;
    }
    int err = errno;
    if (err == EEXIST) return false;
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK)
        raiseSystemFailure(err, from, where);
    // A file system without hard links: the kernel's own no-replace rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolder(to);
        return true;
    }
    err = errno;
    if (err == EEXIST) return false;
    raiseSystemFailure(err, from, where);
}

}  // namespace rattlebone
