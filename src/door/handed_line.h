#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "line/serial_port.h"

namespace rattlebone {

// The caller's line as `rattlebone check` sees it. It is never opened, and
// a descriptor a drop file names (DOOR32.SYS line 2) is taken as one the
// board will hand the door open: a check run from the sysop's shell has
// none of the board's descriptors, and a board that names one hands it
// over with the call. The descriptors taken so are kept, for the sysop.
class HandedLine final : public SerialPort {
  public:
    explicit HandedLine(SerialPort& real) : real_(real) {}

    void open(const std::string& openString, Where where = Where::current()) override;
    void setTelnet(TelnetRole) override {}
    bool isOpen() const override { return false; }
    LineKind kind() const override { return LineKind::kNone; }
    void close() override {}
    int waiting() override { return 0; }
    std::string readChar(Where = Where::current()) override { return {}; }
    std::string read(std::size_t, Where = Where::current()) override { return {}; }
    void write(std::string_view, Where = Where::current()) override {}
    bool isLiveLine(int descriptor) override;

    // Descriptors named that are not open in this process.
    const std::vector<int>& assumed() const { return assumed_; }

  private:
    SerialPort& real_;
    std::vector<int> assumed_;
};

}  // namespace rattlebone
