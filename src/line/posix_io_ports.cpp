/*
 * Routes each emulated port access by its number to the serial line's modem status or control; the
 * status ports are read-only, so a write to one is dropped.
 */
#include "line/posix_io_ports.h"

namespace rattlebone {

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
