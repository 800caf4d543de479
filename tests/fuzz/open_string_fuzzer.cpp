// Open strings of the caller's line ("COM1:2400,N,8,1,CS,DS,CD"), parsed and
// turned into terminal modes without opening any device.

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "line/line_modes.h"
#include "line/open_request.h"
#include "line/port_names.h"
#include "platform/door_failure.h"

using namespace rattlebone;

namespace {

// NUL counts as a blank here, along with space and tab, because the input can hold any byte.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OpenRequest request;
    try {
        // A refusal with either of the two codes below is a normal end for an input. Any other
        // failure stops the run.
        request = parseOpenString(text);
    } catch (const DoorFailure& failure) {
        fuzzing::require(failure.code == FailureCode::kBadFileNameOrNumber ||
                             failure.code == FailureCode::kBadFileName,
                         "unexpected failure code from the open-string parser");
        return 0;
    }
    const std::string& name = request.portName;
    // This has to come before the blank check, because front() and back() are undefined on an
    // empty string.
    fuzzing::require(!name.empty(), "an open string accepted without a port name");
    fuzzing::require(!isBlank(name.front()) && !isBlank(name.back()), "blanks kept in the name");
    fuzzing::require(name.find(':') == std::string::npos, "a colon in the port name");
    const LineSettings& s = request.settings;
    // Speed 0 is accepted without a lookup; any other speed must have a termios constant.
    fuzzing::require(s.speed == 0 || termiosSpeed(s.speed).has_value(), "a speed the line lacks");
    fuzzing::require(s.parity == 'N' || s.parity == 'E' || s.parity == 'O', "a bad parity");
    fuzzing::require(s.dataBits == 7 || s.dataBits == 8, "bad data bits");
    fuzzing::require(s.stopBits == 1 || s.stopBits == 2, "bad stop bits");

    // The modes start with all flags clear, so the CLOCAL bit required below can only come from
    // applyLineSettings.
    termios modes{};
    // The input's length picks the last argument, so both values get tried without using up a
    // byte: the 15 characters of "COM1:2400,N,8,1" give true.
    applyLineSettings(modes, s, (size & 1) != 0);
    // CSIZE masks a field of several bits, so the whole field is compared instead of testing one
    // flag.
    fuzzing::require((modes.c_cflag & CSIZE) == (s.dataBits == 7 ? CS7 : CS8), "wrong size bits");
    fuzzing::require((modes.c_cflag & CLOCAL) != 0, "CLOCAL not set");
    fuzzing::require((modes.c_cflag & HUPCL) == 0, "HUPCL left set");

    SerialDeviceTable devices{{"COM1", "-"}};
    // A device only for a port the table names: none is ever guessed.
    auto device = serialDeviceFor(devices, name);
    // An empty comPortNumber result compares unequal to 1, so a name that is no COM port must get
    // no device, just as COM2 must not.
    fuzzing::require(device.has_value() == (comPortNumber(name) == 1),
                     "a device for a port the table does not name");
    return 0;
}
