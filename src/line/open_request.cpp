/*
 * Takes an open string apart in one pass and checks it on the way, touching no device. The text is
 * split at its first colon, then at each comma; the first field is the speed, checked against the
 * table that termiosSpeed searches. One index then runs through the remaining fields in two loops,
 * the first for the positional settings and the second for the options, and a field that fits
 * neither raises a failure. A setting left out keeps the value LineSettings starts with.
 */
#include "line/open_request.h"

#include <initializer_list>
#include <vector>

#include "text/text.h"

namespace rattlebone {
namespace {

// "CS", "CS1000" and the like: the option's name, or "" when the field is
// no option.
std::string optionName(std::string_view field) {
    std::string upper = Text::upperCase(field);
    for (const char* name : {"CS", "DS", "CD"}) {
        std::string_view n(name);
        // What follows the name must be all digits: "CS1000" gives "CS", while "CSX" matches
        // nothing and ends in the empty result.
        if (upper.starts_with(n) &&
            (upper.size() == n.size() || Text::allDigits(upper.substr(n.size()))))
            return std::string(n);
    }
    return "";
}

struct SpeedEntry {
    long bitsPerSecond;
    speed_t constant;
};

// Speeds above 38400 are listed only where the platform defines their constant, so which speeds an
// open string may ask for depends on the build.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

}  // namespace

std::optional<speed_t> termiosSpeed(long bitsPerSecond) {
    for (const SpeedEntry& entry : kSpeeds)
        if (entry.bitsPerSecond == bitsPerSecond) return entry.constant;
    return std::nullopt;
}

OpenRequest parseOpenString(std::string_view text, Where where) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    OpenRequest request;
    request.portName = std::string(Text::trimPadding(text.substr(0, colon)));
    if (request.portName.empty()) raiseFailure(FailureCode::kBadFileNameOrNumber, where);

    std::vector<std::string_view> fields;
    // With nothing after the colon, as in "COM1:", the loop still stores one empty field, so
    // fields[0] below exists.
    std::string_view rest = text.substr(colon + 1);
    for (;;) {
        auto comma = rest.find(',');
        fields.push_back(Text::trimPadding(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }

    LineSettings& settings = request.settings;
    // The speed: empty or 0 keeps the line's speed (0 must never reach the
    // line: as a termios speed it would hang up).
    if (!fields[0].empty()) {
        // Nine digits at most keep the value within a 32-bit long, so std::stol cannot overflow.
        if (!Text::allDigits(fields[0]) || fields[0].size() > 9)
            raiseFailure(FailureCode::kBadFileName, where);
        settings.speed = std::stol(std::string(fields[0]));
        if (settings.speed != 0 && !termiosSpeed(settings.speed))
            raiseFailure(FailureCode::kBadFileName, where);
    }
    std::size_t i = 1;
    // Parity, data bits, stop bits: positional, each may be empty, and the
    // options may follow at any point.
    for (int position = 0; position < 3 && i < fields.size(); ++position, ++i) {
        std::string field = Text::upperCase(fields[i]);
        // The index stays on the option for the second loop to read: in "2400,E,CS" the break
        // comes at the data bits, and data and stop bits stay unset. A setting after an option, as
        // in "2400,CS,7", is refused there.
        if (!optionName(field).empty()) break;
        // An empty field still uses up its place: "2400,,7" leaves parity alone and sets 7 data
        // bits.
        if (field.empty()) continue;
        if (position == 0) {
            if (field != "N" && field != "E" && field != "O")
                raiseFailure(FailureCode::kBadFileName, where);
            settings.parity = field[0];
        } else if (position == 1) {
            if (field != "7" && field != "8") raiseFailure(FailureCode::kBadFileName, where);
            settings.dataBits = field[0] - '0';
        } else {
            if (field != "1" && field != "2") raiseFailure(FailureCode::kBadFileName, where);
            settings.stopBits = field[0] - '0';
        }
    }
    for (; i < fields.size(); ++i) {
        if (fields[i].empty()) continue;
        std::string name = optionName(fields[i]);
        if (name == "CS")
            settings.clearToSend = true;
        else if (name == "DS")
            settings.dataSetReady = true;
        else if (name == "CD")
            settings.carrierDetect = true;
        else
            raiseFailure(FailureCode::kBadFileName, where);
    }
    return request;
}

}  // namespace rattlebone
