/*
 * Carries out the league subcommands. run() checks the words and hands "key" to makeKey(); the
 * others go to perform(), which reads the league file and then shows, sends or tosses. Send and
 * toss share one lock, taken before either starts its work, while show is answered before the lock
 * is asked for. Results go to stdout and complaints to stderr, and each path ends in a number for
 * the exit status. Exceptions thrown below perform() are turned into a complaint and a status in
 * run().
 */
#include "tools/league_tool.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/posix_clock.h"
#include "platform/posix_file_service.h"
#include "platform/regular_file.h"
#include "platform/termination_hold.h"
#include "standings/league_bulletin.h"
#include "standings/league_config.h"
#include "standings/league_key.h"
#include "standings/league_send.h"
#include "standings/score_bulletin.h"
#include "text/number_text.h"
#include "text/text.h"
#include "tools/league_toss.h"
#include "tools/ledger_tool_status.h"

namespace rattlebone {
namespace {

using Status = LedgerToolStatus;

// How long a send or toss waits for another one to finish.
constexpr double kLockWait = 60;

// Also handed to LeagueToss as its way to report, so a toss prints its lines while it works.
void say(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
}

void complain(const std::string& text) {
    std::fputs(("rattlebone league: " + text + "\n").c_str(), stderr);
}

int status(Status value) {
    return static_cast<int>(value);
}

// A new key file, readable by its owner alone, never over another file.
int makeKey(const std::string& path) {
    std::string text = LeagueKey::freshText();
    const int err = RegularFile::createPrivate(path, text, true);
    // The key text is wiped before the result is looked at, so the failure path wipes it too. The
    // error is kept in err, not read from errno, and so this call cannot disturb it.
    sodium_memzero(text.data(), text.size());
    if (err != 0) {
        complain("cannot make the key file " + path + ": " + std::strerror(err) +
                 (err == EEXIST ? " (a key is never written over: remove the old one first)" : ""));
        // A path already in use is the sysop's choice of file, and so counts as a bad command
        // line; other errors are file failures.
        return status(err == EEXIST ? Status::kUsage : Status::kFileFailure);
    }
    say("made the league key " + path +
        " (mode 0600): copy it to the other board by a safe way "
        "(scp, not mail), and name it in both league files");
    return 0;
}

// The newest league as text lines, or its JSON.
int show(FileService& files, Clock& clock, const LeagueConfig& config, bool json) {
    LeagueState state(files, clock, config);
    auto league = state.newestLeague();
    if (!league) {
        complain("this board has no league yet: none has been tossed into " +
                 files.shownPath(config.state));
        return status(Status::kNoLedger);
    }
    // Leaves before the heading is printed, so that stdout holds the JSON and nothing else.
    if (json) {
        say(league->json());
        return 0;
    }
    say("League standings for " + LeagueBulletin::monthName(league->month) + ", as of " +
        league->made + " (" + std::to_string(league->boards.size()) +
        (league->boards.size() == 1 ? " board)" : " boards)"));
    // One line a player within 80 columns: the board's name cut to fit
    // (--json has it whole, and the board's address).
    std::size_t place = 0;
    for (const LeagueTable::Player& player : league->players) {
        std::string board = ScoreBulletin::terminalText(player.board);
        if (board.size() > 19) board.resize(19);
        // The fixed widths and blanks come to 69 columns (4 + 30 + 12 + 19, and four blanks),
        // which leaves 11 of the 80 for the last play. padLeft and padRight do not cut, so a
        // longer name or amount pushes the rest of its line to the right.
        say(Text::padLeft(std::to_string(++place) + ".", 4) + " " +
            Text::padRight(ScoreBulletin::terminalText(player.name), 30) + " " +
            Text::padLeft(NumberText::ofDouble(player.account), 12) + " " + player.lastPlay + " " +
            board);
    }
    return 0;
}

// The league file is read first, so a file that cannot be used ends the command by an exception
// before the lock is waited for.
int perform(const std::string& command, const std::string& file, bool json) {
    PosixFileService files("");
    PosixClock clock;
    const LeagueConfig config = LeagueConfig::read(files, file);
    if (command == "show") return show(files, clock, config, json);
    if (command == "send" && config.isHub()) {
        complain(file + " is the hub's (role hub): the hub sends its league at each toss");
        return status(Status::kUsage);
    }
    // Built for a toss as well, since the lock is asked for through this sender's state.
    LeagueSend sender(files, clock, config);
    // Waits up to 60 seconds. The termination hold below starts only once the lock is won, so it
    // does not cover this wait.
    if (!sender.state().lock(kLockWait)) {
        complain("another send or toss held the league's lock for " +
                 std::to_string(static_cast<int>(kLockWait)) + " s: try again later");
        return status(Status::kLockHeld);
    }
    // A termination signal waits until the state is written whole.
    TerminationHold hold;
    // One busy outbound does not stop the rest: the work goes on, and the status at the end tells
    // the caller to try again later.
    bool busy = false;
    if (command == "send") {
        // A packet that met a busy outbound is described on stderr, one that was queued on stdout.
        for (const LeagueSend::Sent& sent : sender.sendStandings()) {
            (sent.busy ? complain : say)(LeagueSend::describe(sent, config.hub.address));
            busy = busy || sent.busy;
        }
    } else {
        LeagueToss toss(files, clock, config, say);
        const LeagueToss::Outcome outcome = toss.run();
        say("tossed: " + std::to_string(outcome.kept) + " kept, " +
            std::to_string(outcome.refused) + " refused" +
            (config.isHub() ? ", " + std::to_string(outcome.sent) + " league packets sent" : ""));
        // Refused packets are reported but leave the status alone: a toss with 3 refused and none
        // busy still returns 0.
        busy = outcome.busy > 0;
    }
    return busy ? status(Status::kLockHeld) : 0;
}

}  // namespace

std::string LeagueTool::helpText() {
    return "usage: rattlebone league SUBCOMMAND ...\n"
           "\n"
           "A league across boards: each member board's standings go to the league's hub\n"
           "as packets through the boards' FTN mailer (a binkley-style outbound), and the\n"
           "hub sends every member the whole league.\n"
           "\n"
           "  key FILE             make a new key for one member and the hub (mode 0600)\n"
           "  send LEAGUEFILE      a member's standings to the hub (run after calls)\n"
           "  toss LEAGUEFILE      take the packets in the mailer's secure inbound; at the\n"
           "                       hub, build the league and send it to every member\n"
           "  show LEAGUEFILE [--json]  the newest league this board has\n"
           "\n"
           "The league file's keywords are in the sysop's guide, \"A league across boards\".\n";
}

int LeagueTool::run(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        // Help that was asked for is a result, on stdout with status 0; a command without words is
        // an error and gets the same text on stderr.
        std::fputs(helpText().c_str(), arguments.empty() ? stderr : stdout);
        return arguments.empty() ? status(Status::kUsage) : 0;
    }
    const std::string& command = arguments[0];
    // The option is known only as the third word of "show": "show FILE --json" passes, while "show
    // --json FILE" leaves this false and is turned down below for having too many words.
    const bool json = arguments.size() == 3 && arguments[2] == "--json" && command == "show";
    const bool known =
        command == "key" || command == "send" || command == "toss" || command == "show";
    if (!known || arguments.size() < 2 || (arguments.size() > 2 && !json)) {
        complain(known ? "'" + command + "' takes one file" +
                             (command == "show" ? " (and --json)" : "")
                       : "no such subcommand '" + command + "'");
        std::fputs("see 'rattlebone league --help'\n", stderr);
        return status(Status::kUsage);
    }
    if (command == "key") return makeKey(arguments[1]);
    // A DoorFailure brings its own line for the sysop; any other exception is reported as an
    // internal error. Both fall through to the file failure status at the end.
    try {
        return perform(command, arguments[1], json);
    } catch (const DoorFailure& failure) {
        complain(failure.sysopLine());
    } catch (const std::exception& error) {
        complain(std::string("internal error: ") + error.what());
    }
    return status(Status::kFileFailure);
}

}  // namespace rattlebone
