#include "platform/posix_file_service.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/door_failure.h"

namespace rattlebone {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
// The longest text line kept; the rest of a longer line is read past and
// dropped, so a damaged or hostile file cannot fill memory with one line.
constexpr std::size_t kMaxLineLength = 4096;

[[noreturn]] void raiseErrno(int err, Where where) {
    raiseFailure(failureCodeFromErrno(err), where);
}

}  // namespace

PosixFileService::PosixFileService(std::string baseDirectory) : base_(std::move(baseDirectory)) {}

PosixFileService::~PosixFileService() {
    closeAll();
}

std::string PosixFileService::resolve(const std::string& path) const {
    if (base_.empty() || (!path.empty() && path[0] == '/')) return path;
    return base_ + "/" + path;
}

int PosixFileService::add(OpenFile file, Where where) {
    int handle = 1;
    while (open_.count(handle) != 0) ++handle;
    if (handle > 255) {
        ::close(file.fd);
        raiseFailure(FailureCode::kTooManyFiles, where);
    }
    open_.emplace(handle, std::move(file));
    return handle;
}

PosixFileService::OpenFile& PosixFileService::file(int handle, Kind kind, Where where) {
    auto it = open_.find(handle);
    if (it == open_.end() || it->second.kind != kind)
        raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    return it->second;
}

int PosixFileService::openTextInput(const std::string& path, Where where) {
    if (path.empty() || path.find('\0') != std::string::npos)
        raiseFailure(FailureCode::kBadFileName, where);
    int fd = ::open(resolve(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) raiseErrno(errno, where);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        raiseFailure(FailureCode::kPathFileAccess, where);
    }
    OpenFile file;
    file.fd = fd;
    file.kind = Kind::kTextInput;
    return add(std::move(file), where);
}

bool PosixFileService::fill(OpenFile& file, Where where) {
    if (file.eof) return false;
    if (file.position > 0) {
        file.buffer.erase(0, file.position);
        file.position = 0;
    }
    std::size_t old = file.buffer.size();
    file.buffer.resize(old + kChunk);
    ssize_t got;
    do {
        ++readCalls_;
        got = ::read(file.fd, file.buffer.data() + old, kChunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        int err = errno;
        file.buffer.resize(old);
        raiseErrno(err == EISDIR ? EISDIR : err, where);
    }
    file.buffer.resize(old + static_cast<std::size_t>(got));
    if (got == 0) file.eof = true;
    return got > 0;
}

bool PosixFileService::atEnd(int handle) {
    OpenFile& f = file(handle, Kind::kTextInput, Where::current());
    while (f.position >= f.buffer.size()) {
        if (!fill(f, Where::current())) return true;
    }
    return false;
}

std::string PosixFileService::readLine(int handle, Where where) {
    OpenFile& f = file(handle, Kind::kTextInput, where);
    if (f.position >= f.buffer.size() && !fill(f, where))
        raiseFailure(FailureCode::kInputPastEnd, where);
    std::string line;
    for (;;) {
        if (f.position >= f.buffer.size() && !fill(f, where)) return line;  // last line, no end
        const char* start = f.buffer.data() + f.position;
        std::size_t available = f.buffer.size() - f.position;
        std::size_t length = 0;
        while (length < available && start[length] != '\r' && start[length] != '\n') ++length;
        if (line.size() < kMaxLineLength)
            line.append(start, std::min(length, kMaxLineLength - line.size()));
        f.position += length;
        if (length == available) continue;
        char end = f.buffer[f.position++];
        if (end == '\r') {
            if (f.position >= f.buffer.size()) fill(f, where);
            if (f.position < f.buffer.size() && f.buffer[f.position] == '\n') ++f.position;
        }
        return line;
    }
}

int PosixFileService::openRecordFile(const std::string& path, int recordLength, Where where) {
    if (path.empty() || path.find('\0') != std::string::npos || recordLength <= 0)
        raiseFailure(FailureCode::kBadFileName, where);
    int fd = ::open(resolve(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) raiseErrno(errno, where);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        raiseFailure(FailureCode::kPathFileAccess, where);
    }
    OpenFile file;
    file.fd = fd;
    file.kind = Kind::kRecord;
    file.recordLength = recordLength;
    return add(std::move(file), where);
}

std::uint64_t PosixFileService::length(int handle, Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    struct stat info {};
    if (::fstat(f.fd, &info) != 0) raiseErrno(errno, where);
    return static_cast<std::uint64_t>(info.st_size);
}

bool PosixFileService::readRecord(int handle, std::uint64_t n, std::span<unsigned char> record,
                                  Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    if (n < 1 || record.size() != static_cast<std::size_t>(f.recordLength))
        raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    off_t offset = static_cast<off_t>((n - 1) * static_cast<std::uint64_t>(f.recordLength));
    std::size_t done = 0;
    while (done < record.size()) {
        ++readCalls_;
        ssize_t got = ::pread(f.fd, record.data() + done, record.size() - done,
                              offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raiseErrno(errno, where);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done > 0;
}

std::uint64_t PosixFileService::readRecords(int handle, std::uint64_t first, std::uint64_t count,
                                            std::span<unsigned char> buffer, Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    auto recordLength = static_cast<std::uint64_t>(f.recordLength);
    if (first < 1 || buffer.size() < count * recordLength)
        raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    off_t offset = static_cast<off_t>((first - 1) * recordLength);
    std::size_t wanted = static_cast<std::size_t>(count * recordLength);
    std::size_t done = 0;
    while (done < wanted) {
        ++readCalls_;
        ssize_t got =
            ::pread(f.fd, buffer.data() + done, wanted - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raiseErrno(errno, where);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done / recordLength;
}

void PosixFileService::writeRecord(int handle, std::uint64_t n,
                                   std::span<const unsigned char> record, Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    if (n < 1 || record.size() != static_cast<std::size_t>(f.recordLength))
        raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    off_t offset = static_cast<off_t>((n - 1) * static_cast<std::uint64_t>(f.recordLength));
    struct stat before {};
    bool appending = ::fstat(f.fd, &before) == 0 && before.st_size <= offset;
    ssize_t put;
    do {
        put = ::pwrite(f.fd, record.data(), record.size(), offset);
    } while (put < 0 && errno == EINTR);
    if (put < 0) raiseErrno(errno, where);
    if (static_cast<std::size_t>(put) != record.size()) {
        // A short write means the disk filled up part way: take a torn new
        // record back off so the file holds only whole records.
        if (appending) (void)!::ftruncate(f.fd, before.st_size);
        raiseFailure(FailureCode::kDiskFull, where);
    }
    if (::fdatasync(f.fd) != 0) raiseErrno(errno, where);
}

namespace {

// A write lock on the whole file, with `command` (the open-file-description
// form of F_SETLK or F_SETLKW), falling back to the process-wide lock on a
// system without open-file-description locks. Open-file-description locks
// belong to this open file alone, so one process's other descriptors on the
// same file cannot drop the lock. The result is fcntl's, errno set.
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

}  // namespace

void PosixFileService::lockExclusive(int handle, Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    if (lockWholeFile(f.fd, F_OFD_SETLKW) != 0) raiseErrno(errno, where);
}

bool PosixFileService::tryLockExclusive(int handle, Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    if (lockWholeFile(f.fd, F_OFD_SETLK) == 0) return true;
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
    raiseErrno(errno, where);
}

int PosixFileService::openAppend(const std::string& path, Where where) {
    if (path.empty() || path.find('\0') != std::string::npos)
        raiseFailure(FailureCode::kBadFileName, where);
    int fd =
        ::open(resolve(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) raiseErrno(errno, where);
    OpenFile file;
    file.fd = fd;
    file.kind = Kind::kAppend;
    return add(std::move(file), where);
}

void PosixFileService::write(int handle, std::string_view bytes, Where where) {
    OpenFile& f = file(handle, Kind::kAppend, where);
    while (!bytes.empty()) {
        ssize_t put = ::write(f.fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) raiseErrno(errno, where);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void PosixFileService::replaceFile(const std::string& path, std::string_view contents,
                                   Where where) {
    if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/')
        raiseFailure(FailureCode::kBadFileName, where);
    const std::string target = resolve(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(folder.size());
    // A hidden name, so that a listing of the directory does not show it.
    std::string temporary = folder + "." + name + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) raiseErrno(errno, where);

    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        raiseErrno(err, where);
    };
    // mkostemp makes the file private; the new file keeps the old one's
    // permissions, or is readable by all (the BBS may run as another user).
    struct stat old {};
    mode_t mode = 0644;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    if (::fchmod(fd, mode) != 0) fail(errno);
    while (!contents.empty()) {
        ssize_t put = ::write(fd, contents.data(), contents.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(errno);
        contents.remove_prefix(static_cast<std::size_t>(put));
    }
    if (::fsync(fd) != 0) fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno);
    // The rename itself reaches the disk with the directory. Some file
    // systems cannot sync a directory; the new file is in place either way.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

void PosixFileService::remove(const std::string& path, Where where) {
    if (path.empty() || path.find('\0') != std::string::npos)
        raiseFailure(FailureCode::kBadFileName, where);
    if (::unlink(resolve(path).c_str()) != 0) raiseErrno(errno, where);
}

void PosixFileService::close(int handle) {
    auto it = open_.find(handle);
    if (it == open_.end()) return;
    ::close(it->second.fd);
    open_.erase(it);
}

void PosixFileService::closeAll() {
    for (auto& [handle, f] : open_) ::close(f.fd);
    open_.clear();
}

}  // namespace rattlebone
