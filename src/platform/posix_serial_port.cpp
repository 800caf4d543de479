#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

#include "platform/door_failure.h"
#include "platform/text.h"

namespace rattlebone {
namespace {

// Bytes kept waiting at most; past this the kernel's buffer (and the line's
// flow control) holds the rest. One fill reads no more than this either,
// so that telnet commands, which leave nothing waiting, cannot keep it
// reading.
constexpr std::size_t kInputLimit = 64 * 1024;
// Telnet answers kept for a client that is not reading them; answers past
// this are dropped.
constexpr std::size_t kReplyLimit = 4096;
// The longest single wait inside a stalled write, so that a hang-up during
// the stall is seen promptly.
constexpr std::chrono::milliseconds kWriteSlice{250};
// How often the line is looked at for a hang-up while received bytes wait.
constexpr std::chrono::milliseconds kProbeInterval{10};

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// "CS", "CS1000" and the like: the option's name, or "" when the field is
// no option.
std::string optionName(std::string_view field) {
    std::string upper = Text::upperCase(field);
    for (const char* name : {"CS", "DS", "CD"}) {
        std::string_view n(name);
        if (upper.starts_with(n) && (upper.size() == n.size() || allDigits(upper.substr(n.size()))))
            return std::string(n);
    }
    return "";
}

bool isHangUpError(int err) {
    return err == EPIPE || err == ECONNRESET || err == EIO || err == ENXIO || err == ENOTCONN ||
           err == ESHUTDOWN || err == ENODEV;
}

struct SpeedEntry {
    long bitsPerSecond;
    speed_t constant;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

// The raw input and output of cfmakeraw, leaving the control flags (speed,
// character format, CLOCAL, HUPCL) as they are.
void makeRawKeepingControl(termios& modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
}

int modemIoctl(int fd, unsigned long request, int* signals) {
    int rc;
    do {
        rc = ::ioctl(fd, request, signals);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::optional<int> comPortNumber(std::string_view name) {
    std::string upper = Text::upperCase(name);
    if (!upper.starts_with("COM")) return std::nullopt;
    std::string_view digits = std::string_view(upper).substr(3);
    if (!allDigits(digits) || digits.size() > 4) return std::nullopt;
    int n = std::stoi(std::string(digits));
    if (n < 1) return std::nullopt;
    return n;
}

std::optional<std::string> serialDeviceFor(const SerialDeviceTable& devices,
                                           std::string_view portName) {
    auto number = comPortNumber(portName);
    if (!number) return std::nullopt;
    auto it = devices.find("COM" + std::to_string(*number));
    if (it != devices.end()) return it->second;
    return "/dev/ttyS" + std::to_string(*number - 1);
}

std::optional<speed_t> termiosSpeed(long bitsPerSecond) {
    for (const SpeedEntry& entry : kSpeeds)
        if (entry.bitsPerSecond == bitsPerSecond) return entry.constant;
    return std::nullopt;
}

OpenRequest parseOpenString(std::string_view text, Where where) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    OpenRequest request;
    request.portName = std::string(Text::trimPadding(text.substr(0, colon)));
    if (request.portName.empty()) raiseFailure(FailureCode::kBadFileNameOrNumber, where);

    std::vector<std::string_view> fields;
    std::string_view rest = text.substr(colon + 1);
    for (;;) {
        auto comma = rest.find(',');
        fields.push_back(Text::trimPadding(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }

    LineSettings& settings = request.settings;
    // The speed: empty or 0 keeps the line's speed (0 must never reach the
    // line: as a termios speed it would hang up).
    if (!fields[0].empty()) {
        if (!allDigits(fields[0]) || fields[0].size() > 9)
            raiseFailure(FailureCode::kBadFileName, where);
        settings.speed = std::stol(std::string(fields[0]));
        if (settings.speed != 0 && !termiosSpeed(settings.speed))
            raiseFailure(FailureCode::kBadFileName, where);
    }
    std::size_t i = 1;
    // Parity, data bits, stop bits: positional, each may be empty, and the
    // options may follow at any point.
    for (int position = 0; position < 3 && i < fields.size(); ++position, ++i) {
        std::string field = Text::upperCase(fields[i]);
        if (!optionName(field).empty()) break;
        if (field.empty()) continue;
        if (position == 0) {
            if (field != "N" && field != "E" && field != "O")
                raiseFailure(FailureCode::kBadFileName, where);
            settings.parity = field[0];
        } else if (position == 1) {
            if (field != "7" && field != "8") raiseFailure(FailureCode::kBadFileName, where);
            settings.dataBits = field[0] - '0';
        } else {
            if (field != "1" && field != "2") raiseFailure(FailureCode::kBadFileName, where);
            settings.stopBits = field[0] - '0';
        }
    }
    for (; i < fields.size(); ++i) {
        if (fields[i].empty()) continue;
        std::string name = optionName(fields[i]);
        if (name == "CS")
            settings.clearToSend = true;
        else if (name == "DS")
            settings.dataSetReady = true;
        else if (name == "CD")
            settings.carrierDetect = true;
        else
            raiseFailure(FailureCode::kBadFileName, where);
    }
    return request;
}

void applyLineSettings(termios& modes, const LineSettings& settings, bool hasModemSignals) {
    ::cfmakeraw(&modes);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    modes.c_cflag |= CLOCAL | CREAD;
    modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    modes.c_cflag |= settings.dataBits == 7 ? CS7 : CS8;
    if (settings.parity != 'N') modes.c_cflag |= PARENB;
    if (settings.parity == 'O') modes.c_cflag |= PARODD;
    if (settings.stopBits == 2) modes.c_cflag |= CSTOPB;
    // CS: the modem paces the door's output with CTS. A line without modem
    // signals (a pty) has no CTS to follow. DS and CD have no counterpart:
    // the door never waits for DSR, and carrier detect is read by the door
    // itself through the modem status register.
    if (settings.clearToSend && hasModemSignals) modes.c_cflag |= CRTSCTS;
    if (settings.speed != 0) {
        if (auto speed = termiosSpeed(settings.speed)) {
            ::cfsetispeed(&modes, *speed);
            ::cfsetospeed(&modes, *speed);
        }
    }
}

std::uint8_t modemStatusFromSignals(int signals) {
    std::uint8_t status = 0;
    if (signals & TIOCM_CTS) status |= PosixSerialPort::kClearToSend;
    if (signals & TIOCM_DSR) status |= PosixSerialPort::kDataSetReady;
    if (signals & TIOCM_RNG) status |= PosixSerialPort::kRingIndicator;
    if (signals & TIOCM_CAR) status |= PosixSerialPort::kCarrierDetect;
    return status;
}

// ------------------------------------------------------------ the port

PosixSerialPort::PosixSerialPort(SerialDeviceTable devices)
    : devices_(std::move(devices)), standardInput_(STDIN_FILENO), standardOutput_(STDOUT_FILENO) {}

PosixSerialPort::~PosixSerialPort() {
    close();
}

void PosixSerialPort::useStandardStreams(int input, int output) {
    standardInput_ = input;
    standardOutput_ = output;
}

void PosixSerialPort::open(const std::string& openString, Where where) {
    OpenRequest request = parseOpenString(openString, where);
    std::optional<int> inherited = inheritedDescriptor(request.portName);
    bool standardStreams = Text::upperCase(request.portName) == kStandardStreamsPort;
    std::optional<std::string> device;
    if (!inherited && !standardStreams) {
        device = serialDeviceFor(devices_, request.portName);
        if (!device) raiseFailure(FailureCode::kBadFileName, where);
        standardStreams = *device == kStandardStreams;
    }
    close();
    input_.clear();
    hungUp_ = false;
    writeStalled_ = false;
    modemLine_ = false;
    isSocket_ = false;
    control_ = kDtr | kRts;
    if (inherited)
        openInherited(*inherited, where);
    else if (standardStreams)
        openStreams(standardInput_, standardOutput_, where);
    else
        openDevice(*device, request.settings, where);
    // The first reading sets the base for the delta bits.
    lastStatus_ = 0;
    modemStatus();
    startTelnet();
}

void PosixSerialPort::startTelnet() {
    telnet_.reset();
    replies_.clear();
    if (telnetRole_ == TelnetRole::kServer || (telnetRole_ == TelnetRole::kAnswer && isSocket_))
        telnet_ = std::make_unique<TelnetCodec>(telnetRole_);
    sendReplies();
}

void PosixSerialPort::queueReplies() {
    std::string fresh = telnet_->takeReplies();
    if (replies_.size() + fresh.size() <= kReplyLimit) replies_ += fresh;
}

void PosixSerialPort::sendReplies() {
    if (!telnet_ || writeStalled_ || hungUp_ || writeFd_ < 0) return;
    queueReplies();
    if (replies_.empty()) return;
    ssize_t put =
        isSocket_ ? ::send(writeFd_, replies_.data(), replies_.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                  : ::write(writeFd_, replies_.data(), replies_.size());
    if (put > 0) replies_.erase(0, static_cast<std::size_t>(put));
    if (put < 0 && isHangUpError(errno)) hungUp_ = true;
}

bool PosixSerialPort::isLiveLine(int descriptor) {
    if (descriptor < 0) return false;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return false;
    return S_ISSOCK(info.st_mode) || ::isatty(descriptor);
}

void PosixSerialPort::openInherited(int descriptor, Where where) {
    if (!isLiveLine(descriptor)) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    // The line is the caller's alone: a command shell the sysop starts must
    // not hold it open (or read the caller's keys).
    int flags = ::fcntl(descriptor, F_GETFD);
    if (flags < 0 || ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0)
        raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    openStreams(descriptor, descriptor, where);
}

void PosixSerialPort::openStreams(int input, int output, Where where) {
    struct stat info {};
    if (::fstat(input, &info) != 0 || ::fcntl(output, F_GETFL) < 0)
        raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    // A pipe whose reader has gone must show up as a failed write, never as
    // a signal that kills the door.
    std::signal(SIGPIPE, SIG_IGN);
    isSocket_ = S_ISSOCK(info.st_mode);
    readFd_ = input;
    writeFd_ = output;
    ownsDescriptor_ = false;
    // The BBS set up this line: its speed and character format stay as they
    // are, only the line discipline goes raw for the game.
    if (!isSocket_ && ::isatty(readFd_) && ::tcgetattr(readFd_, &savedModes_) == 0) {
        termios raw = savedModes_;
        makeRawKeepingControl(raw);
        if (::tcsetattr(readFd_, TCSANOW, &raw) == 0) restoreModes_ = true;
        int signals = 0;
        modemLine_ = modemIoctl(readFd_, TIOCMGET, &signals) == 0;
    }
    savedInputFlags_ = ::fcntl(readFd_, F_GETFL);
    savedOutputFlags_ = ::fcntl(writeFd_, F_GETFL);
    if (savedInputFlags_ >= 0) ::fcntl(readFd_, F_SETFL, savedInputFlags_ | O_NONBLOCK);
    if (savedOutputFlags_ >= 0) ::fcntl(writeFd_, F_SETFL, savedOutputFlags_ | O_NONBLOCK);
    lastDevice_.clear();
    keptDescriptor_ = input;
    openedStandardStreams_ = openedStandardStreams_ || input == standardInput_;
}

void PosixSerialPort::openDevice(const std::string& path, const LineSettings& settings,
                                 Where where) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) raiseSystemFailure(errno, path, where);
    termios modes{};
    if (!::isatty(fd) || ::tcgetattr(fd, &modes) != 0) {
        ::close(fd);
        raiseFailure(FailureCode::kBadFileName, "it is not a terminal", path, where);
    }
    int signals = 0;
    bool modemLine = modemIoctl(fd, TIOCMGET, &signals) == 0;
    applyLineSettings(modes, settings, modemLine);
    if (::tcsetattr(fd, TCSANOW, &modes) != 0) {
        int err = errno;
        ::close(fd);
        raiseFailure(err == EINVAL ? FailureCode::kBadFileName : failureCodeFromErrno(err), where);
    }
    readFd_ = writeFd_ = fd;
    ownsDescriptor_ = true;
    modemLine_ = modemLine;
    lastDevice_ = path;
    keptDescriptor_ = -1;
    if (modemLine_) {
        // The modem keeps the call while DTR is up; make sure it is.
        applyControl(fd, kDtr | kRts);
    }
}

void PosixSerialPort::close() {
    if (readFd_ < 0) return;
    if (ownsDescriptor_) {
        // HUPCL is cleared, so this close leaves DTR as it is.
        ::close(readFd_);
    } else {
        if (restoreModes_) ::tcsetattr(readFd_, TCSANOW, &savedModes_);
        if (savedInputFlags_ >= 0) ::fcntl(readFd_, F_SETFL, savedInputFlags_);
        if (savedOutputFlags_ >= 0) ::fcntl(writeFd_, F_SETFL, savedOutputFlags_);
    }
    restoreModes_ = false;
    savedInputFlags_ = savedOutputFlags_ = -1;
    readFd_ = writeFd_ = -1;
    ownsDescriptor_ = false;
    input_.clear();
    telnet_.reset();
    replies_.clear();
}

void PosixSerialPort::fill() {
    if (readFd_ < 0 || hungUp_) return;
    char buffer[4096];
    for (std::size_t taken = 0; input_.size() < kInputLimit && taken < kInputLimit;) {
        std::size_t room = std::min(sizeof buffer, kInputLimit - input_.size());
        ssize_t got =
            isSocket_ ? ::recv(readFd_, buffer, room, MSG_DONTWAIT) : ::read(readFd_, buffer, room);
        if (got > 0) {
            taken += static_cast<std::size_t>(got);
            std::string_view bytes(buffer, static_cast<std::size_t>(got));
            std::string data;
            if (telnet_) {
                telnet_->decode(bytes, data);
                bytes = data;
            }
            input_.insert(input_.end(), bytes.begin(), bytes.end());
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file, or an error such as EIO or ECONNRESET: the other end
        // has hung up.
        hungUp_ = true;
        return;
    }
}

void PosixSerialPort::probe() {
    if (readFd_ < 0 || hungUp_) return;
    // The carrier is tested for every key a caller sends: while bytes are
    // already buffered the line is looked at a hundred times a second, not
    // once per byte, so a paste costs no system call per character.
    const auto now = std::chrono::steady_clock::now();
    if (!input_.empty() && now - lastProbe_ < kProbeInterval) return;
    lastProbe_ = now;
    pollfd fds[2] = {{readFd_, POLLIN, 0}, {writeFd_, 0, 0}};
    nfds_t count = writeFd_ != readFd_ ? 2 : 1;
    int rc;
    do {
        rc = ::poll(fds, count, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return;
    if (fds[0].revents & POLLIN) fill();
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        fill();
        hungUp_ = true;
    }
    if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
}

bool PosixSerialPort::carrierPresent() {
    return (modemStatus() & kCarrierDetect) != 0;
}

bool PosixSerialPort::lineDropped() {
    return isOpen() && !carrierPresent();
}

int PosixSerialPort::waiting() {
    if (readFd_ < 0) return 0;
    // Bytes already taken in are counted without asking the line again: a
    // caller typing far ahead costs no system call per byte.
    if (input_.empty()) fill();
    sendReplies();
    return static_cast<int>(input_.size());
}

std::string PosixSerialPort::readChar(Where) {
    if (readFd_ < 0) return "";
    if (input_.empty()) fill();
    sendReplies();
    if (input_.empty()) return "";
    std::string c(1, input_.front());
    input_.pop_front();
    return c;
}

std::string PosixSerialPort::read(std::size_t max, Where) {
    if (readFd_ < 0) return "";
    if (input_.empty()) fill();
    const std::size_t count = std::min(max, input_.size());
    std::string bytes(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

void PosixSerialPort::write(std::string_view bytes, Where where) {
    if (writeFd_ < 0) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    // A caller who has stopped reading has had the failure once; what the
    // failure's own report sends is dropped rather than stalled again.
    if (writeStalled_) return;
    if (!telnet_) {
        writeWire(bytes, where);
        return;
    }
    queueReplies();
    std::string wire = std::exchange(replies_, {});
    telnet_->encode(bytes, wire);
    writeWire(wire, where);
}

void PosixSerialPort::writeWire(std::string_view bytes, Where where) {
    using Clock = std::chrono::steady_clock;
    auto lastProgress = Clock::now();
    while (!bytes.empty() && !hungUp_) {
        ssize_t put =
            isSocket_ ? ::send(writeFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                      : ::write(writeFd_, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            lastProgress = Clock::now();
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (isHangUpError(errno)) {
                // The caller has gone: the next carrier test ends the call.
                hungUp_ = true;
                return;
            }
            // A line that refuses writes is failed once, like a stalled one.
            writeStalled_ = true;
            raiseLineWriteFailure(writeFd_, errno, {}, where);
        }
        // No room on the line: wait for it while the caller is there.
        if (!carrierPresent()) return;
        auto stalled =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
        if (stalled >= writeStallLimit_) {
            writeStalled_ = true;
            raiseLineWriteFailure(writeFd_, 0,
                                  "nothing went out for " + std::to_string(stalled.count()) + " ms",
                                  where);
        }
        auto slice = std::min(kWriteSlice, writeStallLimit_ - stalled);
        pollfd room{writeFd_, POLLOUT, 0};
        int rc = ::poll(&room, 1, static_cast<int>(std::max<long long>(1, slice.count())));
        if (rc > 0 && !(room.revents & POLLOUT) &&
            (room.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            hungUp_ = true;
            return;
        }
    }
}

void PosixSerialPort::applyControl(int fd, std::uint8_t value) {
    int raise = 0;
    int drop = 0;
    (value & kDtr ? raise : drop) |= TIOCM_DTR;
    (value & kRts ? raise : drop) |= TIOCM_RTS;
    modemIoctl(fd, TIOCMBIS, &raise);
    if (drop != 0) modemIoctl(fd, TIOCMBIC, &drop);
}

std::uint8_t PosixSerialPort::modemStatus() {
    // With no line open there is no caller to lose: an error reported
    // before the line is open must not read as a hang-up.
    if (readFd_ < 0) return kCarrierDetect;
    probe();
    std::uint8_t status;
    if (modemLine_) {
        int signals = 0;
        if (modemIoctl(readFd_, TIOCMGET, &signals) == 0)
            status = modemStatusFromSignals(signals);
        else {
            hungUp_ = true;
            status = 0;
        }
    } else {
        // No modem signals: carrier detect (with CTS and DSR) stands for
        // "the other end has not hung up".
        status = kCarrierDetect | kDataSetReady | kClearToSend;
    }
    if (hungUp_) status &= static_cast<std::uint8_t>(~kCarrierDetect);
    // The delta bits, as the UART reports changes since the last read:
    // CTS, DSR and DCD changed, RI gone from on to off.
    std::uint8_t changed = status ^ lastStatus_;
    std::uint8_t delta = 0;
    if (changed & kClearToSend) delta |= 0x01;
    if (changed & kDataSetReady) delta |= 0x02;
    if ((lastStatus_ & kRingIndicator) && !(status & kRingIndicator)) delta |= 0x04;
    if (changed & kCarrierDetect) delta |= 0x08;
    lastStatus_ = status;
    return status | delta;
}

std::uint8_t PosixSerialPort::modemControl() {
    if (readFd_ >= 0 && modemLine_) {
        int signals = 0;
        if (modemIoctl(readFd_, TIOCMGET, &signals) == 0) {
            control_ &= static_cast<std::uint8_t>(~(kDtr | kRts));
            if (signals & TIOCM_DTR) control_ |= kDtr;
            if (signals & TIOCM_RTS) control_ |= kRts;
        }
    }
    return control_;
}

void PosixSerialPort::setModemControl(std::uint8_t value) {
    control_ = value;
    if (!modemLine_) return;
    if (readFd_ >= 0) {
        applyControl(readFd_, value);
        return;
    }
    // The line is closed (the door is ending). The standard input, or a
    // descriptor inherited from the BBS, stays open for the whole process;
    // a serial device is opened again, without waiting and without becoming
    // the controlling terminal, with HUPCL cleared so that this second close
    // keeps DTR as set here.
    if (keptDescriptor_ >= 0) {
        applyControl(keptDescriptor_, value);
        return;
    }
    if (lastDevice_.empty()) return;
    int fd;
    do {
        fd = ::open(lastDevice_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    termios modes{};
    if (::tcgetattr(fd, &modes) == 0 && (modes.c_cflag & HUPCL)) {
        modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        ::tcsetattr(fd, TCSANOW, &modes);
    }
    applyControl(fd, value);
    ::close(fd);
}

// ------------------------------------------------------------ I/O ports

std::uint8_t PosixIoPorts::in(std::uint16_t port) {
    switch (port) {
        case 0:
            return 0;
        case kCom1Status:
        case kCom2Status:
            return line_.modemStatus();
        case kCom1Control:
        case kCom2Control:
            return line_.modemControl();
        default:
            return 0xFF;
    }
}

void PosixIoPorts::out(std::uint16_t port, std::uint8_t value) {
    if (port == kCom1Control || port == kCom2Control) line_.setModemControl(value);
}

}  // namespace rattlebone
