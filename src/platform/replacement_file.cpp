/*
 * New contents are gathered in a temporary file beside the target and renamed over it, so readers
 * of the target's name see the old file or the whole new one. The order is write, flush, put in
 * place; writing after a flush is refused, and putting in place flushes if that was not done.
 * Until the rename succeeds the object owns the temporary file, and a system failure or
 * destruction removes it.
 */
#include "platform/replacement_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/regular_file.h"

namespace rattlebone {

ReplacementFile::ReplacementFile(std::string target, std::string shown, Where where)
    : target_(std::move(target)), shown_(std::move(shown)) {
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    // A hidden name, so that a listing of the directory does not show it.
    temporary_ = folder + "." + target_.substr(folder.size()) + ".XXXXXX";
    // mkostemp overwrites the X's in the string itself, so `temporary_` then holds the real name:
    // for "data/users", "data/.users." and six characters.
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        raiseSystemFailure(errno, shown_, where);
    }
    // mkostemp makes the file private.
    struct stat old {};
    mode_t mode = 0644;
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    // An exception here means the destructor will not run, so fail() must remove the temporary
    // file itself.
    if (::fchmod(fd_, mode) != 0) fail(errno, where);
}

// The source is left with no descriptor and no name, so its destructor neither closes nor unlinks
// what has moved.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      shown_(std::move(other.shown_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      flushed_(other.flushed_) {}

ReplacementFile::~ReplacementFile() {
    discard();
}

void ReplacementFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void ReplacementFile::fail(int err, Where where) {
    discard();
    raiseSystemFailure(err, shown_, where);
}

void ReplacementFile::write(std::string_view bytes, Where where) {
    if (fd_ < 0 || flushed_) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    while (!bytes.empty()) {
        ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(errno, where);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void ReplacementFile::flush(Where where) {
    if (fd_ < 0) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    if (::fsync(fd_) != 0) fail(errno, where);
    const int closed = ::close(fd_);
    // Cleared before the result is checked, so that discard() cannot close the same number twice.
    fd_ = -1;
    if (closed != 0) fail(errno, where);
    flushed_ = true;
}

void ReplacementFile::putInPlace(Where where) {
    if (!flushed_) flush(where);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno, where);
    // The name now belongs to the target; cleared, it leaves the destructor nothing to unlink.
    temporary_.clear();
    // The rename itself reaches the disk with the directory.
    RegularFile::syncDirectoryOf(target_);
}

}  // namespace rattlebone
