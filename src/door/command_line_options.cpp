/*
 * Turns the program's arguments into one CommandLineOptions value, whose action says whether to
 * run the door or print help, the version or an error. parse goes through the words once, storing
 * what each option gives and setting the other words aside. Rules about combinations wait until
 * that loop has ended, because options may come in any order. The first fault found ends the
 * parse, and its text is the only one reported.
 */
#include "door/command_line_options.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "call/call_context.h"
#include "call/node_number.h"
#include "text/option_reader.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// Starts from a fresh value, so nothing parsed before the fault travels with the error: ports and
// call options are back at their defaults, and only action and error carry meaning.
CommandLineOptions usage(std::string why) {
    CommandLineOptions options;
    options.action = CommandLineOptions::Action::kUsage;
    options.error = std::move(why);
    return options;
}

// Adds "COMn=DEVICE" to the table; the reason when it is malformed.
std::string addPort(SerialDeviceTable& ports, std::string_view value) {
    // The split is at the first '=', so a device may hold one itself: "COM1=/dev/a=b" gives the
    // name COM1 and the device /dev/a=b.
    auto equals = value.find('=');
    if (equals == std::string_view::npos)
        return "--port wants COMn=DEVICE, not '" + std::string(value) + "'";
    std::string_view name = value.substr(0, equals);
    std::string_view device = value.substr(equals + 1);
    auto number = comPortNumber(name);
    if (!number) return "--port: '" + std::string(name) + "' is not a port COM1, COM2, ...";
    if (device.empty()) return "--port " + std::string(name) + ": no device given";
    // The key is rebuilt from the number, not taken from the text as typed, so different spellings
    // accepted for one port meet in one entry. Number 2 gives "COM2".
    std::string key = "COM" + std::to_string(*number);
    // Tested before the insertion because emplace leaves an existing entry alone: a second device
    // for the port would otherwise be dropped without a word.
    if (ports.contains(key)) return "--port " + key + " given twice";
    ports.emplace(key, std::string(device));
    return "";
}

// What a value-taking option wants when it is given none.
std::string wantsValue(const std::string& name) {
    // The last case serves the options that name a file. --port does not come here, since parse
    // answers for it with its own wording.
    return name + (name == "--node"  ? " wants a number"
                   : name == "--bbs" ? " wants a board's name"
                                     : " wants a path");
}

// What is wrong with how --rlogin and --boards are given, or "".
std::string rloginMisuse(const CommandLineOptions& options) {
    // The tests run from the most basic to the most particular and the first that fails gives the
    // message. The function reads finished options, so parse calls it only after the loop and
    // after doorCommandLine is set; earlier, a --boards placed before --rlogin would be refused
    // wrongly.
    const CallOptions& call = options.call;
    // Without --rlogin the only possible misuse is a --boards file that nothing would read; the
    // tests below apply to rlogin calls alone.
    if (!call.rlogin)
        return call.boardsPath.empty() ? "" : "--boards lists the boards of --rlogin: give both";
    if (call.boardsPath.empty())
        return "--rlogin wants --boards FILE, the boards that may send their callers";
    if (call.telnet != TelnetRole::kNone)
        return "--rlogin and --telnet or --telnet-answer are two protocols on one line: give one";
    if (!call.dropFilePath.empty())
        return "--rlogin reads no drop file (the board names the caller): leave --dropfile out";
    if (call.console)
        return "--rlogin puts the caller on standard input and output, where --console puts "
               "the sysop's screen: give one of them";
    // Compared in upper case, so "local" is refused as well.
    if (Text::upperCase(options.doorCommandLine) == "LOCAL")
        return "--rlogin is a caller's call: give the door's configuration file, not LOCAL";
    return "";
}

}  // namespace

CommandLineOptions CommandLineOptions::parse(int argc, const char* const* argv) {
    CommandLineOptions options;
    std::vector<std::string> rest;
    // The board has a default value, so the stored value cannot show whether --bbs was given; the
    // text options use an empty string for that instead.
    bool bbsGiven = false;
    // The program's name is skipped, but only when there is one: argc 3 passes two words, and argc
    // 0 makes both ends equal and the list empty rather than starting past the end. The second
    // list tells the reader which options take a value, so a new option with a value must be added
    // there as well as to the branches below.
    OptionReader reader(
        std::vector<std::string>(argv + std::min(argc, 1), argv + argc),
        {"--port", "--dropfile", "--log", "--node", "--web", "--bbs", "--boards", "--league"});
    while (std::optional<OptionReader::Item> item = reader.next()) {
        const std::string& arg = item->word;
        if (item->operand) {
            // How many of these are allowed is judged after the loop, once the blank ones have
            // been removed.
            rest.push_back(arg);
            continue;
        }
        // Handled ahead of the general test for empty values, so that an empty one gets the
        // message about COMn=DEVICE. The option may be repeated, once for each port.
        if (arg == "--port") {
            if (!item->value) return usage("--port wants COMn=DEVICE");
            const std::string why = addPort(options.ports, *item->value);
            if (!why.empty()) return usage(why);
            continue;
        }
        // An empty value counts as a missing one. The duplicate tests below depend on this: they
        // take an empty string to mean "not given yet", so a stored empty path would let a second
        // one through.
        if (item->value && item->value->empty()) return usage(wantsValue(arg));
        const std::string value = item->value.value_or("");
        // Help and version return at once with a fresh value, so they win over whatever follows
        // but not over a fault before them: "--help --bogus" shows the help, while "--bogus
        // --help" reports the unknown option.
        if (arg == "--help" || arg == "-h") {
            CommandLineOptions help;
            help.action = Action::kHelp;
            return help;
        } else if (arg == "--version") {
            CommandLineOptions version;
            version.action = Action::kVersion;
            return version;
        } else if (arg == "--dropfile" || arg == "--log" || arg == "--node" || arg == "--web" ||
                   arg == "--bbs" || arg == "--league") {
            if (!item->value) return usage(wantsValue(arg));
            if (arg == "--dropfile") {
                // A repeat is refused even when it gives the same path, rather than letting the
                // last one win.
                if (!options.call.dropFilePath.empty()) return usage("--dropfile given twice");
                options.call.dropFilePath = value;
            } else if (arg == "--log") {
                if (!options.call.logPath.empty()) return usage("--log given twice");
                options.call.logPath = value;
            } else if (arg == "--node") {
                if (!options.call.node.empty()) return usage("--node given twice");
                // What is kept is the text nodeNumber returns, not the word as typed. Its empty
                // result means the value was refused and ends the parse, so a node that stays
                // stored is not empty and the duplicate test above can rely on it.
                options.call.node = nodeNumber(value);
                if (options.call.node.empty())
                    return usage("--node wants a number from 0 to 65535, not '" + value + "'");
            } else if (arg == "--web") {
                if (!options.call.webPage.empty()) return usage("--web given twice");
                options.call.webPage = value;
            } else if (arg == "--league") {
                if (!options.call.leagueFile.empty()) return usage("--league given twice");
                options.call.leagueFile = value;
            } else {
                // The name is looked up before the duplicate test, so a second --bbs with an
                // unknown name is reported for the name, not for the repetition.
                std::optional<BbsSoftware> bbs = bbsSoftwareNamed(value);
                if (!bbs)
                    return usage("--bbs wants one of " + std::string(bbsSoftwareChoices()) +
                                 ", not '" + value + "'");
                if (bbsGiven) return usage("--bbs given twice");
                bbsGiven = true;
                options.call.bbs = *bbs;
            }
        } else if (arg == "--utf8") {
            options.call.utf8 = true;
        } else if (arg == "--console" || arg == "--local-logon") {
            // --local-logon is the option's earlier name.
            options.call.console = true;
        } else if (arg == "--telnet" || arg == "--telnet-answer") {
            const TelnetRole role = arg == "--telnet" ? TelnetRole::kServer : TelnetRole::kAnswer;
            // Only a change of role is an error. Giving --telnet twice is harmless, while --telnet
            // followed by --telnet-answer, or the reverse, is refused.
            if (options.call.telnet != TelnetRole::kNone && options.call.telnet != role)
                return usage("--telnet and --telnet-answer are two roles on one line: give one");
            options.call.telnet = role;
        } else if (arg == "--rlogin") {
            options.call.rlogin = true;
        } else if (arg == "--boards") {
            if (!item->value) return usage(wantsValue(arg));
            if (!options.call.boardsPath.empty()) return usage("--boards given twice");
            options.call.boardsPath = value;
        } else if (arg == "--real-names") {
            options.call.realNames = true;
        } else if (arg == "--practice") {
            options.call.practice = true;
        } else if (arg == "--login") {
            options.call.login = true;
        } else {
            return usage("unknown option '" + arg + "'");
        }
    }
    // One configuration path or LOCAL; an argument of blanks alone (a
    // board's empty field) is none.
    std::erase_if(rest, [](const std::string& word) {
        // An empty word finds no such character either, so "" is removed along with "  "; a tab is
        // not a blank here and stays. Each word left has a character other than a blank, which the
        // substr calls below need: with npos as the start they would throw.
        return word.find_first_not_of(' ') == std::string_view::npos;
    });
    // The message names the second argument and shows the first for context, in quotes unless it
    // is LOCAL: "LOCAL x" gives "unexpected argument 'x' after LOCAL", and "a.cfg x" gives "after
    // 'a.cfg'".
    if (rest.size() > 1) {
        std::string first(rest[0].substr(rest[0].find_first_not_of(' ')));
        return usage("unexpected argument '" + std::string(rest[1]) + "' after " +
                     (Text::upperCase(first) == "LOCAL" ? first : "'" + first + "'"));
    }
    // Only leading blanks go, so "  LOCAL" becomes "LOCAL" and a path keeps the blanks inside it.
    // Having no argument is not an error here: the text stays empty and the action stays kRun.
    if (!rest.empty()) options.doorCommandLine = rest[0].substr(rest[0].find_first_not_of(' '));
    // An empty doorCommandLine fails this test too, so --practice needs LOCAL written out.
    if (options.call.practice && Text::upperCase(options.doorCommandLine) != "LOCAL")
        return usage("--practice is for a LOCAL game: a caller's play is always stored");
    // A login is for callers with no board in front, on the door's own
    // telnet server.
    if (options.call.login && options.call.telnet != TelnetRole::kServer)
        return usage("--login is for a telnet call with no board in front: give --telnet with it");
    // Together with the login test above, this keeps --login and --rlogin apart: a login needs the
    // telnet server role, and rlogin refuses any telnet role, so no call that passes has two ways
    // of naming its caller.
    const std::string rloginWhy = rloginMisuse(options);
    if (!rloginWhy.empty()) return usage(rloginWhy);
    // The sysop's console and a caller on the door's standard input and
    // output cannot share one terminal.
    if (options.call.console && options.usesStandardStreams())
        return usage("--console puts the sysop's screen on standard input and output, where "
                     "--port COMn=- puts the caller: give one of them");
    // The action is still kRun, since each other outcome has returned earlier.
    return options;
}

// One such port is enough, whichever number it has, and an empty table gives false. The device
// text is compared exactly, so a path that merely leads to the same terminal does not count. parse
// asks this only after the loop, when the table is complete.
bool CommandLineOptions::usesStandardStreams() const {
    for (const auto& [name, device] : ports)
        if (device == kStandardStreams) return true;
    return false;
}

// Ends without a newline, so that whoever prints it, or helpText, adds what should follow. The
// options are written out by hand: one added to parse has to be added here and in the help text
// too.
std::string CommandLineOptions::usageLine() {
    return "usage: rattlebone [--port COMn=DEVICE]... [--dropfile PATH] [--bbs BOARD] [--node N] "
           "[--log PATH] [--utf8] [--telnet | --telnet-answer] [--rlogin --boards FILE] "
           "[--console] [--real-names] [--web FILE] [--league LEAGUEFILE] [--login] "
           "(CONFIG | [--practice] LOCAL)";
}

// Opens with the usage line so that the two cannot disagree about the syntax, and ends with its
// own newline. The figures in the text, such as the 60 minutes of an rlogin call, are plain words,
// so they need changing by hand when the behaviour does.
std::string CommandLineOptions::helpText() {
    return usageLine() +
           "\n"
           "\n"
           "Plays craps with one caller as a BBS door.\n"
           "\n"
           "  CONFIG              the door's configuration file (it names the drop file)\n"
           "  LOCAL               play at this terminal, without a caller\n"
           "  --practice          with LOCAL: a practice game, from the sysop's record\n"
           "                      as it stands; nothing is stored, no bulletin or web\n"
           "                      page is written, and today's plays are not counted\n"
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
           "  --rlogin            the caller's line is a connection from a board's rlogin\n"
           "                      gateway (socat, a systemd socket): the handshake names\n"
           "                      the caller, no drop file is read, and the call may\n"
           "                      last 60 minutes\n"
           "  --boards FILE       with --rlogin, the boards that may connect: lines of\n"
           "                      TAG ADDRESS [ADDRESS...]; a caller plays as NAME@TAG\n"
           "  --real-names        know the caller by the real name where the drop file\n"
           "                      holds one beside the board's name for the caller\n"
           "                      (DOOR.SYS line 10, DOOR32.SYS line 6), for a ledger\n"
           "                      kept under real names\n"
           "  --web FILE          after every play, write the standings as a web page\n"
           "                      FILE (HTML) and as JSON beside it (FILE's name\n"
           "                      with .json for its extension)\n"
           "  --league LEAGUEFILE this board is a member of a league across boards: the\n"
           "                      web page shows the league too, and after every play\n"
           "                      the board's standings are queued for the league's hub\n"
           "                      in the mailer's outbound (see rattlebone league)\n"
           "  --login             with --telnet: the caller logs in with a player name and\n"
           "                      a password (a new name registers), and the drop file\n"
           "                      is not read\n"
           "  --help, -h          show this text\n"
           "  --version           show the version\n"
           "\n"
           "rattlebone check [OPTIONS] CONFIG reads what a call with these options would\n"
           "read, changes nothing, and says each mistake with what to do (status 0 when a\n"
           "call would start).\n";
}

// A default CallContext is made only to read the name and version it starts with, so this text
// comes from the same fields a call has in its context.
std::string CommandLineOptions::versionText() {
    CallContext names;
    return names.programName + " " + names.programVersion + "\n";
}

}  // namespace rattlebone
