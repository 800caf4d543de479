#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace rattlebone {

// Port names an open string may give beside "COMn": the door's own standard
// input and output, and a descriptor the door inherited from the process
// that started it ("FD5" for descriptor 5), each used as the BBS set it up.
inline constexpr std::string_view kStandardStreamsPort = "STDIO";

std::string inheritedPortName(int descriptor);
// The descriptor an "FDn" port name stands for; nothing for any other name.
std::optional<int> inheritedDescriptor(std::string_view portName);

// Which device each COM port stands for, keyed by the upper-case port name
// ("COM1" -> "/dev/ttyS0"). The device "-" is the door's own standard input
// and output: the caller's connection as a Linux BBS hands it to a native
// door (a pty or a socket).
using SerialDeviceTable = std::map<std::string, std::string>;
inline constexpr std::string_view kStandardStreams = "-";

// n for a port name "COMn" with n >= 1, in any letter case; nothing for any
// other name (COM0 included).
std::optional<int> comPortNumber(std::string_view name);
// The device of a port: the table's entry; nothing for a port the table does
// not name (no device is ever guessed from a drop file's port) or a name
// that is no COM port.
std::optional<std::string> serialDeviceFor(const SerialDeviceTable& devices,
                                           std::string_view portName);
// Why a COM port the table does not name cannot be opened, and what to do.
std::string unnamedPortReason(int number);

}  // namespace rattlebone
