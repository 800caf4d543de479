#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime_services.h"
#include "platform/telnet_codec.h"

namespace rattlebone {

// Which device each COM port stands for, keyed by the upper-case port name
// ("COM1" -> "/dev/ttyS0"). The device "-" is the door's own standard input
// and output: the caller's connection as a Linux BBS hands it to a native
// door (a pty or a socket).
using SerialDeviceTable = std::map<std::string, std::string>;
inline constexpr std::string_view kStandardStreams = "-";

// n for a port name "COMn" with n >= 1, in any letter case; nothing for any
// other name (COM0 included).
std::optional<int> comPortNumber(std::string_view name);
// The device of a port: the table's entry, else /dev/ttyS<n-1> for COMn;
// nothing for a name that is no COM port.
std::optional<std::string> serialDeviceFor(const SerialDeviceTable& devices,
                                           std::string_view portName);

// What an open string asks of the line, after the port name.
struct LineSettings {
    long speed = 0;              // bits per second; 0 keeps the line's present speed
    char parity = 'N';           // 'N', 'E' or 'O'
    int dataBits = 8;            // 7 or 8
    int stopBits = 1;            // 1 or 2
    bool clearToSend = false;    // CS: hardware flow control on a line with modem signals
    bool dataSetReady = false;   // DS: accepted, no effect
    bool carrierDetect = false;  // CD: accepted, no effect
};

struct OpenRequest {
    std::string portName;  // as written before the colon, blanks removed
    LineSettings settings;
};

// Parses "COM1:2400,N,8,1,CS,DS,CD". Parity, data bits and stop bits are
// positional and may be left empty (N, 8, 1); CS, DS and CD may carry a
// timeout in milliseconds as in "CS1000", which is accepted and not used.
// An open string without a port name raises 52; malformed settings or a
// speed the line cannot run at raise 64.
OpenRequest parseOpenString(std::string_view text, Where where = Where::current());

// The termios speed constant for a speed in bits per second, or nothing.
std::optional<speed_t> termiosSpeed(long bitsPerSecond);

// Puts a real serial port (or a pty named by path) into the door's mode:
// raw bytes, the asked speed and character format, CLOCAL so that neither
// the open nor a read ever waits on carrier detect (the door watches the
// carrier itself), HUPCL cleared so that closing the port leaves DTR up.
// CS turns on RTS/CTS flow control only on a line with modem signals.
void applyLineSettings(termios& modes, const LineSettings& settings, bool hasModemSignals);

// The UART modem status byte (without the delta bits) for TIOCM signal
// flags: CTS bit 4, DSR bit 5, RI bit 6, DCD bit 7.
std::uint8_t modemStatusFromSignals(int signals);

// The caller's line on a POSIX system: a serial device named through the
// port table, the door's standard input and output (the device "-" or the
// port STDIO), or a descriptor inherited from the BBS (the port FDn).
class PosixSerialPort final : public SerialPort {
  public:
    static constexpr std::uint8_t kDeltaMask = 0x0F;
    static constexpr std::uint8_t kClearToSend = 0x10;
    static constexpr std::uint8_t kDataSetReady = 0x20;
    static constexpr std::uint8_t kRingIndicator = 0x40;
    static constexpr std::uint8_t kCarrierDetect = 0x80;
    static constexpr std::uint8_t kDtr = 0x01;
    static constexpr std::uint8_t kRts = 0x02;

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
    bool isOpen() const override { return readFd_ >= 0; }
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
    bool readyWithoutWaiting() const { return !input_.empty() || hungUp_; }
    bool hasModemSignals() const { return modemLine_; }

    // The emulated UART registers over this line.
    std::uint8_t modemStatus();
    std::uint8_t modemControl();
    void setModemControl(std::uint8_t value);

    // A write that makes no progress for this long while the carrier is
    // present fails with a device I/O error; later writes on the line are
    // then dropped.
    void setWriteStallLimit(std::chrono::milliseconds limit) { writeStallLimit_ = limit; }
    // The descriptors that the device "-" stands for (standard input and
    // output unless changed, as tests do).
    void useStandardStreams(int input, int output);

    // True once the line has been the door's own standard input and output
    // in this process (it stays true after the line is closed).
    bool openedStandardStreams() const { return openedStandardStreams_; }

  private:
    // A line the door did not open itself: the standard streams, or a
    // descriptor inherited from the BBS. Its speed and character format stay
    // as the BBS set them; a terminal goes raw for the game.
    void openStreams(int input, int output, Where where);
    void openInherited(int descriptor, Where where);
    void openDevice(const std::string& path, const LineSettings& settings, Where where);
    // Reads whatever has arrived, without waiting, into the input buffer.
    void fill();
    // The telnet layer, when the line has one: started at open (the server
    // role's offers go out then), it decodes what fill() reads. Its answers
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
    void applyControl(int fd, std::uint8_t value);

    SerialDeviceTable devices_;
    int standardInput_;
    int standardOutput_;
    std::chrono::milliseconds writeStallLimit_{std::chrono::seconds(30)};

    int readFd_ = -1;
    int writeFd_ = -1;
    bool ownsDescriptor_ = false;
    bool isSocket_ = false;
    bool modemLine_ = false;
    bool hungUp_ = false;
    bool writeStalled_ = false;  // a write has failed for want of progress
    std::deque<char> input_;
    std::chrono::steady_clock::time_point lastProbe_{};
    TelnetRole telnetRole_ = TelnetRole::kNone;
    std::unique_ptr<TelnetCodec> telnet_;
    std::string replies_;
    std::uint8_t lastStatus_ = 0;
    std::uint8_t control_ = kDtr | kRts;

    // The standard streams as found, put back at close.
    bool restoreModes_ = false;
    termios savedModes_{};
    int savedInputFlags_ = -1;
    int savedOutputFlags_ = -1;

    // What is needed to set DTR once the line is closed: the device path
    // of a serial port, or the descriptor that stays open (the standard
    // input or one inherited from the BBS).
    std::string lastDevice_;
    int keptDescriptor_ = -1;
    bool openedStandardStreams_ = false;
};

// The UART registers of the caller's line at the COM1 and COM2 addresses
// (modem control at base + 4, modem status at base + 6). Both address sets
// reach the one line the door has open. Port 0 is no register: it reads 0
// and a write to it is dropped, without touching the line. Other ports read
// 0xFF, as an empty I/O address does on a PC.
class PosixIoPorts final : public IoPorts {
  public:
    static constexpr std::uint16_t kCom1Control = 0x3FC;
    static constexpr std::uint16_t kCom1Status = 0x3FE;
    static constexpr std::uint16_t kCom2Control = 0x2FC;
    static constexpr std::uint16_t kCom2Status = 0x2FE;

    explicit PosixIoPorts(PosixSerialPort& line) : line_(line) {}
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;

  private:
    PosixSerialPort& line_;
};

}  // namespace rattlebone
