#pragma once

#include <string>

#include "platform/runtime_services.h"

namespace rattlebone {

// The caller's line on a POSIX system.
class PosixSerialPort final : public SerialPort {
  public:
    void open(const std::string& openString, Where where = Where::current()) override;
    bool isOpen() const override { return fd_ >= 0; }
    void close() override;
    int waiting() override;
    std::string readChar(Where where = Where::current()) override;
    void write(std::string_view bytes, Where where = Where::current()) override;

    int descriptor() const { return fd_; }

  private:
    int fd_ = -1;
};

// The UART registers of the caller's line.
class PosixIoPorts final : public IoPorts {
  public:
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
};

}  // namespace rattlebone
