/*
 * Rehearses a call without playing it: run() loads the configuration, has the call's own drop-file
 * reader fill a context, then tests output paths, the files to be written and the league. Findings
 * reach the sysop through the callback as they turn up, and a failure thrown by a reader is caught
 * within its stage, so later stages still report. Only an unreadable configuration skips
 * everything up to the verdict. The verdict rests on the count kept by problem(); the helpers
 * depend on run() having set the callback and cleared that count first.
 */
#include "door/door_check.h"

#include "call/door_files.h"
#include "door/board_layout.h"
#include "door/call_league.h"
#include "door/call_parts.h"
#include "door/drop_file_kind.h"
#include "door/drop_file_reader.h"
#include "door/drop_file_shape.h"
#include "door/handed_line.h"
#include "door/output_paths.h"
#include "ledger/ledger_files.h"
#include "platform/file_spellings.h"
#include "standings/bso_outbound.h"
#include "standings/league_config.h"
#include "standings/league_key.h"
#include "standings/standings_page.h"
#include "text/text.h"

namespace rattlebone {

void DoorCheck::problem(const std::string& line) {
    ++problems_;
    (*say_)("problem: " + line);
}

// Leaves problems_ alone, so a check that yields only notes still returns true.
void DoorCheck::note(const std::string& line) {
    (*say_)("note: " + line);
}

bool DoorCheck::run(const std::string& configPath, const Say& say) {
    // Holds the address of the caller's callback, not a copy, so problem() and note() may be used
    // only while run() is active.
    say_ = &say;
    problems_ = 0;
    FileService& files = runtime_.files();
    const bool local = Text::upperCase(configPath) == "LOCAL";
    CallParts parts(runtime_, options_);
    // An alias into parts: what is assigned to config below is what the call's parts hold.
    DoorConfig& config = parts.config;
    bool read = true;
    if (local) {
        config = DoorConfig::forLocalCall();
    } else {
        try {
            config = readConfig(files, configPath);
        } catch (const DoorFailure& failure) {
            problem(failure.sysopLine());
            read = false;
        }
    }
    // A LOCAL game and a --login call have no drop file, so both go straight to the output checks.
    if (read && !local && !options_.login) {
        if (!options_.dropFilePath.empty()) config.dropFilePath = options_.dropFilePath;
        // Tested here because readDropFile() returns without reading or failing when the kind is
        // unknown, which would look like a good drop file.
        if (!dropFileKindOf(config.bbsType)) {
            std::string advice = DropFileShape::kKindAdvice;
            const std::optional<std::string> drop = FileSpellings::find(files, config.dropFilePath);
            if (drop) {
                const auto kind = DropFileShape::plainKind(DropFileShape::ofTextFile(files, *drop));
                if (kind) advice = "set line 5 to " + std::string(DropFileShape::kindName(*kind));
            }
            problem(DropFileShape::unknownKind(configPath, config.bbsType) + ": " + advice);
        } else {
            try {
                // The reader asks this object, in place of the serial service itself, whether a
                // DOOR32.SYS descriptor above 2 is live. Its assumed() list is therefore looked at
                // only after the read.
                HandedLine line(runtime_.serial());
                DropFileReader(files, parts.terminal, line,
                               BoardLayout(options_.bbs, options_.realNames))
                    .readDropFile(config, parts.context);
                for (int descriptor : line.assumed())
                    note("the drop file names descriptor " + std::to_string(descriptor) +
                         ", which is not open here: a call plays on it when the board hands it "
                         "to the door open, as boards do");
                // Inside the try block because a failed read leaves the context incomplete, and
                // its port would mean nothing.
                checkLine(parts.context);
            } catch (const DoorFailure& failure) {
                problem(failure.sysopLine());
            }
        }
    }
    // Depends on the configuration alone, so a bad drop file does not hide findings about outputs.
    if (read) {
        try {
            OutputPaths::Refusal refusal;
            if (!OutputPaths::check(files, config, local ? "" : configPath, options_, refusal))
                problem(refusal.line);
        } catch (const DoorFailure& failure) {
            problem(failure.sysopLine());
        }
        checkWrites(local ? "" : configPath, config.bulletinFile, config.scoreFile);
        checkLeague();
    }
    say(problems_ == 0 ? "a call would start"
                       : "a call would not start or not end well: " + std::to_string(problems_) +
                             (problems_ == 1 ? " problem" : " problems"));
    return problems_ == 0;
}

void DoorCheck::checkLine(const CallContext& call) {
    if (call.local) {
        if (!options_.console)
            note("the drop file says the call is local: without --console the caller plays on "
                 "the door's standard input and output, as boards run doors for remote callers");
        return;
    }
    // A port name that yields no number is passed over without a finding; only numbered ports are
    // looked up in the device table.
    const std::optional<int> number = comPortNumber(call.comPort);
    if (number && !serialDeviceFor(ports_, call.comPort))
        problem("the drop file puts the caller on " + call.comPort + ": " +
                unnamedPortReason(*number));
}

// Severity follows what a call can do without: the ledger, its lock and the score bulletins are
// problems, while the logs and the web page are notes.
void DoorCheck::checkWrites(const std::string& configPath, const std::string& bulletin,
                            const std::string& scoreFile) {
    FileService& files = runtime_.files();
    const std::string ledger = LedgerFiles::name(files);
    if (!files.mayWrite(ledger))
        problem("cannot write the ledger " + files.shownPath(ledger) + ": " +
                LedgerFiles::kWritableAdvice);
    const std::string lock = LedgerFiles::kLockName;
    // An entry of kind kOther with no identity is taken as a link to a missing file. It is tested
    // before mayWrite() so that the sysop gets the advice that fits, and the else keeps it to one
    // finding for the lock.
    if (files.entryKind(lock) == FileService::EntryKind::kOther && !files.identityOf(lock))
        problem("cannot lock the ledger " + files.shownPath(lock) +
                ": it is a symbolic link to a file that is not there, and the door creates no "
                "file through a link: make the file the link names, or remove the link");
    else if (!files.mayWrite(lock))
        problem("cannot lock the ledger " + files.shownPath(lock) + ": " +
                LedgerFiles::kWritableAdvice);
    const char* lineOf[] = {"6", "7"};
    int at = 0;
    for (const std::string* name : {&bulletin, &scoreFile}) {
        const char* line = lineOf[at++];
        if (!name->empty() && !files.mayWrite(*name))
            problem("cannot write the score bulletin " + files.shownPath(*name) +
                    ": every play ends in a failure after it is stored; make its directory "
                    "writable for the door, or give line " + line + " of " +
                    (configPath.empty() ? std::string("the configuration") : configPath) +
                    " another file name");
    }
    if (!files.mayWrite(DoorFiles::kFailureLog))
        note("cannot write the failure log " + files.shownPath(DoorFiles::kFailureLog) +
             ": failures go to the system log instead");
    const std::string callLog = options_.logPath.empty() ? DoorFiles::kCallLog : options_.logPath;
    if (!files.mayWrite(callLog))
        note("cannot write the call log " + files.shownPath(callLog) +
             ": the calls go on without it, and each says so on standard error; give --log "
             "another path");
    // Ends the whole function, so a check placed after this point would run only with --web.
    if (options_.webPage.empty()) return;
    // The page and its JSON companion are tested separately and can give two notes.
    for (const std::string& page :
         {options_.webPage, StandingsPage::jsonPathFor(options_.webPage)})
        if (!files.mayWrite(page))
            note("cannot write the web page " + files.shownPath(page) +
                 ": the calls go on without it, and each says so on standard error and in "
                 "door.ERR; make its directory writable for the door, or give --web another "
                 "file");
}

// A league that cannot be used costs a call only its league part, hence notes; a hub's league file
// is the exception, because it ends the call.
void DoorCheck::checkLeague() {
    if (options_.leagueFile.empty()) return;
    FileService& files = runtime_.files();
    constexpr const char* kWithout =
        "the calls go on without the league, and each says so on standard error and in "
        "door.ERR";
    LeagueConfig config;
    try {
        config = LeagueConfig::read(files, options_.leagueFile);
    } catch (const DoorFailure& failure) {
        note(failure.sysopLine() + "; " + kWithout);
        return;
    }
    if (config.isHub()) {
        problem(CallLeague::hubRefusal(options_.leagueFile));
        return;
    }
    // The key is read only to see whether that fails. There is no return afterwards, so the
    // outbound, state and ledger are still checked.
    try {
        LeagueKey::read(files, config.hub.keyFile);
    } catch (const DoorFailure& failure) {
        note(failure.sysopLine() + "; " + kWithout);
    }
    auto present = [&](const std::string& path) {
        return files.entryKind(path) != FileService::EntryKind::kNone;
    };
    // A folder that is not there yet is made where its parent may be written.
    auto writableIn = [&](const std::string& folder, const std::string& file) {
        return present(folder) ? files.mayWrite(folder + "/" + file) : files.mayWrite(folder);
    };
    const std::string attach =
        BsoOutbound(files, config.outbound, config.address.zone).baseOf(config.hub.address);
    // Splits at the last slash, which the path must contain: "a/b/c" gives the folder "a/b" and,
    // below, the file "c.bsy".
    const std::string nodeFolder = attach.substr(0, attach.rfind('/'));
    // The outbound itself must already exist, whereas the hub's folder may still be absent if it
    // can be made.
    if (!present(config.outbound) ||
        !writableIn(nodeFolder, attach.substr(nodeFolder.size() + 1) + ".bsy"))
        note("cannot write the outbound " + files.shownPath(config.outbound) + ": " + kWithout +
             "; the league file's \"outbound\" line names the mailer's outbound, "
             "which the door must be able to write");
    // An existing state folder must take both the lock and a packet under "out"; for an absent
    // one, only whether it can be made is asked.
    const bool state = present(config.state) ? writableIn(config.state, "league.lck") &&
                                                   writableIn(config.state + "/out", "packet.rbl")
                                             : files.mayWrite(config.state);
    if (!state)
        note("cannot write the league's state " + files.shownPath(config.state) + ": " + kWithout +
             "; make it writable for the door");
    // Compares file identities, so two spellings of one path do not count as different. With no
    // door ledger yet the comparison is skipped, but a league ledger that does not exist differs
    // from an existing door ledger and is noted.
    const auto door = files.identityOf(LedgerFiles::name(files));
    if (door && files.identityOf(config.ledger) != door)
        note("the league file's ledger " + files.shownPath(config.ledger) + " is not the door's, " +
             files.shownPath(LedgerFiles::name(files)) +
             ": the league would get another ledger's standings; name the door's crapuser.dat "
             "on its \"ledger\" line");
}

}  // namespace rattlebone
