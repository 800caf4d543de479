#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/file_service.h"
#include "platform/posix_directory.h"
#include "platform/posix_spool.h"
#include "platform/replacement_file.h"

namespace rattlebone {

// Files on the real file system, relative paths resolved against a base
// directory (the door's current directory, or a test's own directory).
class PosixFileService final : public FileService {
  public:
    explicit PosixFileService(std::string baseDirectory = "");
    ~PosixFileService() override;

    // The longest text file read: a configuration or a drop file is a few
    // hundred bytes, and anything past this is no such file.
    static constexpr std::uint64_t kMaxTextFileSize = 1024 * 1024;

    void setReadCheck(std::function<void()> check) override { readCheck_ = std::move(check); }

    int openTextInput(const std::string& path, Where where = Where::current()) override;
    bool atEnd(int handle) override;
    std::string readLine(int handle, Where where = Where::current()) override;

    int openRecordFile(const std::string& path, int recordLength,
                       Where where = Where::current()) override;
    std::uint64_t length(int handle, Where where = Where::current()) override;
    Identity identity(int handle, Where where = Where::current()) override;
    bool readRecord(int handle, std::uint64_t n, std::span<unsigned char> record,
                    Where where = Where::current()) override;
    std::uint64_t readRecords(int handle, std::uint64_t first, std::uint64_t count,
                              std::span<unsigned char> buffer,
                              Where where = Where::current()) override;
    void writeRecord(int handle, std::uint64_t n, std::span<const unsigned char> record,
                     Where where = Where::current()) override;
    bool tryLockExclusive(int handle, Where where = Where::current()) override;
    bool lockExclusiveWithin(int handle, double seconds, Where where = Where::current()) override;

    int openAppend(const std::string& path, Where where = Where::current()) override;
    void write(int handle, std::string_view bytes, Where where = Where::current()) override;

    void replaceFile(const std::string& path, std::string_view contents,
                     Where where = Where::current()) override;
    int openReplacement(const std::string& path, Where where = Where::current()) override;
    void flushReplacement(int handle, Where where = Where::current()) override;
    void putInPlace(int handle, Where where = Where::current()) override;

    void remove(const std::string& path, Where where = Where::current()) override;
    EntryKind entryKind(const std::string& path) override {
        return PosixDirectory::entryKind(resolve(path));
    }
    std::vector<std::string> spellingsOf(const std::string& path) override {
        return PosixDirectory::spellingsOf(path, resolve(path));
    }
    bool renameIfFree(const std::string& from, const std::string& to,
                      Where where = Where::current()) override {
        return PosixDirectory::renameIfFree(resolve(from), resolve(to), where);
    }
    bool copyIfFree(const std::string& from, const std::string& to,
                    Where where = Where::current()) override {
        return PosixDirectory::copyIfFree(resolve(from), resolve(to), where);
    }
    std::string targetPath(const std::string& path) override {
        return PosixDirectory::targetPath(resolve(path));
    }
    std::optional<Identity> identityOf(const std::string& path) override {
        return PosixDirectory::identityOf(resolve(path));
    }
    bool mayWrite(const std::string& path) override {
        return PosixDirectory::mayWrite(resolve(path));
    }
    std::optional<unsigned> permissionsOf(const std::string& path) override {
        return PosixSpool::permissionsOf(resolve(path));
    }
    bool readWhole(const std::string& path, std::uint64_t limit, std::string& into,
                   std::uint64_t& size, Where where = Where::current()) override {
        return PosixSpool::readWhole(resolve(path), limit, into, size, where);
    }
    bool createIfFree(const std::string& path, Where where = Where::current()) override {
        return PosixSpool::createIfFree(resolve(path), where);
    }
    bool makeDirectory(const std::string& path, Where where = Where::current()) override {
        return PosixSpool::makeDirectory(resolve(path), where);
    }
    std::vector<std::string> namesIn(const std::string& path,
                                     Where where = Where::current()) override {
        return PosixSpool::namesIn(resolve(path), where);
    }
    std::string shownPath(const std::string& path) const override { return shown(resolve(path)); }
    void close(int handle) override;
    void closeAll() override;
    int openCount() const override { return static_cast<int>(open_.size()); }

    // Counts read(2) calls, for the ledger benchmark.
    std::uint64_t readCalls() const { return readCalls_; }

    // The positioned write a record is written with: pwrite(2), or, for a
    // test, one that writes less than it is given or fails as told.
    using PositionedWrite =
        std::function<ssize_t(int fd, const void* bytes, std::size_t count, off_t offset)>;
    // An empty one puts pwrite(2) back.
    void setPositionedWrite(PositionedWrite write);

  private:
    enum class Kind { kTextInput, kRecord, kAppend, kReplacement };
    struct OpenFile {
        int fd = -1;
        Kind kind = Kind::kTextInput;
        int recordLength = 0;
        std::string path;      // as opened (resolved against the base directory)
        bool created = false;  // append: this open made the file
        // A replacement: its temporary file (fd stays -1).
        std::unique_ptr<ReplacementFile> replacement;
        // Text input: the bytes read ahead and the position in them.
        std::string buffer;
        std::size_t position = 0;
        bool eof = false;
        std::uint64_t bytesRead = 0;
    };

    std::string resolve(const std::string& path) const;
    // A resolved path as the sysop is told of it.
    static std::string shown(const std::string& resolved) {
        return PosixDirectory::absolute(resolved);
    }
    // Opens `path` for reading as a text or record file: a regular file
    // only (the open does not wait for a FIFO's writer); raises otherwise.
    // `size` receives the file's length.
    int openRegular(const std::string& path, int flags, Where where, std::uint64_t* size = nullptr);
    void beforeRead() {
        if (readCheck_) readCheck_();
    }
    OpenFile& file(int handle, Kind kind, Where where);
    int add(OpenFile file, Where where);
    bool fill(OpenFile& file, Where where);

    std::string base_;
    std::map<int, OpenFile> open_;
    std::uint64_t readCalls_ = 0;
    std::function<void()> readCheck_;
    PositionedWrite positionedWrite_;
};

}  // namespace rattlebone
