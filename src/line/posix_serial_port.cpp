#include "line/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include "line/line_modes.h"
#include "line/open_request.h"
#include "line/peer_address.h"
#include "platform/door_failure.h"
#include "platform/signal_relay.h"
#include "text/text.h"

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
// How often the line is looked at for a hang-up while received bytes wait.
constexpr std::chrono::milliseconds kProbeInterval{10};

}  // namespace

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
        const std::optional<int> number = comPortNumber(request.portName);
        if (!number) raiseFailure(FailureCode::kBadFileName, where);
        device = serialDeviceFor(devices_, request.portName);
        if (!device) {
            raiseFailure(FailureCode::kDeviceUnavailable, unnamedPortReason(*number), {}, where);
        }
        standardStreams = *device == kStandardStreams;
    }
    close();
    input_.clear();
    inputStart_ = 0;
    hungUp_ = false;
    isSocket_ = false;
    hangUpWakes_ = true;
    carrierFollowed_ = false;
    modem_.lineOpening();
    if (inherited)
        openInherited(*inherited, where);
    else if (standardStreams)
        openStreams(standardInput_, standardOutput_, where);
    else
        openDevice(*device, request.settings, where);
    // The protocol comes first: the first reading of the modem status
    // takes in the bytes that have come already, which are the protocol's.
    startTelnet();
    // The first reading sets the base for the delta bits.
    modemStatus();
    if (readFd_ != standardInput_) openedOwnLine_ = true;
}

LineKind PosixSerialPort::kind() const {
    if (readFd_ < 0) return LineKind::kNone;
    if (telnet_) return LineKind::kTelnet;
    if (rlogin_) return LineKind::kRlogin;
    if (isSocket_) return LineKind::kSocket;
    if (ownsDescriptor_ || readFd_ != standardInput_) return LineKind::kDevice;
    return LineKind::kStandardStreams;
}

void PosixSerialPort::startTelnet() {
    telnet_.reset();
    rlogin_.reset();
    replies_.clear();
    if (telnetRole_ != TelnetRole::kNone)
        telnet_ = std::make_unique<TelnetCodec>(telnetRole_);
    else if (rloginWanted_)
        rlogin_ = std::make_unique<RloginCodec>();
    sendReplies();
}

void PosixSerialPort::queueReplies() {
    std::string fresh = telnet_ ? telnet_->takeReplies() : rlogin_ ? rlogin_->takeReplies() : "";
    if (replies_.size() + fresh.size() <= kReplyLimit) replies_ += fresh;
}

void PosixSerialPort::sendReplies() {
    if ((!telnet_ && !rlogin_) || writeFd_ < 0 || writer_.stalled() || hungUp_) return;
    queueReplies();
    if (replies_.empty()) return;
    if (std::optional<std::size_t> put = writer_.writeNow(replies_))
        replies_.erase(0, *put);
    else
        hungUp_ = true;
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
    bool modemLine = false;
    // The BBS set up this line: its speed and character format stay as they
    // are, only the line discipline goes raw for the game.
    if (!isSocket_ && ::isatty(readFd_) && ::tcgetattr(readFd_, &savedModes_) == 0) {
        termios raw = savedModes_;
        makeRawKeepingControl(raw);
        if (::tcsetattr(readFd_, TCSANOW, &raw) == 0) restoreModes_ = true;
        modemLine = readModemSignals(readFd_).has_value();
        // The BBS's control flags stay: on a modem line it set to ignore
        // the carrier, a drop of DCD is seen only by reading it.
        hangUpWakes_ = !modemLine || carrierHangsUp(readFd_);
    }
    savedInputFlags_ = ::fcntl(readFd_, F_GETFL);
    savedOutputFlags_ = ::fcntl(writeFd_, F_GETFL);
    if (savedInputFlags_ >= 0) ::fcntl(readFd_, F_SETFL, savedInputFlags_ | O_NONBLOCK);
    if (savedOutputFlags_ >= 0) ::fcntl(writeFd_, F_SETFL, savedOutputFlags_ | O_NONBLOCK);
    SignalRelay::keepLineModes(readFd_, writeFd_, restoreModes_ ? &savedModes_ : nullptr,
                               savedInputFlags_, savedOutputFlags_);
    modem_.lineOpened(readFd_, modemLine, input, "");
    writer_.lineOpened(writeFd_, isSocket_);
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
    bool modemLine = readModemSignals(fd).has_value();
    applyLineSettings(modes, settings, modemLine);
    if (::tcsetattr(fd, TCSANOW, &modes) != 0) {
        int err = errno;
        ::close(fd);
        raiseFailure(err == EINVAL ? FailureCode::kBadFileName : failureCodeFromErrno(err), where);
    }
    readFd_ = writeFd_ = fd;
    ownsDescriptor_ = true;
    // The modem keeps the call while DTR is up; make sure it is.
    if (modemLine) setModemSignals(fd, true, true);
    // The open has not waited for the carrier. From here the kernel follows
    // it: a drop of DCD hangs the line up, which ends its reads and wakes
    // every poll on it, so a door asleep at a prompt sees the caller go at
    // once. A pty has no DCD and hangs up by itself.
    if (modemLine) {
        carrierFollowed_ = setCarrierHangsUp(fd, true);
        hangUpWakes_ = carrierFollowed_;
    }
    modem_.lineOpened(fd, modemLine, -1, path);
    writer_.lineOpened(fd, false);
}

void PosixSerialPort::close() {
    if (readFd_ < 0) return;
    if (ownsDescriptor_) {
        // The port is left as it was opened, ignoring the carrier, so that
        // the BBS's next open does not wait for one (after a hang-up this
        // fails, and the reopen that raises DTR does it). HUPCL is cleared,
        // so this close leaves DTR as it is.
        if (carrierFollowed_) setCarrierHangsUp(readFd_, false);
        ::close(readFd_);
    } else {
        SignalRelay::forgetLineModes();
        if (restoreModes_) ::tcsetattr(readFd_, TCSANOW, &savedModes_);
        if (savedInputFlags_ >= 0) ::fcntl(readFd_, F_SETFL, savedInputFlags_);
        if (savedOutputFlags_ >= 0) ::fcntl(writeFd_, F_SETFL, savedOutputFlags_);
    }
    restoreModes_ = false;
    savedInputFlags_ = savedOutputFlags_ = -1;
    readFd_ = writeFd_ = -1;
    ownsDescriptor_ = false;
    carrierFollowed_ = false;
    modem_.lineClosed();
    input_.clear();
    inputStart_ = 0;
    telnet_.reset();
    rlogin_.reset();
    replies_.clear();
}

std::string PosixSerialPort::peerAddress() {
    return isOpen() && isSocket_ ? peerAddressOf(readFd_) : "";
}

void PosixSerialPort::fill() {
    if (readFd_ < 0 || hungUp_) return;
    input_.erase(0, inputStart_);
    inputStart_ = 0;
    char buffer[16 * 1024];
    for (std::size_t taken = 0; input_.size() < kInputLimit && taken < kInputLimit;) {
        std::size_t room = std::min(sizeof buffer, kInputLimit - input_.size());
        ssize_t got =
            isSocket_ ? ::recv(readFd_, buffer, room, MSG_DONTWAIT) : ::read(readFd_, buffer, room);
        if (got > 0) {
            taken += static_cast<std::size_t>(got);
            const std::string_view bytes(buffer, static_cast<std::size_t>(got));
            if (telnet_)
                telnet_->decode(bytes, input_);
            else if (rlogin_)
                rlogin_->decode(bytes, input_);
            else
                input_ += bytes;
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

std::string PosixSerialPort::take(std::size_t max) {
    const std::size_t count = std::min(max, buffered());
    std::string bytes = input_.substr(inputStart_, count);
    inputStart_ += count;
    if (inputStart_ == input_.size()) {
        input_.clear();
        inputStart_ = 0;
    }
    return bytes;
}

void PosixSerialPort::probe() {
    if (readFd_ < 0 || hungUp_) return;
    // The carrier is tested at every pass of an input loop and every line
    // of output: while bytes are already buffered the line is looked at a
    // hundred times a second at most, so a paste costs no system call per
    // block of it.
    const auto now = std::chrono::steady_clock::now();
    if (buffered() > 0 && now - lastProbe_ < kProbeInterval) return;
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
    return (modemStatus() & ModemRegisters::kCarrierDetect) != 0;
}

bool PosixSerialPort::lineDropped() {
    return isOpen() && !carrierPresent();
}

int PosixSerialPort::waiting() {
    if (readFd_ < 0) return 0;
    // Bytes already taken in are counted without asking the line again: a
    // caller typing far ahead costs no system call per byte.
    if (buffered() == 0) fill();
    sendReplies();
    return static_cast<int>(buffered());
}

std::string PosixSerialPort::readChar(Where) {
    if (readFd_ < 0) return "";
    if (buffered() == 0) fill();
    sendReplies();
    return take(1);
}

std::string PosixSerialPort::read(std::size_t max, Where) {
    if (readFd_ < 0) return "";
    if (buffered() == 0) fill();
    return take(max);
}

void PosixSerialPort::write(std::string_view bytes, Where where) {
    if (writeFd_ < 0) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    // A caller who has stopped reading has had the failure once; what the
    // failure's own report sends is dropped rather than stalled again.
    if (writer_.stalled()) return;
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
    // A caller who has hung up gets nothing more; a write that finds the
    // line hung up leaves it for the next carrier test, which ends the call.
    if (hungUp_) return;
    if (!writer_.write(bytes, where)) hungUp_ = true;
}

std::uint8_t PosixSerialPort::modemStatus() {
    // With no line open there is no caller to lose: an error reported
    // before the line is open must not read as a hang-up.
    if (readFd_ < 0) return ModemRegisters::kCarrierDetect;
    probe();
    return modem_.status(hungUp_);
}

}  // namespace rattlebone
