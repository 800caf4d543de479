#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door_failure.h"

namespace rattlebone {

// Files, reached through small numbered handles so that every open file can
// be closed at once when a call ends. Failures raise numeric codes located
// at the calling line.
class FileService {
  public:
    // Which file an open record file is, whatever its name now: a file
    // renamed away and another put in its place are two identities.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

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
    virtual Identity identity(int handle, Where where = Where::current()) = 0;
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

    // A file opened for appending, created when missing: every write lands
    // at its end, whoever else appends to it meanwhile.
    virtual int openAppend(const std::string& path, Where where = Where::current()) = 0;
    // Appends the bytes and flushes them to the disk (to a replacement:
    // adds them to the new file, flushed when it is put in place).
    virtual void write(int handle, std::string_view bytes, Where where = Where::current()) = 0;

    // Puts `contents` in place as the whole file at `path`, created or
    // replaced: the bytes go to a new temporary file in the same directory,
    // are flushed to the disk and renamed over the path, so that a reader
    // sees the old file or the new one whole, never a part. On a failure the
    // old file is untouched and no temporary file is left.
    virtual void replaceFile(const std::string& path, std::string_view contents,
                             Where where = Where::current()) = 0;
    // The same replacement written in parts: `write` appends to the handle
    // the bytes of the new file, `putInPlace` puts it in place whole and
    // closes the handle; a handle closed before that leaves `path` as it
    // was and no temporary file.
    virtual int openReplacement(const std::string& path, Where where = Where::current()) = 0;
    // Flushes a replacement's bytes to the disk ahead of `putInPlace`,
    // which then only renames it (a step short enough to take under a
    // lock); nothing more can be written to it.
    virtual void flushReplacement(int handle, Where where = Where::current()) = 0;
    virtual void putInPlace(int handle, Where where = Where::current()) = 0;

    virtual void remove(const std::string& path, Where where = Where::current()) = 0;

    // What is at `path`, a symbolic link there not followed.
    enum class EntryKind { kNone, kRegularFile, kOther };
    virtual EntryKind entryKind(const std::string& path) = 0;
    // The names in the directory of `path` that equal its last component
    // but for ASCII letter case, each as `path` with that component
    // replaced, in byte order. Empty when there is none, or when the
    // directory cannot be listed (one that may be searched but not read).
    virtual std::vector<std::string> spellingsOf(const std::string& path) = 0;
    // Renames `from` to `to` in one step, never over another file: false,
    // and nothing changed, when `to` exists already. Both are in one
    // directory; the rename reaches the disk with it.
    virtual bool renameIfFree(const std::string& from, const std::string& to,
                              Where where = Where::current()) = 0;
    // Copies the regular file `from` to the new file `to`, flushed to the
    // disk with its directory entry: false, and nothing written, when `to`
    // exists. On any other failure no part of `to` is left.
    virtual bool copyIfFree(const std::string& from, const std::string& to,
                            Where where = Where::current()) = 0;
    // The absolute path of the file that `path` names: symbolic links and
    // ".." resolved as far as the path exists, a link in its last component
    // followed too. A file put in place at `path` is put there.
    virtual std::string targetPath(const std::string& path) = 0;
    // Which file is at `path`, links followed; none when nothing is there.
    virtual std::optional<Identity> identityOf(const std::string& path) = 0;
    // Whether this process may write the file at `path`, or make it in its
    // directory when it is not there, as the system's permissions stand
    // (nothing is written to find out).
    virtual bool mayWrite(const std::string& path) = 0;
    // The permission bits of the file at `path` (links followed); none when
    // nothing is there.
    virtual std::optional<unsigned> permissionsOf(const std::string& path) = 0;
    // The whole regular file at `path` into `into`, when it is at most
    // `limit` bytes: true. False when it is longer, with `into` empty and
    // no more of it read than the limit and a byte; `size` receives its
    // length either way.
    virtual bool readWhole(const std::string& path, std::uint64_t limit, std::string& into,
                           std::uint64_t& size, Where where = Where::current()) = 0;
    // Makes an empty file at `path`, never over another: false when the
    // name is taken (a mailer's busy flag).
    virtual bool createIfFree(const std::string& path, Where where = Where::current()) = 0;
    // Makes the directory `path`, mode 0755 less the umask: false when
    // something is at the name already.
    virtual bool makeDirectory(const std::string& path, Where where = Where::current()) = 0;
    // The names in the directory `path` ("" for the base one), "." and ".."
    // left out, in byte order.
    virtual std::vector<std::string> namesIn(const std::string& path,
                                             Where where = Where::current()) = 0;
    // A path as the sysop is told of it in a failure: the file the door
    // would open, named in full.
    virtual std::string shownPath(const std::string& path) const { return path; }
    virtual void close(int handle) = 0;
    virtual void closeAll() = 0;
    virtual int openCount() const = 0;
};

}  // namespace rattlebone
