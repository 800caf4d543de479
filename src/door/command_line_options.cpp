#include "door/command_line_options.h"

#include <string_view>
#include <vector>

#include "call/call_context.h"
#include "door/ledger_tool_options.h"

namespace rattlebone {
namespace {

CommandLineOptions usage(std::string why) {
    CommandLineOptions options;
    options.action = CommandLineOptions::Action::kUsage;
    options.error = std::move(why);
    return options;
}

// Adds "COMn=DEVICE" to the table; the reason when it is malformed.
std::string addPort(SerialDeviceTable& ports, std::string_view value) {
    auto equals = value.find('=');
    if (equals == std::string_view::npos)
        return "--port wants COMn=DEVICE, not '" + std::string(value) + "'";
    std::string_view name = value.substr(0, equals);
    std::string_view device = value.substr(equals + 1);
    auto number = comPortNumber(name);
    if (!number) return "--port: '" + std::string(name) + "' is not a port COM1, COM2, ...";
    if (device.empty()) return "--port " + std::string(name) + ": no device given";
    std::string key = "COM" + std::to_string(*number);
    if (ports.contains(key)) return "--port " + key + " given twice";
    ports.emplace(key, std::string(device));
    return "";
}

}  // namespace

CommandLineOptions CommandLineOptions::parse(int argc, const char* const* argv) {
    CommandLineOptions options;
    std::vector<std::string_view> rest;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            rest.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            CommandLineOptions help;
            help.action = Action::kHelp;
            return help;
        } else if (arg == "--version") {
            CommandLineOptions version;
            version.action = Action::kVersion;
            return version;
        } else if (arg == "--port") {
            if (i + 1 >= argc) return usage("--port wants COMn=DEVICE");
            std::string why = addPort(options.ports, argv[++i]);
            if (!why.empty()) return usage(why);
        } else if (arg.starts_with("--port=")) {
            std::string why = addPort(options.ports, arg.substr(7));
            if (!why.empty()) return usage(why);
        } else if (arg == "--dropfile" || arg.starts_with("--dropfile=")) {
            std::string_view path;
            if (arg == "--dropfile") {
                if (i + 1 >= argc) return usage("--dropfile wants a path");
                path = argv[++i];
            } else {
                path = arg.substr(11);
            }
            if (path.empty()) return usage("--dropfile wants a path");
            if (!options.call.dropFilePath.empty()) return usage("--dropfile given twice");
            options.call.dropFilePath = std::string(path);
        } else if (arg == "--utf8") {
            options.call.utf8 = true;
        } else if (arg == "--local-logon") {
            options.call.localLogon = true;
        } else if (arg == "--telnet") {
            options.call.telnet = true;
        } else {
            return usage("unknown option '" + std::string(arg) + "'");
        }
    }
    std::string text;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i > 0) text += ' ';
        text += rest[i];
    }
    std::size_t start = text.find_first_not_of(' ');
    options.doorCommandLine = start == std::string::npos ? "" : text.substr(start);
    return options;
}

bool CommandLineOptions::usesStandardStreams() const {
    for (const auto& [name, device] : ports)
        if (device == kStandardStreams) return true;
    return false;
}

std::string CommandLineOptions::usageLine() {
    return "usage: rattlebone [--port COMn=DEVICE]... [--dropfile PATH] [--utf8] [--telnet] "
           "[--local-logon] "
           "(CONFIG | LOCAL)";
}

std::string CommandLineOptions::helpText() {
    return usageLine() +
           "\n"
           "\n"
           "Plays craps with one caller as a BBS door.\n"
           "\n"
           "  CONFIG              the door's configuration file (it names the drop file)\n"
           "  LOCAL               play at this terminal, without a caller\n"
           "  --port COMn=DEVICE  the device of port COMn named in the drop file\n"
           "                      (default /dev/ttyS<n-1>); DEVICE '-' is this program's\n"
           "                      standard input and output, as a BBS hands a native door\n"
           "                      its caller; the local screen is then not shown\n"
           "  --dropfile PATH     read this drop file instead of the one on line 4 of\n"
           "                      CONFIG, so that one CONFIG serves every node\n"
           "  --utf8              talk UTF-8 with the caller instead of code page 437\n"
           "  --local-logon       a drop file that says the call is local is the sysop's\n"
           "                      own logon at this terminal (the local screen and the\n"
           "                      hot keys); without it such a call is played with a\n"
           "                      caller on standard input and output\n"
           "  --telnet            the caller's line is a raw telnet connection (socat,\n"
           "                      inetd, a systemd socket): the door is the telnet\n"
           "                      server and puts the client in character mode\n"
           "  --help              show this text\n"
           "  --version           show the version\n"
           "\n" +
           LedgerToolOptions::helpText();
}

std::string CommandLineOptions::versionText() {
    CallContext names;
    return names.programName + " " + names.programVersion + "\n";
}

}  // namespace rattlebone
