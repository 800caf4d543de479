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
#include "ledger/ledger_reader.h"
#include "ledger/player_ledger.h"
#include "ledger/player_record.h"
#include "platform/file_guard.h"
#include "platform/termination_hold.h"
#include "standings/score_bulletin.h"
#include "standings/standings_page.h"

namespace rattlebone {
namespace {

using Command = LedgerToolOptions::Command;
using Status = LedgerToolStatus;

constexpr std::size_t kRecordSize = PlayerRecord::kSize;

// Ends the command with a status and a message for standard error.
struct Stop {
    Status status;
    std::string message;
};

void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
}

void complain(const std::string& text) {
    std::fputs(("rattlebone ledger: " + text + "\n").c_str(), stderr);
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

// "MM-DD-YYYY" and "HH:MM:SS" as "YYYYMMDD-HHMMSS".
std::string stamp(const std::string& date, const std::string& time) {
    std::string text = date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2) + "-";
    for (char c : time)
        if (c != ':') text += c;
    return text;
}

}  // namespace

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

LedgerTool::LedgerTool(LedgerToolOptions options)
    : options_(std::move(options)),
      place_(LedgerPlace::find(options_.ledgerPath)),
      files_(place_.directory) {
    if (place_.ledgerName.empty())
        throw Stop{Status::kUsage, "--ledger '" + options_.ledgerPath + "' names no file; " +
                                       LedgerToolOptions::usageHint()};
}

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
            return change([this] { return remove(); }, true);
        case Command::kRename:
            return change([this] { return rename(); }, true);
        case Command::kCheck:
            return check();
        case Command::kRepair:
            return change([this] { return repair(); }, true);
        case Command::kBulletins:
            return bulletins();
        case Command::kNewMonth:
            return newMonth();
        case Command::kWeb:
            return web();
    }
    return Status::kUsage;
}

LedgerContents LedgerTool::read(bool mending) {
    if (files_.entryKind(place_.ledgerName) == FileService::EntryKind::kNone)
        throw Stop{Status::kNoLedger, "no ledger at " + place_.shown(place_.ledgerName) +
                                          " (run this in the door's directory, or give "
                                          "--ledger PATH)"};
    return whileDoing("read the ledger", place_.shown(place_.ledgerName), [&] {
        return LedgerReader(files_, place_.ledgerName).read(clock_.dateText(), mending);
    });
}

const LedgerRow& LedgerTool::player(const LedgerContents& contents, const std::string& name) const {
    for (const LedgerRow& row : contents.players)
        if (row.player.name == name) return row;
    throw Stop{Status::kNoPlayer,
               "no player " + shownName(name) + " in " + place_.shown(place_.ledgerName)};
}

void LedgerTool::writeRecord(const LedgerRow& row) {
    whileDoing("write the ledger", place_.shown(place_.ledgerName), [&] {
        FileGuard ledger(files_, files_.openRecordFile(place_.ledgerName, kRecordSize));
        files_.writeRecord(ledger.handle(), row.record, row.player.encode());
    });
}

void LedgerTool::noteDamage(const LedgerContents& contents) const {
    if (contents.findings.empty()) return;
    const std::size_t count = contents.findings.size();
    complain("note: the ledger has " + std::to_string(count) +
             (count == 1 ? " problem" : " problems") + " ('rattlebone ledger check' lists them)");
}

LedgerToolStatus LedgerTool::list(bool ranked) {
    LedgerContents contents = read(false);
    const std::vector<LedgerRow> rows =
        ranked ? LedgerListing::ranked(contents.players, options_.count) : contents.players;
    if (rows.empty() && options_.format == LedgerListing::Format::kTable)
        say("The ledger has no players.\n");
    else
        say(LedgerListing::rows(rows, options_.format, ranked));
    noteDamage(contents);
    return Status::kDone;
}

LedgerToolStatus LedgerTool::show() {
    LedgerContents contents = read(false);
    say(LedgerListing::one(player(contents, options_.names[0]), options_.format));
    noteDamage(contents);
    return Status::kDone;
}

LedgerToolStatus LedgerTool::set() {
    LedgerContents contents = read(false);
    LedgerRow row = player(contents, options_.names[0]);
    const PlayerRecord before = row.player;
    std::string said = "record " + std::to_string(row.record) + ", " + shownName(before.name);
    if (options_.account) {
        row.player.account = *options_.account;
        said += ": account " + LedgerListing::accountText(before.account) + " -> " +
                LedgerListing::accountText(row.player.account);
    }
    if (options_.plays) {
        row.player.playsToday = static_cast<std::int16_t>(*options_.plays);
        said += std::string(options_.account ? "," : ":") + " plays today " +
                std::to_string(before.playsToday) + " -> " + std::to_string(row.player.playsToday);
    }
    if (options_.date) {
        row.player.date = *options_.date;
        said += std::string(options_.account || options_.plays ? "," : ":") + " last play " +
                LedgerField::shown(before.date) + " -> " + row.player.date;
    }
    writeRecord(row);
    say(said + "\n");
    return Status::kDone;
}

LedgerToolStatus LedgerTool::remove() {
    const std::string& name = options_.names[0];
    player(read(false), name);
    std::vector<std::uint64_t> dropped;
    const std::string kept = whileDoing("read the ledger", place_.shown(place_.ledgerName), [&] {
        return LedgerReader(files_, place_.ledgerName).bytesWithout(name, dropped);
    });
    whileDoing("write the ledger", place_.shown(place_.ledgerName),
               [&] { files_.replaceFile(place_.ledgerName, kept); });
    for (std::uint64_t record : dropped)
        say("deleted record " + std::to_string(record) + ", " + shownName(name) + "\n");
    return Status::kDone;
}

LedgerToolStatus LedgerTool::rename() {
    const std::string& from = options_.names[0];
    const std::string& to = options_.names[1];
    LedgerContents contents = read(false);
    LedgerRow row = player(contents, from);
    for (const LedgerRow& other : contents.players)
        if (other.player.name == to)
            throw Stop{Status::kNameTaken, "record " + std::to_string(other.record) +
                                               " has the name " + shownName(to) +
                                               " already; nothing was changed"};
    row.player.name = to;
    writeRecord(row);
    say("record " + std::to_string(row.record) + ": " + shownName(from) + " is now " +
        shownName(to) + "\n");
    return Status::kDone;
}

LedgerToolStatus LedgerTool::check() {
    LedgerContents contents = read(false);
    for (const LedgerFinding& finding : contents.findings) say(finding.problem + "\n");
    const std::string counted = place_.ledgerPath() + ": " + std::to_string(contents.records) +
                                (contents.records == 1 ? " record" : " records");
    if (contents.findings.empty()) {
        say(counted + ", nothing wrong\n");
        return Status::kDone;
    }
    const std::size_t count = contents.findings.size();
    say(counted + ", " + std::to_string(count) + (count == 1 ? " problem" : " problems") +
        " ('rattlebone ledger repair' mends them)\n");
    return Status::kDamaged;
}

LedgerToolStatus LedgerTool::repair() {
    LedgerContents contents = read(true);
    if (contents.findings.empty()) {
        say(place_.ledgerPath() + ": nothing wrong, nothing to mend\n");
        return Status::kDone;
    }
    // The file as it was, under a name of its own that no repair reuses.
    const std::string base =
        place_.ledgerName + ".bak-" + stamp(clock_.dateText(), clock_.timeText());
    std::string backup = base;
    whileDoing("keep a copy of the ledger", place_.shown(base), [&] {
        for (int copy = 2; !files_.copyIfFree(place_.ledgerName, backup); ++copy)
            backup = base + "-" + std::to_string(copy);
    });
    whileDoing("write the ledger", place_.shown(place_.ledgerName),
               [&] { files_.replaceFile(place_.ledgerName, contents.mended); });
    for (const LedgerFinding& finding : contents.findings)
        say(finding.problem + ": " + finding.mend + "\n");
    say("kept the ledger as it was in " + place_.path(backup) + "\n");
    return Status::kDone;
}

std::pair<std::string, std::string> LedgerTool::bulletinNames() {
    std::pair<std::string, std::string> names;
    if (options_.configPath.empty()) {
        const DoorConfig defaults = DoorConfig::forLocalCall();
        names = {defaults.bulletinFile, defaults.scoreFile};
    } else {
        PosixFileService here;
        if (here.entryKind(options_.configPath) == FileService::EntryKind::kNone)
            throw Stop{Status::kNoLedger, "no configuration file " + options_.configPath};
        try {
            const DoorConfig config = readConfig(here, options_.configPath);
            names = {config.bulletinFile, config.scoreFile};
        } catch (const DoorFailure& failure) {
            if (failure.code != FailureCode::kInputPastEnd) throw;
            throw Stop{Status::kBadConfig, failure.sysopLine()};
        }
    }
    for (const std::string* name : {&names.first, &names.second})
        if (!name->empty() && place_.isLedgerOrLock(*name))
            throw Stop{Status::kBadConfig, "the configuration names " + *name +
                                               " as a bulletin, and that is the ledger's own "
                                               "file; nothing was changed"};
    return names;
}

void LedgerTool::publish(const std::pair<std::string, std::string>& names) {
    FileGuard ledger(files_, whileDoing("read the ledger", place_.shown(place_.ledgerName), [&] {
                         return files_.openRecordFile(place_.ledgerName, kRecordSize);
                     }));
    ScoreBulletin(files_, clock_).publish(ledger.handle(), names.first, names.second);
    for (const std::string* name : {&names.first, &names.second})
        if (!name->empty()) say("wrote " + place_.path(*name) + "\n");
}

LedgerToolStatus LedgerTool::change(const std::function<LedgerToolStatus()>& body,
                                    bool rewritesBulletins) {
    // The configuration is read first, so that a fault in it changes nothing.
    std::pair<std::string, std::string> names;
    const bool bulletins = rewritesBulletins && !options_.configPath.empty();
    if (bulletins) names = bulletinNames();
    const std::string lockShown = place_.shown(LedgerFiles::kLockName);
    LedgerLock lock(files_, clock_, {{}, {}, options_.lockWait});
    if (!whileDoing("lock the ledger", lockShown, [&] { return lock.acquire(); }))
        throw Stop{Status::kLockHeld, "cannot lock the ledger " + lockShown + ": it was held for " +
                                          secondsText(options_.lockWait) +
                                          " (a play in progress, or a node that hangs); "
                                          "nothing was changed"};
    TerminationHold hold;
    const Status status = body();
    if (status == Status::kDone && bulletins) publish(names);
    return status;
}

LedgerToolStatus LedgerTool::bulletins() {
    const std::pair<std::string, std::string> names = bulletinNames();
    return change(
        [&] {
            read(false);
            publish(names);
            return Status::kDone;
        },
        false);
}

LedgerToolStatus LedgerTool::newMonth() {
    const std::pair<std::string, std::string> names = bulletinNames();
    return change(
        [&] {
            LedgerContents contents = read(false);
            if (contents.records == 0) {
                say(place_.ledgerPath() + " holds no record: the month has begun already\n");
                return Status::kDone;
            }
            const CallContext program;
            const MonthlyPurge::Kept kept =
                MonthlyPurge(files_, clock_, program.programName)
                    .startNow(place_.ledgerName, names.first, names.second);
            say("kept last month's ledger as " + kept.ledger.second + "\n");
            for (const auto& [bulletin, dated] : kept.bulletins)
                say("kept last month's bulletin " + bulletin + " as " + dated + "\n");
            whileDoing("write the ledger", place_.shown(place_.ledgerName),
                       [&] { files_.replaceFile(place_.ledgerName, ""); });
            say("the month begins with an empty ledger\n");
            return Status::kDone;
        },
        false);
}

LedgerToolStatus LedgerTool::web() {
    // The page is named from the current directory, the ledger by --ledger.
    const std::string ledgerPath = place_.ledgerPath();
    if (options_.page == ledgerPath || StandingsPage::jsonPathFor(options_.page) == ledgerPath)
        throw Stop{Status::kUsage, "the page or its JSON file would replace the ledger; " +
                                       LedgerToolOptions::usageHint()};
    read(false);
    PosixFileService here;
    StandingsPage::Target target{options_.page, ""};
    if (!options_.configPath.empty()) {
        try {
            target.boardName = readConfig(here, options_.configPath).bbsName;
        } catch (const DoorFailure& failure) {
            throw Stop{failure.code == FailureCode::kFileNotFound ? Status::kNoLedger
                                                                  : Status::kBadConfig,
                       failure.sysopLine()};
        }
    }
    return change(
        [&] {
            FileGuard ledger(here, whileDoing("open the ledger", ledgerPath, [&] {
                                 return here.openRecordFile(ledgerPath, kRecordSize);
                             }));
            StandingsPage::writeFromLedger(here, clock_, ledger.handle(), target);
            say("wrote " + options_.page + " and " + StandingsPage::jsonPathFor(options_.page) +
                "\n");
            return Status::kDone;
        },
        false);
}

}  // namespace rattlebone
