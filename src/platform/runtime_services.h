#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/console_model.h"
#include "platform/door_failure.h"
#include "platform/key_event.h"
#include "platform/telnet_role.h"

namespace rattlebone {

// Port names an open string may give beside "COMn": the door's own standard
// input and output, and a descriptor the door inherited from the process
// that started it ("FD5" for descriptor 5), each used as the BBS set it up.
inline constexpr std::string_view kStandardStreamsPort = "STDIO";

inline std::string inheritedPortName(int descriptor) {
    return "FD" + std::to_string(descriptor);
}

// The descriptor an "FDn" port name stands for; nothing for any other name.
inline std::optional<int> inheritedDescriptor(std::string_view portName) {
    if (portName.size() < 3 || portName.size() > 11) return std::nullopt;
    if ((portName[0] != 'F' && portName[0] != 'f') || (portName[1] != 'D' && portName[1] != 'd'))
        return std::nullopt;
    long value = 0;
    for (char c : portName.substr(2)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<int>(value);
}

// The serial port used as a file: the caller's line.
class SerialPort {
  public:
    virtual ~SerialPort() = default;
    // Opens from an open string "COM1:2400,N,8,1,CS,DS,CD". Raises a failure
    // when the port cannot be opened.
    virtual void open(const std::string& openString, Where where = Where::current()) = 0;
    // Whether the line speaks telnet and in which role; takes effect at the
    // next open. The door's reads and writes are then the caller's data:
    // the protocol stays inside the line.
    virtual void setTelnet(TelnetRole role) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Characters received and waiting to be read.
    virtual int waiting() = 0;
    bool atEnd() { return waiting() == 0; }
    // One received character; "" when none waits.
    virtual std::string readChar(Where where = Where::current()) = 0;
    // The received characters waiting, up to `max` of them; "" when none
    // waits. Never blocks.
    virtual std::string read(std::size_t max, Where where = Where::current()) = 0;
    virtual void write(std::string_view bytes, Where where = Where::current()) = 0;
    // True when the line itself shows that the caller has gone (the other
    // end hung up). Lines that cannot tell answer false.
    virtual bool lineDropped() { return false; }
    // True when `descriptor`, inherited from the process that started the
    // door, is an open socket or terminal: a caller's line the door can
    // open by the port name inheritedPortName(descriptor).
    virtual bool isLiveLine(int descriptor) = 0;
    // Writes the bytes followed by a carriage return alone.
    void writeLine(std::string_view bytes, Where where = Where::current()) {
        write(bytes, where);
        write("\r", where);
    }
};

// Byte reads and writes at the PC's I/O ports (the UART's registers).
class IoPorts {
  public:
    virtual ~IoPorts() = default;
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
};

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
    // Holds an exclusive advisory lock on the open file until it is closed.
    virtual void lockExclusive(int handle, Where where = Where::current()) = 0;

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

// RAII guard that closes a handle when the operation that opened it ends.
class FileGuard {
  public:
    FileGuard(FileService& files, int handle) : files_(files), handle_(handle) {}
    ~FileGuard() { files_.close(handle_); }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;
    int handle() const { return handle_; }

  private:
    FileService& files_;
    int handle_;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // "HH:MM:SS", 24-hour, wall clock.
    virtual std::string timeText() = 0;
    // "MM-DD-YYYY", wall clock.
    virtual std::string dateText() = 0;
    // Whole seconds since the midnight that began the call's first day,
    // advanced by a monotonic clock: it keeps counting past 86399 and never
    // jumps with a clock step or a daylight-saving change.
    virtual float secondsOfDay() = 0;
    // Seconds since the call began on the same monotonic clock, with
    // sub-second resolution: for waits shorter than a second.
    virtual double elapsedSeconds() = 0;
};

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual void seed(float seed) = 0;
    // Next value in [0, 1).
    virtual float next() = 0;
};

// Everything the door asks of the machine.
class RuntimeServices {
  public:
    virtual ~RuntimeServices() = default;

    // The local 80x25 screen.
    virtual ConsoleModel& console() = 0;
    // Paints the local screen now (the renderer otherwise paints before
    // every wait).
    virtual void present() = 0;
    // The next key pressed on the sysop's keyboard, without waiting.
    virtual std::optional<KeyEvent> nextLocalKey() = 0;
    // False when the door runs without a local keyboard and screen.
    virtual bool hasLocalConsole() const = 0;

    virtual SerialPort& serial() = 0;
    virtual IoPorts& ioPorts() = 0;
    virtual FileService& files() = 0;
    virtual Clock& clock() = 0;
    virtual RandomSource& random() = 0;

    // Runs the sysop's interactive command shell on the local terminal and
    // returns when it ends.
    virtual void runShell(Where where = Where::current()) = 0;

    // The text after the program name, leading blanks removed.
    virtual std::string commandLine() = 0;

    // Blocks until a local key or a caller's byte may be waiting, a signal
    // arrives, or `maxSeconds` have passed.
    virtual void waitForInput(double maxSeconds) = 0;
    // One step of a counted pause.
    virtual void pauseStep() = 0;
    // A termination signal (SIGHUP, SIGTERM, SIGINT) received and not yet
    // taken, or 0.
    virtual int takeSignal() = 0;
};

}  // namespace rattlebone
