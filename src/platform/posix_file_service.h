#pragma once

#include <map>
#include <string>

#include "platform/file_service.h"

namespace rattlebone {

// Files on the real file system, relative paths resolved against a base
// directory (the door's current directory, or a test's own directory).
class PosixFileService final : public FileService {
  public:
    explicit PosixFileService(std::string baseDirectory = "");
    ~PosixFileService() override;

    int openTextInput(const std::string& path, Where where = Where::current()) override;
    bool atEnd(int handle) override;
    std::string readLine(int handle, Where where = Where::current()) override;

    int openRecordFile(const std::string& path, int recordLength,
                       Where where = Where::current()) override;
    std::uint64_t length(int handle, Where where = Where::current()) override;
    bool readRecord(int handle, std::uint64_t n, std::span<unsigned char> record,
                    Where where = Where::current()) override;
    std::uint64_t readRecords(int handle, std::uint64_t first, std::uint64_t count,
                              std::span<unsigned char> buffer,
                              Where where = Where::current()) override;
    void writeRecord(int handle, std::uint64_t n, std::span<const unsigned char> record,
                     Where where = Where::current()) override;
    void lockExclusive(int handle, Where where = Where::current()) override;
    bool tryLockExclusive(int handle, Where where = Where::current()) override;

    int openAppend(const std::string& path, Where where = Where::current()) override;
    void write(int handle, std::string_view bytes, Where where = Where::current()) override;

    void replaceFile(const std::string& path, std::string_view contents,
                     Where where = Where::current()) override;

    void remove(const std::string& path, Where where = Where::current()) override;
    void close(int handle) override;
    void closeAll() override;
    int openCount() const override { return static_cast<int>(open_.size()); }

    // Counts read(2) calls, for the ledger benchmark.
    std::uint64_t readCalls() const { return readCalls_; }

  private:
    enum class Kind { kTextInput, kRecord, kAppend };
    struct OpenFile {
        int fd = -1;
        Kind kind = Kind::kTextInput;
        int recordLength = 0;
        // Text input: the bytes read ahead and the position in them.
        std::string buffer;
        std::size_t position = 0;
        bool eof = false;
    };

    std::string resolve(const std::string& path) const;
    OpenFile& file(int handle, Kind kind, Where where);
    int add(OpenFile file, Where where);
    bool fill(OpenFile& file, Where where);

    std::string base_;
    std::map<int, OpenFile> open_;
    std::uint64_t readCalls_ = 0;
};

}  // namespace rattlebone
