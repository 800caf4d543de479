/*
 * Translates between port names and what they stand for: FD names to descriptor numbers and back,
 * COM names to numbers and, through the table, to devices. A name that does not fit yields
 * nothing, and it is left to the caller to raise a failure.
 */
#include "line/port_names.h"

#include "text/text.h"

namespace rattlebone {

std::string inheritedPortName(int descriptor) {
    return "FD" + std::to_string(descriptor);
}

std::optional<int> inheritedDescriptor(std::string_view portName) {
    // "FD" and one to nine digits: the largest value, 999999999, fits an int, and the sum below
    // cannot overflow a 32-bit long.
    if (portName.size() < 3 || portName.size() > 11) return std::nullopt;
    if ((portName[0] != 'F' && portName[0] != 'f') || (portName[1] != 'D' && portName[1] != 'd'))
        return std::nullopt;
    long value = 0;
    for (char c : portName.substr(2)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> comPortNumber(std::string_view name) {
    std::string upper = Text::upperCase(name);
    if (!upper.starts_with("COM")) return std::nullopt;
    std::string_view digits = std::string_view(upper).substr(3);
    // Four digits at most keep std::stoi in range.
    if (!Text::allDigits(digits) || digits.size() > 4) return std::nullopt;
    int n = std::stoi(std::string(digits));
    if (n < 1) return std::nullopt;
    return n;
}

std::optional<std::string> serialDeviceFor(const SerialDeviceTable& devices,
                                           std::string_view portName) {
    auto number = comPortNumber(portName);
    if (!number) return std::nullopt;
    // The key is rebuilt from the number, so "com01" finds the entry "COM1".
    auto it = devices.find("COM" + std::to_string(*number));
    if (it == devices.end()) return std::nullopt;
    return it->second;
}

std::string unnamedPortReason(int number) {
    const std::string port = "COM" + std::to_string(number);
    return "no --port " + port + "=DEVICE says which device " + port + " is; add --port " + port +
           "=- for the door's standard input and output, as Linux boards run doors";
}

}  // namespace rattlebone
