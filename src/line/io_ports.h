#pragma once

#include <cstdint>

namespace rattlebone {

// Byte reads and writes at the PC's I/O ports (the UART's registers).
class IoPorts {
  public:
    virtual ~IoPorts() = default;
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
};

}  // namespace rattlebone
