/*
 * One run of the ledger command goes from its parsed options to an exit status. Views read the
 * ledger without the lock and report any damage after their output. The other commands pass their
 * work to change, which takes the lock, holds off termination signals, runs the work and, where
 * asked, rewrites the bulletins before the lock goes. Configuration is read and output names are
 * settled before the lock is waited for, so a mistake there costs no wait and changes nothing.
 * Failures travel up as exceptions, and run alone turns them into a message and a status.
 */
#include "tools/ledger_tool.h"

#include <charconv>
#include <cstdio>
#include <exception>

#include "call/call_context.h"
#include "call/door_config.h"
#include "ledger/ledger_field.h"
#include "ledger/ledger_files.h"
#include "ledger/ledger_lock.h"
#include "ledger/monthly_purge.h"
#include "ledger/player_record.h"
#include "ledger/top_players.h"
#include "platform/file_guard.h"
#include "platform/termination_hold.h"
#include "standings/league_config.h"
#include "standings/league_state.h"
#include "standings/score_bulletin.h"
#include "standings/standings_page.h"
#include "text/log_field.h"
#include "tools/ledger_change_log.h"
#include "tools/ledger_mending.h"
#include "tools/ledger_tool_stop.h"
#include "tools/player_logins.h"
#include "tools/tool_bulletins.h"

namespace rattlebone {
namespace {

using Command = LedgerToolOptions::Command;
using Status = LedgerToolStatus;
using Stop = LedgerToolStop;

constexpr std::size_t kRecordSize = PlayerRecord::kSize;

void say(const std::string& text) {
    LedgerSession::say(text);
}

void complain(const std::string& text) {
    LedgerSession::complain(text);
}

std::string shownName(const std::string& name) {
    return LedgerField::shown(name);
}

std::string secondsText(double seconds) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text = error == std::errc{} ? std::string(buffer, end) : "30";
    return text + (text == "1" ? " second" : " seconds");
}

// A place of the ranking as a row of the listing.
LedgerRow rowOf(const Candidate& place) {
    // Only the fields that a ranking place carries are filled in; the others keep the defaults of
    // a new PlayerRecord.
    PlayerRecord record;
    record.name.assign(place.name.begin(), place.name.end());
    record.date.assign(place.date.begin(), place.date.end());
    record.playsToday = place.plays;
    record.account = place.account;
    return {place.number, record};
}

// The newest league the board has, for the page, with the league file's
// places; a league file or a state that cannot be read stops the command.
void readLeague(FileService& files, Clock& clock, const std::string& path,
                StandingsPage::Target& target) {
    try {
        const LeagueConfig config = LeagueConfig::read(files, path);
        target.leaguePlaces = config.top;
        target.league = LeagueState(files, clock, config).newestLeague();
    } catch (const DoorFailure& failure) {
        // A missing file gets the same status as a missing ledger, a bad file name counts as a
        // configuration fault, and anything else is a file failure.
        throw Stop{failure.code == FailureCode::kFileNotFound  ? Status::kNoLedger
                   : failure.code == FailureCode::kBadFileName ? Status::kBadConfig
                                                               : Status::kFileFailure,
                   failure.sysopLine()};
    }
}

}  // namespace

// Usage errors and help are answered before a LedgerTool exists, so neither needs a ledger. The
// tool is built inside the try because its constructor can throw a Stop too.
int LedgerTool::run(const std::vector<std::string>& arguments) {
    LedgerToolOptions options = LedgerToolOptions::parse(arguments);
    if (!options.error.empty()) {
        complain(options.error + "; " + LedgerToolOptions::usageHint());
        return static_cast<int>(Status::kUsage);
    }
    if (options.command == Command::kHelp) {
        say(LedgerToolOptions::helpText());
        return 0;
    }
    // This stays the result when an unexpected exception ends the command, since the last handler
    // sets no status of its own.
    Status status = Status::kFileFailure;
    try {
        LedgerTool tool(std::move(options));
        status = tool.dispatch();
    } catch (const Stop& stop) {
        if (!stop.message.empty()) complain(stop.message);
        status = stop.status;
    } catch (const DoorFailure& failure) {
        complain(failure.sysopLine());
        status = Status::kFileFailure;
    } catch (const std::exception& error) {
        complain(std::string("internal error: ") + error.what());
    }
    std::fflush(stdout);
    return static_cast<int>(status);
}

// session_ is built from options_.ledgerPath, so options_ has to stay declared before session_ in
// the class; members are initialised in declaration order.
LedgerTool::LedgerTool(LedgerToolOptions options)
    : options_(std::move(options)), session_(LedgerPlace::find(options_.ledgerPath)) {
    if (session_.place.ledgerName.empty())
        throw Stop{Status::kUsage, "--ledger '" + options_.ledgerPath + "' names no file; " +
                                       LedgerToolOptions::usageHint()};
}

// Set, delete, rename and repair pass true to change, since they alter what the bulletins show.
// Bulletins, new-month and web call change themselves, with false.
LedgerToolStatus LedgerTool::dispatch() {
    switch (options_.command) {
        case Command::kHelp:
            return Status::kDone;
        case Command::kList:
            return list(false);
        case Command::kTop:
            return list(true);
        case Command::kShow:
            return show();
        case Command::kSet:
            return change([this] { return set(); }, true);
        case Command::kDelete:
            return change([this] { return LedgerMending(session_).remove(options_.names[0]); }, true);
        case Command::kRename:
            return change([this] { return rename(); }, true);
        case Command::kCheck:
            return LedgerMending(session_).check();
        case Command::kRepair:
            return change([this] { return LedgerMending(session_).repair(); }, true);
        case Command::kBulletins:
            return bulletins();
        case Command::kNewMonth:
            return newMonth();
        case Command::kWeb:
            return web();
        case Command::kPlayers:
        case Command::kResetPin:
        case Command::kLock:
        case Command::kUnlock:
            // PlayerLogins is handed change as a function, so it decides for itself which of its
            // commands run under the lock. No bulletins are rewritten after them.
            return PlayerLogins(session_, options_).run(
                [this](const std::function<Status()>& body) { return change(body, false); });
    }
    return Status::kUsage;
}

// Both forms end with the number of problems from weigh, which is reported after the listing so
// that the note does not land among the rows.
LedgerToolStatus LedgerTool::list(bool ranked) {
    LedgerListing listing(options_.format, ranked, [](const std::string& text) { say(text); });
    const bool table = options_.format == LedgerListing::Format::kTable;
    std::uint64_t problems = 0;
    if (ranked) {
        // weigh makes this check as well, but here the ranking opens the file before weigh is
        // called.
        session_.requireLedger();
        // A table's widths need its rows first, and a table is as long as
        // the sysop asks for; the scripts' forms are written as they come.
        std::vector<LedgerRow> rows;
        whileDoing("read the ledger", session_.shownLedger(), [&] {
            FileGuard ledger(session_.files, session_.files.openRecordFile(
                                                 session_.place.ledgerName, kRecordSize));
            std::uint64_t rank = 0;
            // Places arrive best first, so the rank is a plain count: the first gets 1, the second
            // 2. A table's rows are kept instead and take their rank from their index below.
            TopPlayers(session_.files).rank(ledger.handle(), options_.count,
                                            [&](const Candidate& place) {
                                                if (table)
                                                    rows.push_back(rowOf(place));
                                                else
                                                    listing.add(rowOf(place), ++rank);
                                            });
        });
        // All rows are measured before the first is added, because a column's width depends on its
        // longest entry.
        for (std::size_t i = 0; i < rows.size(); ++i) listing.measure(rows[i], i + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) listing.add(rows[i], i + 1);
        // The ranking does not count problems, so the file is read again with no sinks, for the
        // count alone.
        problems = session_.weigh({}, {});
    } else {
        // A table's widths in the survey's pass, the rows in the check's.
        auto measure = [&](std::uint64_t first, std::span<const unsigned char> chunk) {
            LedgerReader::forEachRow(first, chunk,
                                      [&](const LedgerRow& row) { listing.measure(row); });
        };
        // Only a table needs widths; JSON and CSV pass an empty sink, and the survey then just
        // surveys. No rows are kept in memory in this branch, whatever the format.
        problems = session_.weigh(table ? LedgerReader::ChunkSink(measure) : nullptr,
                                  [&](std::uint64_t first, std::span<const unsigned char> chunk) {
                                      LedgerReader::forEachRow(
                                          first, chunk,
                                          [&](const LedgerRow& row) { listing.add(row); });
                                  });
    }
    // Only an empty table is replaced by a sentence. An empty JSON or CSV listing still goes
    // through finish, so a script does not meet prose where it expects data.
    if (listing.count() == 0 && table)
        say("The ledger has no players.\n");
    else
        listing.finish();
    LedgerSession::noteDamage(problems);
    return Status::kDone;
}

LedgerToolStatus LedgerTool::show() {
    const std::string& name = options_.names[0];
    std::optional<LedgerRow> found;
    // The row is picked up during the check's pass, which goes on to the end of the file after a
    // match because the count of problems covers all of it.
    const std::uint64_t problems = session_.weigh(
        {}, [&](std::uint64_t first, std::span<const unsigned char> chunk) {
            LedgerReader::forEachRow(first, chunk, [&](const LedgerRow& row) {
                if (!found && row.player.name == name) found = row;
            });
        });
    if (!found) session_.noPlayer(name);
    say(LedgerListing::one(*found, options_.format));
    LedgerSession::noteDamage(problems);
    return Status::kDone;
}

// Changes the first record of the name. The line for the sysop and the line for the log are built
// side by side, one field at a time, and neither goes out until the record is written.
LedgerToolStatus LedgerTool::set() {
    LedgerRow row = session_.player(options_.names[0]);
    // A copy taken before any field changes, since both lines show the old value beside the new
    // one.
    const PlayerRecord before = row.player;
    std::string said = "record " + std::to_string(row.record) + ", " + shownName(before.name);
    std::string logged = "set record=" + std::to_string(row.record) +
                         " name=" + LogField::quotedName(before.name);
    if (options_.account) {
        row.player.account = *options_.account;
        said += ": account " + LedgerListing::accountText(before.account) + " -> " +
                LedgerListing::accountText(row.player.account);
        logged += " " + LedgerChangeLog::change("account", LogField::number(before.account),
                                                LogField::number(row.player.account));
    }
    if (options_.plays) {
        // The narrowing loses nothing: parse has already refused anything outside 0 to 32767.
        row.player.playsToday = static_cast<std::int16_t>(*options_.plays);
        // The first field changed follows a colon and later ones a comma, so --plays 0 with --date
        // D reads "record 3, NAME: plays today 2 -> 0, last play OLD -> D".
        said += std::string(options_.account ? "," : ":") + " plays today " +
                std::to_string(before.playsToday) + " -> " + std::to_string(row.player.playsToday);
        logged += " " + LedgerChangeLog::change("plays", std::to_string(before.playsToday),
                                                std::to_string(row.player.playsToday));
    }
    if (options_.date) {
        row.player.date = *options_.date;
        said += std::string(options_.account || options_.plays ? "," : ":") + " last play " +
                LedgerField::shown(before.date) + " -> " + row.player.date;
        logged += " " + LedgerChangeLog::change("date", LedgerChangeLog::date(before.date),
                                                row.player.date);
    }
    // The write comes first: if it throws, nothing is said or logged about a change that was not
    // made.
    session_.writeRecord(row);
    say(said + "\n");
    session_.logChange(logged);
    return Status::kDone;
}

// Looks up both names in one pass and writes only when the old one exists and the new one is free.
// It runs as the body of change, so the lock is held from the lookup to the write and no door node
// can take the new name in between.
LedgerToolStatus LedgerTool::rename() {
    const std::string& from = options_.names[0];
    const std::string& to = options_.names[1];
    LedgerSession::Found found = session_.find(from, to);
    if (!found.player)
        throw Stop{Status::kNoPlayer,
                   "no player " + shownName(from) + " in " + session_.place.shown(session_.place.ledgerName)};
    if (found.other)
        throw Stop{Status::kNameTaken, "record " + std::to_string(found.other->record) +
                                           " has the name " + shownName(to) +
                                           " already; nothing was changed"};
    LedgerRow row = *found.player;
    row.player.name = to;
    session_.writeRecord(row);
    say("record " + std::to_string(row.record) + ": " + shownName(from) + " is now " +
        shownName(to) + "\n");
    session_.logChange("rename record=" + std::to_string(row.record) + " " +
              LedgerChangeLog::change("name", LogField::quotedName(from),
                                      LogField::quotedName(to)));
    return Status::kDone;
}

// `body` runs with the lock held and signals waiting. The bulletins follow only if it returns
// kDone; another status or an exception skips them.
LedgerToolStatus LedgerTool::change(const std::function<LedgerToolStatus()>& body,
                                    bool rewritesBulletins) {
    // The configuration is read first, so that a fault in it changes nothing.
    std::pair<std::string, std::string> names;
    // Without --config a change leaves the bulletins alone, even for a command that could rewrite
    // them.
    const bool bulletins = rewritesBulletins && !options_.configPath.empty();
    if (bulletins) names = outputs().names();
    const std::string lockShown = session_.place.shown(LedgerFiles::kLockName);
    LedgerLock lock(session_.files, session_.clock, {{}, {}, options_.lockWait});
    // False means that the wait ran out, and it ends the command before `body` has touched
    // anything.
    if (!whileDoing("lock the ledger", lockShown, [&] { return lock.acquire(); }))
        throw Stop{Status::kLockHeld, "cannot lock the ledger " + lockShown + ": it was held for " +
                                          secondsText(options_.lockWait) +
                                          " (a play in progress, or a node that hangs); "
                                          "nothing was changed"};
    // Taken after the lock, so that the sysop can still break off a long wait. Being declared
    // later, it is also released before the lock.
    TerminationHold hold;
    const Status status = body();
    // Still inside the lock's scope, so the bulletins are made from the ledger as this change left
    // it.
    if (status == Status::kDone && bulletins) outputs().publish(names);
    return status;
}

LedgerToolStatus LedgerTool::bulletins() {
    const std::pair<std::string, std::string> names = outputs().names();
    // The publishing is itself the body, hence the false: true would write the bulletins a second
    // time when --config is given.
    return change(
        [&] {
            session_.requireLedger();
            outputs().publish(names);
            return Status::kDone;
        },
        false);
}

// Keeps dated copies of the ledger and the bulletins, then empties the ledger. The copies come
// first, so a failure while making them ends the command before the ledger is replaced.
LedgerToolStatus LedgerTool::newMonth() {
    const std::pair<std::string, std::string> names = outputs().names();
    return change(
        [&] {
            session_.requireLedger();
            const std::uint64_t records =
                whileDoing("read the ledger", session_.place.shown(session_.place.ledgerName), [&] {
                    FileGuard ledger(session_.files, session_.files.openRecordFile(session_.place.ledgerName, kRecordSize));
                    // Integer division counts whole records only: two records and a few stray
                    // bytes give 2, and a file shorter than one record gives 0. The guard ends
                    // with this lambda, so the handle is not held while the file is copied and
                    // replaced.
                    return session_.files.length(ledger.handle()) / kRecordSize;
                });
            // Nothing is kept or logged for a ledger without records, so running the command twice
            // in a row does not put an empty ledger among the dated copies.
            if (records == 0) {
                say(session_.place.ledgerPath() + " holds no record: the month has begun already\n");
                return Status::kDone;
            }
            const CallContext program;
            const MonthlyPurge::Kept kept =
                MonthlyPurge(session_.files, session_.clock, program.programName)
                    .startNow(session_.place.ledgerName, names.first, names.second);
            say("kept last month's ledger as " + kept.ledger.second + "\n");
            for (const auto& [bulletin, dated] : kept.bulletins)
                say("kept last month's bulletin " + bulletin + " as " + dated + "\n");
            whileDoing("write the ledger", session_.place.shown(session_.place.ledgerName),
                       [&] { session_.files.replaceFile(session_.place.ledgerName, ""); });
            say("the month begins with an empty ledger\n");
            // Logged last, with the count taken before the ledger was emptied, so a line such as
            // records 120 to 0 stands for a finished change.
            session_.logChange("new-month " +
                      LedgerChangeLog::change("records", std::to_string(records), "0") +
                      " kept=" + LogField::quoted(kept.ledger.second));
            return Status::kDone;
        },
        false);
}

// Everything that can be refused without the lock is settled first: the configuration, the league,
// the output names and the ledger's existence. Only the reading and writing of the page happen
// under the lock.
LedgerToolStatus LedgerTool::web() {
    // The page is named from the current directory, the ledger by --ledger.
    const std::string ledgerPath = session_.place.ledgerPath();
    // A second file service, rooted in the current directory. The session's own service would look
    // for the page and the configuration in the ledger's directory.
    PosixFileService here;
    StandingsPage::Target target;
    target.file = options_.page;
    std::vector<NamedPath> kept = outputs().keptFiles();
    if (!options_.configPath.empty()) {
        try {
            const DoorConfig config = readConfig(here, options_.configPath);
            target.boardName = config.bbsName;
            // The configuration names its bulletins relative to the ledger, so place.path turns
            // them into names that can be compared with the page's.
            kept.push_back({"the score bulletin (line 6)", session_.place.path(config.bulletinFile)});
            kept.push_back({"the score file (line 7)", session_.place.path(config.scoreFile)});
        } catch (const DoorFailure& failure) {
            throw Stop{failure.code == FailureCode::kFileNotFound ? Status::kNoLedger
                                                                  : Status::kBadConfig,
                       failure.sysopLine()};
        }
    }
    if (!options_.leagueFile.empty()) readLeague(here, session_.clock, options_.leagueFile, target);
    // One page argument yields two files, and either could land on a kept file, so both are
    // tested, with the same advice for each.
    const std::string clash =
        LedgerPlace::clash({{{"the page", options_.page}, "name another page"},
                            {{"its JSON file", StandingsPage::jsonPathFor(options_.page)},
                             "name another page"}},
                           kept);
    if (!clash.empty()) throw Stop{Status::kUsage, clash};
    session_.requireLedger();
    // The lock keeps the door's nodes from writing while the page is made. The ledger is not
    // changed, so no bulletins follow.
    return change(
        [&] {
            FileGuard ledger(here, whileDoing("open the ledger", ledgerPath, [&] {
                                 return here.openRecordFile(ledgerPath, kRecordSize);
                             }));
            StandingsPage::writeFromLedger(here, session_.clock, ledger.handle(), target);
            say("wrote " + options_.page + " and " + StandingsPage::jsonPathFor(options_.page) +
                "\n");
            // A board without a league is no error; the page is written all the same, and the
            // sysop is told why the table is absent.
            if (!options_.leagueFile.empty() && !target.league)
                say("the board has no league table yet (none has been tossed in): the page "
                    "shows none\n");
            return Status::kDone;
        },
        false);
}

}  // namespace rattlebone
