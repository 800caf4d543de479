#include "line/modem_registers.h"

#include <sys/ioctl.h>

#include <utility>

#include "line/line_modes.h"

namespace rattlebone {

std::uint8_t modemStatusFromSignals(int signals) {
    std::uint8_t status = 0;
    if (signals & TIOCM_CTS) status |= ModemRegisters::kClearToSend;
    if (signals & TIOCM_DSR) status |= ModemRegisters::kDataSetReady;
    if (signals & TIOCM_RNG) status |= ModemRegisters::kRingIndicator;
    if (signals & TIOCM_CAR) status |= ModemRegisters::kCarrierDetect;
    return status;
}

void ModemRegisters::lineOpening() {
    modemSignals_ = false;
    control_ = kDtr | kRts;
}

void ModemRegisters::lineOpened(int descriptor, bool modemSignals, int keptDescriptor,
                                std::string devicePath) {
    descriptor_ = descriptor;
    modemSignals_ = modemSignals;
    keptDescriptor_ = keptDescriptor;
    devicePath_ = std::move(devicePath);
    lastStatus_ = 0;
}

std::uint8_t ModemRegisters::status(bool& hungUp) {
    std::uint8_t status;
    if (modemSignals_) {
        if (auto signals = readModemSignals(descriptor_))
            status = modemStatusFromSignals(*signals);
        else {
            hungUp = true;
            status = 0;
        }
    } else {
        // No modem signals: carrier detect (with CTS and DSR) stands for
        // "the other end has not hung up".
        status = kCarrierDetect | kDataSetReady | kClearToSend;
    }
    if (hungUp) status &= static_cast<std::uint8_t>(~kCarrierDetect);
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

std::uint8_t ModemRegisters::control() {
    if (descriptor_ >= 0 && modemSignals_) {
        if (auto signals = readModemSignals(descriptor_)) {
            control_ &= static_cast<std::uint8_t>(~(kDtr | kRts));
            if (*signals & TIOCM_DTR) control_ |= kDtr;
            if (*signals & TIOCM_RTS) control_ |= kRts;
        }
    }
    return control_;
}

void ModemRegisters::setControl(std::uint8_t value) {
    control_ = value;
    if (!modemSignals_) return;
    const bool dtr = (value & kDtr) != 0;
    const bool rts = (value & kRts) != 0;
    if (descriptor_ >= 0) {
        setModemSignals(descriptor_, dtr, rts);
        return;
    }
    // The line is closed (the door is ending). The standard input, or a
    // descriptor inherited from the BBS, stays open for the whole process;
    // a serial device is opened again for the moment.
    if (keptDescriptor_ >= 0) {
        setModemSignals(keptDescriptor_, dtr, rts);
        return;
    }
    if (!devicePath_.empty()) setModemSignalsOnDevice(devicePath_, dtr, rts);
}

}  // namespace rattlebone
