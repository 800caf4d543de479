#include "platform/posix_file_service.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/door_failure.h"
#include "platform/regular_file.h"
#include "platform/replacement_file.h"
#include "platform/whole_file_lock.h"

namespace rattlebone {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
// The longest text line kept; the rest of a longer line is read past and
// dropped, so a damaged or hostile file cannot fill memory with one line.
constexpr std::size_t kMaxLineLength = 4096;

constexpr const char* kUnusableName = "no file can have this name";

// A name as the sysop is told of it: empty shown as "", NUL bytes as \0.
std::string printable(const std::string& name) {
    std::string shown = "\"";
    for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown + "\"";
}

}  // namespace

PosixFileService::PosixFileService(std::string baseDirectory)
    : base_(std::move(baseDirectory)), positionedWrite_(::pwrite) {}

void PosixFileService::setPositionedWrite(PositionedWrite write) {
    positionedWrite_ = write ? std::move(write) : PositionedWrite(::pwrite);
}

PosixFileService::~PosixFileService() {
    closeAll();
}

std::string PosixFileService::resolve(const std::string& path) const {
    if (base_.empty() || (!path.empty() && path[0] == '/')) return path;
    return base_ + "/" + path;
}

int PosixFileService::openRegular(const std::string& path, int flags, Where where,
                                  std::uint64_t* size) {
    const std::string target = resolve(path);
    return RegularFile::open(target, flags, shown(target), where, size);
}

int PosixFileService::add(OpenFile file, Where where) {
    int handle = 1;
    while (open_.count(handle) != 0) ++handle;
    if (handle > 255) {
        ::close(file.fd);
        raiseSystemFailure(EMFILE, shown(file.path), where);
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
        raiseFailure(FailureCode::kBadFileName, kUnusableName, printable(path), where);
    std::uint64_t size = 0;
    int fd = openRegular(path, O_RDONLY, where, &size);
    if (size > kMaxTextFileSize) {
        ::close(fd);
        raiseFailure(FailureCode::kPathFileAccess, "it is larger than 1 MiB", shown(resolve(path)),
                     where);
    }
    OpenFile file;
    file.fd = fd;
    file.kind = Kind::kTextInput;
    file.path = resolve(path);
    return add(std::move(file), where);
}

bool PosixFileService::fill(OpenFile& file, Where where) {
    if (file.eof) return false;
    if (file.position > 0) {
        file.buffer.erase(0, file.position);
        file.position = 0;
    }
    std::size_t old = file.buffer.size();
    ssize_t got;
    int err = 0;
    do {
        beforeRead();
        file.buffer.resize(old + kChunk);
        ++readCalls_;
        got = ::read(file.fd, file.buffer.data() + old, kChunk);
        err = errno;
        file.buffer.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    } while (got < 0 && err == EINTR);
    if (got < 0) raiseSystemFailure(err, shown(file.path), where);
    if (got == 0) file.eof = true;
    // A file that grows while it is read is held to the same limit.
    file.bytesRead += static_cast<std::uint64_t>(got);
    if (file.bytesRead > kMaxTextFileSize)
        raiseFailure(FailureCode::kPathFileAccess, "it is larger than 1 MiB", shown(file.path),
                     where);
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
        raiseFailure(FailureCode::kInputPastEnd, "it ends before the lines the door reads",
                     shown(f.path), where);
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
        raiseFailure(FailureCode::kBadFileName, kUnusableName, printable(path), where);
    const std::string target = resolve(path);
    int fd = RegularFile::openOrCreate(target, shown(target), where);
    OpenFile file;
    file.fd = fd;
    file.kind = Kind::kRecord;
    file.recordLength = recordLength;
    file.path = resolve(path);
    return add(std::move(file), where);
}

std::uint64_t PosixFileService::length(int handle, Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    struct stat info {};
    if (::fstat(f.fd, &info) != 0) raiseSystemFailure(errno, shown(f.path), where);
    return static_cast<std::uint64_t>(info.st_size);
}

FileService::Identity PosixFileService::identity(int handle, Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    struct stat info {};
    if (::fstat(f.fd, &info) != 0) raiseSystemFailure(errno, shown(f.path), where);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool PosixFileService::readRecord(int handle, std::uint64_t n, std::span<unsigned char> record,
                                  Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    if (n < 1 || record.size() != static_cast<std::size_t>(f.recordLength))
        raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    off_t offset = static_cast<off_t>((n - 1) * static_cast<std::uint64_t>(f.recordLength));
    std::size_t done = 0;
    while (done < record.size()) {
        beforeRead();
        ++readCalls_;
        ssize_t got = ::pread(f.fd, record.data() + done, record.size() - done,
                              offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raiseSystemFailure(errno, shown(f.path), where);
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
        beforeRead();
        ++readCalls_;
        ssize_t got =
            ::pread(f.fd, buffer.data() + done, wanted - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raiseSystemFailure(errno, shown(f.path), where);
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
    // A record that reaches past the end grows the file; if it cannot be
    // written whole, the file is cut back to its length before the write,
    // so that it holds only the whole records it held.
    bool grows =
        ::fstat(f.fd, &before) == 0 && before.st_size < offset + static_cast<off_t>(record.size());
    auto fail = [&](int err) {
        if (grows) (void)!::ftruncate(f.fd, before.st_size);
        raiseSystemFailure(err, shown(f.path), where);
    };
    // A write that puts down fewer bytes than it was given is taken up
    // where it stopped, so that a record is never left part new, part old
    // by a write that could be finished; when the rest cannot be written,
    // the call that fails says why (a full disk, a file size limit, an I/O
    // error), and that is what is reported.
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t put = positionedWrite_(f.fd, record.data() + done, record.size() - done,
                                             offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(errno);
        // Nothing written and no reason given: no room is left.
        if (put == 0) fail(ENOSPC);
        done += static_cast<std::size_t>(put);
    }
    if (::fdatasync(f.fd) != 0) fail(errno);
}

bool PosixFileService::tryLockExclusive(int handle, Where where) {
    return lockExclusiveWithin(handle, 0, where);
}

bool PosixFileService::lockExclusiveWithin(int handle, double seconds, Where where) {
    OpenFile& f = file(handle, Kind::kRecord, where);
    if (seconds > 0) beforeRead();
    if (lockWholeFileWithin(f.fd, seconds) == 0) return true;
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
    raiseSystemFailure(errno, shown(f.path), where);
}

int PosixFileService::openAppend(const std::string& path, Where where) {
    if (path.empty() || path.find('\0') != std::string::npos)
        raiseFailure(FailureCode::kBadFileName, kUnusableName, printable(path), where);
    // Any file that takes appends will do (a FIFO that a log reader holds
    // open, /dev/null), but the open never waits for a FIFO's reader.
    const std::string target = resolve(path);
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    OpenFile file;
    // Made 0666 less the umask, as files are: a mailer that shares the
    // outbound through a group (a .flo it rewrites) may then write it.
    file.fd = ::open(target.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    file.created = file.fd >= 0;
    if (file.fd < 0 && errno == EEXIST) file.fd = ::open(target.c_str(), kFlags | O_CREAT, 0666);
    if (file.fd < 0) raiseSystemFailure(errno, shown(target), where);
    int status = ::fcntl(file.fd, F_GETFL);
    if (status >= 0) ::fcntl(file.fd, F_SETFL, status & ~O_NONBLOCK);
    file.kind = Kind::kAppend;
    file.path = target;
    return add(std::move(file), where);
}

void PosixFileService::write(int handle, std::string_view bytes, Where where) {
    auto replacing = open_.find(handle);
    if (replacing != open_.end() && replacing->second.kind == Kind::kReplacement) {
        replacing->second.replacement->write(bytes, where);
        return;
    }
    OpenFile& f = file(handle, Kind::kAppend, where);
    while (!bytes.empty()) {
        ssize_t put = ::write(f.fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            // A file this open made and nothing could be written to (a full
            // disk) is not left behind empty, unless another writer has
            // used it meanwhile.
            int err = errno;
            struct stat mine {
            }, named{};
            if (f.created && ::fstat(f.fd, &mine) == 0 && mine.st_size == 0 &&
                ::stat(f.path.c_str(), &named) == 0 && named.st_ino == mine.st_ino &&
                named.st_dev == mine.st_dev)
                ::unlink(f.path.c_str());
            raiseSystemFailure(err, shown(f.path), where);
        }
        f.created = false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    // A log line is on the disk before the call goes on. A FIFO or a device
    // that takes appends (/dev/null) has nothing to sync.
    if (::fdatasync(f.fd) != 0 && errno != EINVAL && errno != EROFS)
        raiseSystemFailure(errno, shown(f.path), where);
}

void PosixFileService::replaceFile(const std::string& path, std::string_view contents,
                                   Where where) {
    const int handle = openReplacement(path, where);
    try {
        write(handle, contents, where);
    } catch (...) {
        close(handle);
        throw;
    }
    putInPlace(handle, where);
}

int PosixFileService::openReplacement(const std::string& path, Where where) {
    if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/')
        raiseFailure(FailureCode::kBadFileName, kUnusableName, printable(path), where);
    // A name that is a symbolic link is replaced where the link leads, so
    // that a ledger or bulletin shared through links stays shared.
    const std::string target = PosixDirectory::targetPath(resolve(path));
    auto replacement = std::make_unique<ReplacementFile>(target, shown(resolve(path)), where);
    OpenFile file;
    file.kind = Kind::kReplacement;
    file.path = target;
    file.replacement = std::move(replacement);
    return add(std::move(file), where);
}

void PosixFileService::flushReplacement(int handle, Where where) {
    file(handle, Kind::kReplacement, where).replacement->flush(where);
}

void PosixFileService::putInPlace(int handle, Where where) {
    OpenFile& f = file(handle, Kind::kReplacement, where);
    std::unique_ptr<ReplacementFile> replacement = std::move(f.replacement);
    open_.erase(handle);
    replacement->putInPlace(where);
}

void PosixFileService::remove(const std::string& path, Where where) {
    if (path.empty() || path.find('\0') != std::string::npos)
        raiseFailure(FailureCode::kBadFileName, kUnusableName, printable(path), where);
    if (::unlink(resolve(path).c_str()) != 0)
        raiseSystemFailure(errno, shown(resolve(path)), where);
}

void PosixFileService::close(int handle) {
    auto it = open_.find(handle);
    if (it == open_.end()) return;
    if (it->second.fd >= 0) ::close(it->second.fd);
    open_.erase(it);
}

void PosixFileService::closeAll() {
    for (auto& [handle, f] : open_)
        if (f.fd >= 0) ::close(f.fd);
    open_.clear();
}

}  // namespace rattlebone
