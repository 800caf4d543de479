#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/door_failure.h"

namespace rattlebone {

// Files, reached through small numbered handles so that every open file can
// be closed at once when a call ends. Failures raise numeric codes located
// at the calling line.
class FileService {
  public:
    virtual ~FileService() = default;

    // Run before every read and lock wait from then on ({} for none): a
    // poll point for termination signals, which may end the call there.
    virtual void setReadCheck(std::function<void()> check) = 0;

    // Text and record files are read only when they are regular files;
    // a text file of more than 1 MiB is a failure too.
    virtual int openTextInput(const std::string& path, Where where = Where::current()) = 0;
    virtual bool atEnd(int handle) = 0;
    // The next line without its line end (CR LF, LF or CR), cut to its
    // first 4,096 bytes. Reading past the end raises "input past end of
    // file".
    virtual std::string readLine(int handle, Where where = Where::current()) = 0;

    // A file of fixed-length records numbered from 1. Opening creates a
    // missing file empty.
    virtual int openRecordFile(const std::string& path, int recordLength,
                               Where where = Where::current()) = 0;
    virtual std::uint64_t length(int handle, Where where = Where::current()) = 0;
    // Reads record n into the buffer (its size is the record length). Past
    // the end nothing changes and the result is false; a record cut short by
    // the end of the file fills only its part.
    virtual bool readRecord(int handle, std::uint64_t n, std::span<unsigned char> record,
                            Where where = Where::current()) = 0;
    // Reads up to `count` whole records from record `first` on into the
    // buffer in one sequential read; returns how many whole records it read.
    virtual std::uint64_t readRecords(int handle, std::uint64_t first, std::uint64_t count,
                                      std::span<unsigned char> buffer,
                                      Where where = Where::current()) = 0;
    // Writes record n with one positioned write and flushes it to the disk.
    virtual void writeRecord(int handle, std::uint64_t n, std::span<const unsigned char> record,
                             Where where = Where::current()) = 0;
    // Takes an exclusive advisory lock on the open file, held until it is
    // closed, without waiting: false while another open file holds a lock
    // on it.
    virtual bool tryLockExclusive(int handle, Where where = Where::current()) = 0;
    // Takes the same lock, waiting for it blocked (woken by its release, not
    // polling) for at most `seconds`: false when the time passed or a signal
    // came first.
    virtual bool lockExclusiveWithin(int handle, double seconds,
                                     Where where = Where::current()) = 0;

    virtual int openAppend(const std::string& path, Where where = Where::current()) = 0;
    virtual void write(int handle, std::string_view bytes, Where where = Where::current()) = 0;

    // Puts `contents` in place as the whole file at `path`, created or
    // replaced: the bytes go to a new temporary file in the same directory,
    // are flushed to the disk and renamed over the path, so that a reader
    // sees the old file or the new one whole, never a part. On a failure the
    // old file is untouched and no temporary file is left.
    virtual void replaceFile(const std::string& path, std::string_view contents,
                             Where where = Where::current()) = 0;

    virtual void remove(const std::string& path, Where where = Where::current()) = 0;
    virtual void close(int handle) = 0;
    virtual void closeAll() = 0;
    virtual int openCount() const = 0;
};

}  // namespace rattlebone
