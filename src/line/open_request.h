#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

#include "line/line_settings.h"
#include "platform/door_failure.h"

namespace rattlebone {

// An open string taken apart: the port it names and what it asks of the line.
struct OpenRequest {
    std::string portName;  // as written before the colon, blanks removed
    LineSettings settings;
};

// Parses "COM1:2400,N,8,1,CS,DS,CD". Parity, data bits and stop bits are
// positional and may be left empty (N, 8, 1); CS, DS and CD may carry a
// timeout in milliseconds as in "CS1000", which is accepted and not used.
// An open string without a port name raises 52; malformed settings or a
// speed the line cannot run at raise 64.
OpenRequest parseOpenString(std::string_view text, Where where = Where::current());

// The termios speed constant for a speed in bits per second, or nothing.
std::optional<speed_t> termiosSpeed(long bitsPerSecond);

}  // namespace rattlebone
