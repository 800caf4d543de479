#pragma once

#include <string>

#include "door/call_options.h"
#include "line/port_names.h"

namespace rattlebone {

// The door's command line: `rattlebone [--port COMn=DEVICE]... [--dropfile PATH]
// [--bbs BOARD] [--node N] [--log PATH] [--utf8] [--telnet | --telnet-answer]
// [--rlogin --boards FILE] [--console] [--real-names] [--web FILE]
// [--league LEAGUEFILE] [--login] (CONFIG | [--practice] LOCAL)`, options
// anywhere, or --help or --version alone.
struct CommandLineOptions {
    enum class Action {
        kRun,      // run the door with `doorCommandLine`
        kHelp,     // print `helpText()` and end
        kVersion,  // print `versionText()` and end
        kUsage,    // malformed: print `error` and `usageLine()` and end
    };

    Action action = Action::kRun;
    // Which device each COM port stands for, keyed "COM1", "COM2", ...
    SerialDeviceTable ports;
    // --dropfile, --bbs, --node, --log, --utf8, --telnet, --telnet-answer,
    // --rlogin, --boards, --console, --real-names, --web, --league,
    // --practice and --login, for the call.
    CallOptions call;
    // The one argument beside the options, leading blanks removed: the
    // configuration path or LOCAL, or "" when none was given. A second one
    // is a usage error.
    std::string doorCommandLine;
    // Why the command line is malformed (Action::kUsage).
    std::string error;

    static CommandLineOptions parse(int argc, const char* const* argv);

    // True when some port is the door's own standard input and output.
    bool usesStandardStreams() const;

    static std::string usageLine();
    static std::string helpText();
    static std::string versionText();
};

}  // namespace rattlebone
