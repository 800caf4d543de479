#include "platform/posix_serial_port.h"

#include <unistd.h>

#include "platform/door_failure.h"

namespace rattlebone {

void PosixSerialPort::open(const std::string& openString, Where where) {
    auto colon = openString.find(':');
    if (colon == 0 || colon == std::string::npos)
        raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    // Serial devices are not opened yet: every port is unavailable.
    raiseFailure(FailureCode::kDeviceUnavailable, where);
}

void PosixSerialPort::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int PosixSerialPort::waiting() {
    return 0;
}

std::string PosixSerialPort::readChar(Where) {
    return "";
}

void PosixSerialPort::write(std::string_view, Where where) {
    if (fd_ < 0) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
}

std::uint8_t PosixIoPorts::in(std::uint16_t) {
    return 0x80;
}

void PosixIoPorts::out(std::uint16_t, std::uint8_t) {}

}  // namespace rattlebone
