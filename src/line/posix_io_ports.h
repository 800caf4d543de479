#pragma once

#include <cstdint>

#include "line/io_ports.h"
#include "line/posix_serial_port.h"

namespace rattlebone {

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
