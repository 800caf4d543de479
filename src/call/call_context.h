#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "call/program_version.h"
#include "line/line_kind.h"
#include "line/port_names.h"
#include "line/telnet_role.h"

namespace rattlebone {

// The per-call state that every subsystem reads: one instance for the
// whole run.
struct CallContext {
    std::string callerName;
    std::string bbsName;
    bool local = false;
    bool ansi = false;
    bool sendLineFeed = false;
    std::string comPort;
    std::string connectSpeed;
    std::string portSpeed;
    std::string lineSettings;
    std::string speedShown;
    std::string minutesLeft;
    std::string playsPerDay;
    std::string node;   // the BBS's node number (--node, or the drop file's); "" when unknown
    bool utf8 = false;  // the caller's terminal takes UTF-8, not code page 437
    TelnetRole telnet = TelnetRole::kNone;  // what the caller's line speaks
    LineKind lineKind = LineKind::kNone;    // what the caller's line is, once it is open
    std::uint16_t modemControlPort = 0;
    std::uint16_t modemStatusPort = 0;
    float endTime = 0;  // seconds since the call's first midnight
    // What the sysop is told on standard error once the call has ended and
    // the terminal is given back: one line each, without the program's
    // name in front (what failed, on which file, and why).
    std::vector<std::string> endNotes;
    // The failure that ended the call: its code (0 when none did) and what
    // the sysop is told of it (also of a refused --console, which is no
    // failure).
    int failureCode = 0;
    std::string failureLine;
    // Why an orderly end came, where it was not the end of the play: "no
    // plays left", "sent back".
    std::string endCause;
    const std::string programName = "Rattlebone";
    const std::string programVersion{kProgramVersion};
    const std::string localErase = "\x1d \x1d";
    const std::string remoteErase = "\b \b";

    // The caller on the door's own standard input and output (the pty or
    // socket a board or a listener hands a native door): a remote call with
    // no port settings or UART registers, sent line feeds.
    void takeStandardStreams() {
        local = false;
        comPort = std::string(kStandardStreamsPort);
        connectSpeed.clear();
        portSpeed.clear();
        lineSettings.clear();
        modemControlPort = 0;
        modemStatusPort = 0;
        sendLineFeed = true;
    }
};

inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';

}  // namespace rattlebone
