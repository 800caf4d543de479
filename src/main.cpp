#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "door/command_line_options.h"
#include "door/door_check.h"
#include "door/door_call.h"
#include "runtime/posix_runtime.h"
#include "tools/league_tool.h"
#include "tools/ledger_tool.h"

using rattlebone::CommandLineOptions;
using rattlebone::ExitStatus;

namespace {

// `rattlebone check [OPTIONS] CONFIG`: 0 when a call would start, 1 when
// something is in the way, 64 for a malformed command line.
int check(int argc, char** argv) {
    CommandLineOptions options = CommandLineOptions::parse(argc, argv);
    if (options.action != CommandLineOptions::Action::kRun || options.doorCommandLine.empty()) {
        std::fprintf(stderr, "rattlebone check: %s; usage: rattlebone check [OPTIONS] CONFIG\n",
                     options.error.empty() ? "the configuration file to check is missing"
                                           : options.error.c_str());
        return static_cast<int>(ExitStatus::kUsage);
    }
    rattlebone::PosixRuntime runtime(options.doorCommandLine, true, options.ports);
    rattlebone::DoorCheck check(runtime, options.call, options.ports);
    const bool sound = check.run(options.doorCommandLine, [](const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
    });
    return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The sysop's ledger tool runs before anything of a call is set up: no
    // screen, no caller's line.
    if (argc >= 2 && std::string(argv[1]) == "ledger")
        return rattlebone::LedgerTool::run(std::vector<std::string>(argv + 2, argv + argc));
    // A board's part in a league across boards.
    if (argc >= 2 && std::string(argv[1]) == "league")
        return rattlebone::LeagueTool::run(std::vector<std::string>(argv + 2, argv + argc));
    // A dry run of a call's start, with the door's own options.
    if (argc >= 2 && std::string(argv[1]) == "check") return check(argc - 1, argv + 1);
    CommandLineOptions options = CommandLineOptions::parse(argc, argv);
    switch (options.action) {
        case CommandLineOptions::Action::kHelp:
            // The door's options, then the ledger tool's.
            std::fputs(CommandLineOptions::helpText().c_str(), stdout);
            std::fputs(("\n" + rattlebone::LedgerToolOptions::helpText()).c_str(), stdout);
            std::fputs(("\n" + rattlebone::LeagueTool::helpText()).c_str(), stdout);
            return 0;
        case CommandLineOptions::Action::kVersion:
            std::fputs(CommandLineOptions::versionText().c_str(), stdout);
            return 0;
        case CommandLineOptions::Action::kUsage:
            std::fprintf(stderr, "rattlebone: %s; %s\n", options.error.c_str(),
                         CommandLineOptions::usageLine().c_str());
            return static_cast<int>(ExitStatus::kUsage);
        case CommandLineOptions::Action::kRun:
            break;
    }
    const std::string& commandLine = options.doorCommandLine;
    if (commandLine.empty()) {
        // The board's old message, on standard output as ever; the sysop
        // who typed the bare command is told how to call it.
        std::fputs("NO CONFIGURATION FILE GIVEN\n", stdout);
        std::fprintf(stderr, "%s\n", CommandLineOptions::usageLine().c_str());
        return static_cast<int>(ExitStatus::kEmptyCommandLine);
    }
    const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    const bool local = rattlebone::DoorCall::isLocalCommandLine(commandLine);
    // The sysop's screen and hot keys are on this terminal only in a LOCAL
    // game or when --console says so: a terminal on standard input is, on a
    // Linux board, the caller's (or the board's), never taken for the
    // sysop's.
    const bool console = local || options.call.console;
    if (console && !terminal) {
        std::fputs(local ? "rattlebone: a LOCAL game needs a terminal on standard input and output\n"
                         : "rattlebone: --console needs the sysop's terminal on standard input "
                           "and output\n",
                   stderr);
        return static_cast<int>(ExitStatus::kNoTerminal);
    }
    const bool headless = !console;

    ExitStatus status = ExitStatus::kFailure;
    // What the sysop is told of the call's end: written to standard error
    // alone (standard output may be the caller's line), once, after the
    // runtime has given the terminal back, so that no screen of the door's
    // paints over it or takes it away.
    std::string notes;
    // A LOCAL game's last word, on standard output once the screen is
    // closed: the sysop sees the account the game left.
    std::string summary;
    try {
        rattlebone::PosixRuntime runtime(commandLine, headless, options.ports);
        std::string why;
        if (!runtime.start(why)) {
            std::fprintf(stderr, "rattlebone: %s\n", why.c_str());
            return static_cast<int>(ExitStatus::kNoTerminal);
        }
        rattlebone::DoorCall call(runtime, options.call);
        status = call.run();
        // Elsewhere the notes are in the call log (why="...") and door.ERR.
        if (runtime.standardErrorIsTheSysops())
            for (const std::string& note : call.endNotes()) notes += "rattlebone: " + note + "\n";
        // A terminal that has gone gets nothing more.
        if (!call.localSummary().empty() && !runtime.terminalGone())
            summary = call.localSummary() + "\n";
    } catch (const std::exception& error) {
        // The runtime has given the terminal back by the time this runs.
        notes += std::string("rattlebone: internal error: ") + error.what() + "\n";
        status = ExitStatus::kFailure;
    }
    if (!summary.empty()) std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);
    if (!notes.empty()) std::fputs(notes.c_str(), stderr);
    return static_cast<int>(status);
}
