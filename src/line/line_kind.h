#pragma once

#include <string_view>

namespace rattlebone {

// What the caller's line is, as the sysop is told of it.
enum class LineKind {
    kNone,             // no line has been opened
    kDevice,           // a terminal: a serial device, a pty, a terminal handed down
    kStandardStreams,  // the door's own standard input and output (a pty or a pipe)
    kSocket,           // a socket, standard input and output or handed down
    kTelnet,           // a line the door speaks telnet on
    kRlogin,           // a line the door speaks rlogin on
};

// "tty", "stdio", "socket", "telnet", "rlogin"; "-" for no line.
constexpr std::string_view lineKindName(LineKind kind) {
    switch (kind) {
        case LineKind::kDevice:
            return "tty";
        case LineKind::kStandardStreams:
            return "stdio";
        case LineKind::kSocket:
            return "socket";
        case LineKind::kTelnet:
            return "telnet";
        case LineKind::kRlogin:
            return "rlogin";
        case LineKind::kNone:
            break;
    }
    return "-";
}

}  // namespace rattlebone
