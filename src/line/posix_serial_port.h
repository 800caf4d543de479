#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "line/line_settings.h"
#include "line/line_writer.h"
#include "line/modem_registers.h"
#include "line/port_names.h"
#include "line/serial_port.h"
#include "line/telnet_codec.h"

namespace rattlebone {

// The caller's line on a POSIX system: a serial device named through the
// port table, the door's standard input and output (the device "-" or the
// port STDIO), or a descriptor inherited from the BBS (the port FDn).
class PosixSerialPort final : public SerialPort {
  public:
    explicit PosixSerialPort(SerialDeviceTable devices = {});
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Takes effect at the next open.
    void setDevices(SerialDeviceTable devices) { devices_ = std::move(devices); }

    void open(const std::string& openString, Where where = Where::current()) override;
    // The answer role applies to a socket only: a BBS that hands the door a
    // pty or a pipe speaks telnet to the caller itself, and the bytes there
    // are plain. The server role applies to any line.
    void setTelnet(TelnetRole role) override { telnetRole_ = role; }
    void setRlogin(bool on) override { rloginWanted_ = on; }
    const RloginCodec* rlogin() const override { return rlogin_.get(); }
    std::string peerAddress() override;
    bool isOpen() const override { return readFd_ >= 0; }
    LineKind kind() const override;
    void close() override;
    int waiting() override;
    std::string readChar(Where where = Where::current()) override;
    std::string read(std::size_t max, Where where = Where::current()) override;
    void write(std::string_view bytes, Where where = Where::current()) override;
    bool lineDropped() override;
    bool isLiveLine(int descriptor) override;

    int descriptor() const { return readFd_; }
    int writeDescriptor() const { return writeFd_; }
    // Received bytes already buffered, or a hang-up already seen: a wait
    // for the line would return at once.
    bool readyWithoutWaiting() const { return buffered() > 0 || hungUp_; }
    bool hasModemSignals() const { return modem_.hasModemSignals(); }
    // Whether the caller hanging up wakes a poll on the line by itself (end
    // of file, POLLHUP, POLLERR, EIO). True on a pty, a socket or a pipe, and
    // on a serial port whose carrier detect the kernel follows (CLOCAL
    // cleared); false on a line with modem signals set up by the BBS to
    // ignore the carrier, where only reading DCD tells.
    bool hangUpWakesWaits() const { return hangUpWakes_; }

    // The emulated UART registers over this line.
    std::uint8_t modemStatus();
    std::uint8_t modemControl() { return modem_.control(); }
    void setModemControl(std::uint8_t value) { modem_.setControl(value); }

    // A write that makes no progress for this long while the carrier is
    // present fails with a device I/O error; later writes on the line are
    // then dropped.
    void setWriteStallLimit(std::chrono::milliseconds limit) { writer_.setStallLimit(limit); }
    // See LineWriter::watchSignals.
    void watchSignals(int wake, std::function<void()> drain, std::function<bool()> abandon) {
        writer_.watchSignals(wake, std::move(drain), std::move(abandon));
    }
    // The descriptors that the device "-" stands for (standard input and
    // output unless changed, as tests do).
    void useStandardStreams(int input, int output);

    // True once the line has been the door's own standard input and output
    // in this process (it stays true after the line is closed).
    bool openedStandardStreams() const { return openedStandardStreams_; }
    // True once a line other than the standard streams (a device by name, a
    // descriptor handed down) has been opened in this process.
    bool openedOwnLine() const { return openedOwnLine_; }

  private:
    // A line the door did not open itself: the standard streams, or a
    // descriptor inherited from the BBS. Its speed and character format stay
    // as the BBS set them; a terminal goes raw for the game.
    void openStreams(int input, int output, Where where);
    void openInherited(int descriptor, Where where);
    void openDevice(const std::string& path, const LineSettings& settings, Where where);
    // Reads whatever has arrived, without waiting, into the input buffer.
    void fill();
    // Received bytes not yet handed out.
    std::size_t buffered() const { return input_.size() - inputStart_; }
    // Hands out up to `max` of them.
    std::string take(std::size_t max);
    // The telnet layer, or the rlogin one, when the line has one: started
    // at open (the telnet server role's offers go out then), it decodes
    // what fill() reads. Its answers
    // go out when the door next looks for input (never in the middle of a
    // write, which could split an IAC IAC pair) if the line has room, else
    // in front of the door's next bytes.
    void startTelnet();
    void queueReplies();
    void sendReplies();
    void writeWire(std::string_view bytes, Where where);
    // A cheap look at the line for a hang-up: a zero-timeout poll, reading
    // any bytes that have arrived.
    void probe();
    bool carrierPresent();

    SerialDeviceTable devices_;
    int standardInput_;
    int standardOutput_;

    int readFd_ = -1;
    int writeFd_ = -1;
    bool ownsDescriptor_ = false;
    bool isSocket_ = false;
    bool hungUp_ = false;
    bool hangUpWakes_ = true;
    // The door cleared CLOCAL on the port it opened; set again at close.
    bool carrierFollowed_ = false;
    // Received bytes; those before inputStart_ are handed out already (the
    // buffer is compacted at the next fill, not byte by byte).
    std::string input_;
    std::size_t inputStart_ = 0;
    std::chrono::steady_clock::time_point lastProbe_{};
    TelnetRole telnetRole_ = TelnetRole::kNone;
    std::unique_ptr<TelnetCodec> telnet_;
    bool rloginWanted_ = false;
    std::unique_ptr<RloginCodec> rlogin_;
    std::string replies_;
    ModemRegisters modem_;
    LineWriter writer_{[this] { return carrierPresent(); }};

    // The standard streams as found, put back at close.
    bool restoreModes_ = false;
    termios savedModes_{};
    int savedInputFlags_ = -1;
    int savedOutputFlags_ = -1;
    bool openedStandardStreams_ = false;
    bool openedOwnLine_ = false;
};

}  // namespace rattlebone
