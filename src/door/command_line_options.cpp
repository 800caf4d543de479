#include "door/command_line_options.h"

#include <optional>
#include <string_view>
#include <vector>

#include "call/call_context.h"
#include "call/node_number.h"
#include "text/text.h"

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

// The value of the option `name` when `arg` is it: "--name VALUE" (the next
// argument, taken) or "--name=VALUE". Nothing when `arg` is another option,
// or when the value is missing or empty, which `why` then tells.
std::optional<std::string_view> valueOf(std::string_view arg, std::string_view name, int& i,
                                        int argc, const char* const* argv, std::string& why) {
    std::string_view value;
    if (arg == name) {
        if (i + 1 < argc) value = argv[++i];
    } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
    } else {
        return std::nullopt;
    }
    if (!value.empty()) return value;
    why = std::string(name) + (name == "--node"  ? " wants a number"
                               : name == "--bbs" ? " wants a board's name"
                                                 : " wants a path");
    return std::nullopt;
}

}  // namespace

CommandLineOptions CommandLineOptions::parse(int argc, const char* const* argv) {
    CommandLineOptions options;
    std::vector<std::string_view> rest;
    std::string why;  // a value-taking option given without its value
    bool optionsEnded = false;
    bool bbsGiven = false;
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
            why = addPort(options.ports, argv[++i]);
            if (!why.empty()) return usage(why);
        } else if (arg.starts_with("--port=")) {
            why = addPort(options.ports, arg.substr(7));
            if (!why.empty()) return usage(why);
        } else if (auto value = valueOf(arg, "--dropfile", i, argc, argv, why)) {
            if (!options.call.dropFilePath.empty()) return usage("--dropfile given twice");
            options.call.dropFilePath = std::string(*value);
        } else if (auto value = valueOf(arg, "--log", i, argc, argv, why)) {
            if (!options.call.logPath.empty()) return usage("--log given twice");
            options.call.logPath = std::string(*value);
        } else if (auto value = valueOf(arg, "--node", i, argc, argv, why)) {
            if (!options.call.node.empty()) return usage("--node given twice");
            options.call.node = nodeNumber(*value);
            if (options.call.node.empty())
                return usage("--node wants a number from 0 to 65535, not '" + std::string(*value) +
                             "'");
        } else if (auto value = valueOf(arg, "--web", i, argc, argv, why)) {
            if (!options.call.webPage.empty()) return usage("--web given twice");
            options.call.webPage = std::string(*value);
        } else if (arg == "--utf8") {
            options.call.utf8 = true;
        } else if (auto value = valueOf(arg, "--bbs", i, argc, argv, why)) {
            std::optional<BbsSoftware> bbs = bbsSoftwareNamed(*value);
            if (!bbs)
                return usage("--bbs wants one of " + std::string(bbsSoftwareChoices()) +
                             ", not '" + std::string(*value) + "'");
            if (bbsGiven) return usage("--bbs given twice");
            bbsGiven = true;
            options.call.bbs = *bbs;
        } else if (arg == "--console" || arg == "--local-logon") {
            // --local-logon is the option's earlier name.
            options.call.console = true;
        } else if (arg == "--telnet" || arg == "--telnet-answer") {
            const TelnetRole role = arg == "--telnet" ? TelnetRole::kServer : TelnetRole::kAnswer;
            if (options.call.telnet != TelnetRole::kNone && options.call.telnet != role)
                return usage("--telnet and --telnet-answer are two roles on one line: give one");
            options.call.telnet = role;
        } else if (arg == "--real-names") {
            options.call.realNames = true;
        } else if (!why.empty()) {
            return usage(why);
        } else {
            return usage("unknown option '" + std::string(arg) + "'");
        }
    }
    // One configuration path or LOCAL; an argument of blanks alone (a
    // board's empty field) is none.
    std::erase_if(rest, [](std::string_view word) {
        return word.find_first_not_of(' ') == std::string_view::npos;
    });
    if (rest.size() > 1) {
        std::string first(rest[0].substr(rest[0].find_first_not_of(' ')));
        return usage("unexpected argument '" + std::string(rest[1]) + "' after " +
                     (Text::upperCase(first) == "LOCAL" ? first : "'" + first + "'"));
    }
    if (!rest.empty()) options.doorCommandLine = rest[0].substr(rest[0].find_first_not_of(' '));
    // The sysop's console and a caller on the door's standard input and
    // output cannot share one terminal.
    if (options.call.console && options.usesStandardStreams())
        return usage("--console puts the sysop's screen on standard input and output, where "
                     "--port COMn=- puts the caller: give one of them");
    return options;
}

bool CommandLineOptions::usesStandardStreams() const {
    for (const auto& [name, device] : ports)
        if (device == kStandardStreams) return true;
    return false;
}

std::string CommandLineOptions::usageLine() {
    return "usage: rattlebone [--port COMn=DEVICE]... [--dropfile PATH] [--bbs BOARD] [--node N] "
           "[--log PATH] [--utf8] [--telnet | --telnet-answer] [--console] [--real-names] "
           "[--web FILE] (CONFIG | LOCAL)";
}

std::string CommandLineOptions::helpText() {
    return usageLine() +
           "\n"
           "\n"
           "Plays craps with one caller as a BBS door.\n"
           "\n"
           "  CONFIG              the door's configuration file (it names the drop file)\n"
           "  LOCAL               play at this terminal, without a caller\n"
           "  --port COMn=DEVICE  the device of port COMn named in the drop file, such as\n"
           "                      /dev/ttyS0; DEVICE '-' is this program's standard input\n"
           "                      and output, as Linux boards hand a native door its\n"
           "                      caller. A port without it is never opened\n"
           "  --dropfile PATH     read this drop file instead of the one on line 4 of\n"
           "                      CONFIG, so that one CONFIG serves every node\n"
           "  --bbs BOARD         the board that wrote the drop file: synchronet, enigma,\n"
           "                      wwiv, mystic or generic (the default): which line names\n"
           "                      the caller, so a user is one player whichever drop file\n"
           "                      the board writes\n"
           "  --node N            the board's node this call runs on, for the call log\n"
           "                      (default: the node the drop file names, if any)\n"
           "  --log PATH          append the call log to PATH instead of rattlebone.log\n"
           "                      in the current directory\n"
           "  --utf8              talk UTF-8 with the caller instead of code page 437\n"
           "  --console           this terminal is the sysop's: the local screen, the\n"
           "                      status bar and the hot keys, and a drop file's local\n"
           "                      call is the sysop's own logon. Only for a door entry\n"
           "                      run on the sysop's own screen; without it nothing of\n"
           "                      the sysop's is drawn or read\n"
           "  --telnet            the caller's line is a raw telnet connection (socat,\n"
           "                      inetd, a systemd socket): the door is the telnet\n"
           "                      server and puts the client in character mode\n"
           "  --telnet-answer     the caller's line is the board's own telnet connection,\n"
           "                      already negotiated: the door answers the client's\n"
           "                      requests. Without either, the line's bytes are taken\n"
           "                      as they come\n"
           "  --real-names        know the caller by the real name where the drop file\n"
           "                      holds one beside the board's name for the caller\n"
           "                      (DOOR.SYS line 10, DOOR32.SYS line 6), for a ledger\n"
           "                      kept under real names\n"
           "  --web FILE          after every play, write the standings as a web page\n"
           "                      FILE (HTML) and as JSON beside it (FILE's name\n"
           "                      with .json for its extension)\n"
           "  --help, -h          show this text\n"
           "  --version           show the version\n";
}

std::string CommandLineOptions::versionText() {
    CallContext names;
    return names.programName + " " + names.programVersion + "\n";
}

}  // namespace rattlebone
