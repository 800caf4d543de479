#pragma once

#include <cstdint>
#include <string>

namespace rattlebone {

// The UART modem status byte (without the delta bits) for TIOCM signal
// flags: CTS bit 4, DSR bit 5, RI bit 6, DCD bit 7.
std::uint8_t modemStatusFromSignals(int signals);

// The modem registers of a UART, emulated over the caller's line: the status
// register (CTS, DSR, RI and DCD, with the delta bits of the changes since
// the last read) and the control register (DTR and RTS). On a line with
// modem signals they are the line's own; on one without, DCD (with CTS and
// DSR) stands for "the other end has not hung up", and the control register
// keeps what is written.
class ModemRegisters {
  public:
    static constexpr std::uint8_t kDeltaMask = 0x0F;
    static constexpr std::uint8_t kClearToSend = 0x10;
    static constexpr std::uint8_t kDataSetReady = 0x20;
    static constexpr std::uint8_t kRingIndicator = 0x40;
    static constexpr std::uint8_t kCarrierDetect = 0x80;
    static constexpr std::uint8_t kDtr = 0x01;
    static constexpr std::uint8_t kRts = 0x02;

    // A line is being opened: until it is, the control register reads DTR
    // and RTS up and a write to it reaches no line.
    void lineOpening();
    // The line is open on `descriptor`. Once it is closed, DTR is still
    // reached through `keptDescriptor` when that stays open (-1 for none),
    // else through the serial device at `devicePath` ("" for none). The
    // next status read sets the base for the delta bits.
    void lineOpened(int descriptor, bool modemSignals, int keptDescriptor, std::string devicePath);
    void lineClosed() { descriptor_ = -1; }

    // Whether the last line opened carries modem signals.
    bool hasModemSignals() const { return modemSignals_; }

    // The status register of the open line. `hungUp` tells whether the
    // other end is known to have hung up (carrier detect then reads off);
    // it is set when the line's signals can no longer be read.
    std::uint8_t status(bool& hungUp);
    std::uint8_t control();
    void setControl(std::uint8_t value);

  private:
    int descriptor_ = -1;
    bool modemSignals_ = false;
    int keptDescriptor_ = -1;
    std::string devicePath_;
    std::uint8_t lastStatus_ = 0;
    std::uint8_t control_ = kDtr | kRts;
};

}  // namespace rattlebone
