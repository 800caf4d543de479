#include "door/door_call.h"

#include <csignal>
#include <exception>

#include "door/drop_file_reader.h"
#include "door/drop_file_shape.h"
#include "door/output_paths.h"
#include "door/rlogin_caller.h"
#include "line/port_names.h"
#include "text/cp437.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {

DoorCall::DoorCall(RuntimeServices& runtime, CallOptions options)
    : runtime_(runtime),
      options_(std::move(options)),
      parts_(runtime, options_),
      log_(runtime, options_.logPath),
      league_(runtime, parts_.context, parts_.keyTraps, options_.leagueFile) {}

bool DoorCall::isLocalCommandLine(std::string_view commandLine) {
    return Text::upperCase(commandLine) == "LOCAL";
}

ExitStatus DoorCall::run() {
    // The read check serves the call's signals; it goes with the call.
    struct ReadCheck {
        FileService& files;
        ~ReadCheck() { files.setReadCheck({}); }
    } readCheck{runtime_.files()};
    ExitStatus status = ExitStatus::kOrderly;
    std::string why;
    try {
        runDoor();
    } catch (const CallEnded& ended) {
        status = ended.status;
        // A play that has begun counts, however the call ended, but for a
        // failure of the door itself: a caller cannot undo a loss by
        // hanging up.
        if (status != ExitStatus::kFailure) why = storeBegunPlay();
    } catch (const std::exception& error) {
        // A fault of the door itself: logged, then told on standard error.
        if (started_)
            callEnded(ExitStatus::kFailure, std::string("internal error: ") + error.what());
        throw;
    }
    if (!started_) return status;
    // The league's standings go once the play is stored, however the call
    // ended.
    const std::string league = league_.afterCall(parts_.ledger.stored());
    callEnded(status, why, league);
    return status;
}

std::string DoorCall::storeBegunPlay() {
    try {
        parts_.ledger.storeBegunPlay();
    } catch (const DoorFailure& failure) {
        return "the play was not stored: " + failure.sysopLine();
    } catch (const CallEnded&) {
        return "the play was not stored: a second signal ended the door";
    }
    return {};
}

CallLog::Standing DoorCall::standing() const {
    CallLog::Standing standing;
    const PlayerLedger& ledger = parts_.ledger;
    if (ledger.recordNumber() == 0) return standing;
    // Checked in, or turned away with the record as the ledger holds it;
    // the record reaches the ledger only when the play is stored.
    standing.known = true;
    standing.account = admitted_ ? accountAtCheckIn_ : ledger.record().account;
    // A practice game's account is its own, never the ledger's.
    standing.practice = ledger.practice();
    standing.accountAfter =
        ledger.stored() || standing.practice ? ledger.record().account : standing.account;
    standing.playsToday = ledger.record().playsToday;
    return standing;
}

void DoorCall::callEnded(ExitStatus status, const std::string& why, const std::string& league) {
    CallContext& call = parts_.context;
    // The command line's node wins, even where a drop file that named
    // another failed part-way.
    if (!options_.node.empty()) call.node = options_.node;
    const CallLog::Standing now = standing();
    // A call that ended before its outputs were checked (a configuration
    // that cannot be read, say) logs its start now.
    logStart();
    if (!logRefused_) log_.logEnd(call, now, status, why, league);
    if (!call.local || !now.known) return;
    auto plain = [](double value) {
        std::string text = NumberText::ofDouble(value);
        return text.front() == ' ' ? text.substr(1) : text;
    };
    localSummary_ = Cp437::toUtf8(Text::trimPadding(call.callerName)) + ": account " +
                    plain(now.accountAfter) + ", ";
    localSummary_ += now.practice ? "a practice game, nothing stored"
                                  : std::to_string(now.playsToday) + " of " +
                                        plain(NumberText::valueOf(call.playsPerDay)) +
                                        " plays today";
}

void DoorCall::onSignal(int signal) {
    // A hang-up signal means the caller's line is gone; the others are the
    // BBS (or the sysop) ending the door: either way the call ends now, a
    // play that has begun stored as far as it went.
    if (signal == SIGHUP && !parts_.context.local && parts_.link.isOpen())
        parts_.link.carrierLost();
    parts_.doorExit.exitDoor(signal == SIGHUP ? ExitStatus::kCarrierLost : ExitStatus::kTerminated);
}

void DoorCall::runDoor() {
    ConsoleModel& console = runtime_.console();
    console.clearWindow();
    std::string commandLine = runtime_.commandLine();
    if (commandLine.empty()) {
        console.printLine("NO CONFIGURATION FILE GIVEN");
        runtime_.present();
        throw CallEnded{ExitStatus::kEmptyCommandLine};
    }
    started_ = true;
    parts_.keyTraps.onSignal([this](int signal) { onSignal(signal); });
    // Between the reads of a file too: a long ledger scan, or a file on a
    // slow disk, ends with the call.
    runtime_.files().setReadCheck([this] { parts_.keyTraps.serveSignal(); });
    // Seeded by the system, not the clock: two nodes that start in the same
    // second must not roll the same dice.
    runtime_.random().seedFromSystem();
    console.setColour(13, 0);
    parts_.errorTrap.install();
    try {
        configuredSteps();
    } catch (const DoorFailure& failure) {
        parts_.errorTrap.handle(failure);
    }
}

void DoorCall::configuredSteps() {
    CallContext& call = parts_.context;
    DoorConfig& config = parts_.config;
    const std::string commandLine = runtime_.commandLine();
    call.node = options_.node;
    if (isLocalCommandLine(commandLine)) {
        call.local = true;
        call.callerName = "Sysop";
        call.bbsName = "DOS";
        call.minutesLeft = "999";
        call.playsPerDay = "3";
        call.speedShown = "Local";
        config = DoorConfig::forLocalCall();
        checkOutputs({});
        startLeague();
        if (options_.practice) parts_.ledger.practise();
    } else {
        config = readConfig(runtime_.files(), commandLine);
        if (!options_.dropFilePath.empty()) config.dropFilePath = options_.dropFilePath;
        checkOutputs(commandLine);
        startLeague();
        call.bbsName = config.bbsName;
        parts_.webPage.boardName = config.bbsName;
        call.playsPerDay = config.playsPerDay;
        call.portSpeed = config.lockedSpeed;
        // A reader that finds the call local skips the caller's line;
        // otherwise the line is opened from what the drop file left. A
        // board's rlogin gateway names the caller in its handshake instead.
        RloginCaller rlogin(runtime_, parts_);
        const BoardList boards =
            options_.rlogin ? BoardList::read(runtime_.files(), options_.boardsPath) : BoardList();
        if (options_.login)
            takeLoginCaller();
        else if (options_.rlogin)
            rlogin.prepareLine();
        else
            DropFileReader(runtime_.files(), parts_.terminal, runtime_.serial(),
                           BoardLayout(options_.bbs, options_.realNames))
                .readDropFile(config, call);
        // The node the command line gives wins over the drop file's.
        if (!options_.node.empty()) call.node = options_.node;
        if (call.local && !options_.console) takeCallerOnStandardStreams();
        if (call.local && !runtime_.hasLocalConsole()) localLogonWithoutTerminal();
        if (!call.local) {
            call.speedShown = call.connectSpeed;
            openLink(commandLine);
            if (options_.console && !runtime_.hasLocalConsole()) consoleTakenByCaller();
        }
        if (options_.rlogin) ansiKnown_ = rlogin.admit(boards);
    }
    parts_.sysopKeys.arm();
    parts_.timeKeeper.start();
    if (options_.login) parts_.login.logIn();
    parts_.ledger.purgeIfNewMonth();
    askAnsi();
    parts_.title.show();
    parts_.admission.checkIn();
    admitted_ = true;
    accountAtCheckIn_ = parts_.ledger.record().account;
    parts_.game.play(parts_.ledger.record());
    parts_.closing.closeDoor();
}

void DoorCall::openLink(const std::string& configPath) {
    const DoorConfig& config = parts_.config;
    try {
        parts_.link.openLink();
    } catch (DoorFailure& failure) {
        if (dropFileKindOf(config.bbsType)) {
            failure.describe("open the caller's line", parts_.link.openString());
            throw;
        }
        // No reader ran, so the call had no port to open: the sysop is
        // told what to mend rather than what the open found.
        failure.action = "read the drop file";
        failure.path = config.dropFilePath;
        failure.error = 0;
        failure.reason = DropFileShape::unknownKind(configPath, config.bbsType);
        failure.advice = DropFileShape::kKindAdvice;
        throw;
    }
}

void DoorCall::checkOutputs(const std::string& configPath) {
    OutputPaths::Refusal refusal;
    if (OutputPaths::check(runtime_.files(), parts_.config, configPath, options_, refusal)) {
        logStart();
        return;
    }
    // A call log that would land on a kept file is not written at all.
    logRefused_ = refusal.callLog;
    CallContext& call = parts_.context;
    call.failureLine = refusal.line;
    call.endNotes.push_back(refusal.line);
    parts_.doorExit.exitDoor(ExitStatus::kUsage);
}

void DoorCall::startLeague() {
    const std::string refusal = league_.start(parts_.webPage);
    if (refusal.empty()) return;
    CallContext& call = parts_.context;
    call.failureLine = refusal;
    call.endNotes.push_back(refusal);
    parts_.doorExit.exitDoor(ExitStatus::kUsage);
}

void DoorCall::logStart() {
    if (logStarted_ || logRefused_) return;
    logStarted_ = true;
    log_.logStart(parts_.context);
}

void DoorCall::consoleTakenByCaller() {
    // The drop file put the caller on the door's own terminal, where
    // --console was to have the sysop: neither may see the other's screen.
    // The caller is on that terminal's standard error too: the call log
    // tells the sysop.
    CallContext& call = parts_.context;
    call.failureLine =
        "--console: the drop file puts the caller on the door's standard input and output, "
        "where the sysop's screen was to be; leave --console out of this door entry";
    call.endNotes.push_back(call.failureLine);
    parts_.doorExit.exitDoor(ExitStatus::kUsage);
}

void DoorCall::localLogonWithoutTerminal() {
    // The sysop's own logon is played at the local screen and keyboard;
    // without them it would wait for keys that cannot come.
    parts_.context.endNotes.push_back(
        "a local logon needs a terminal the door can drive on standard input and output");
    parts_.doorExit.exitDoor(ExitStatus::kNoTerminal);
}

void DoorCall::takeCallerOnStandardStreams() {
    // The drop file calls it a local call, but boards write that for remote
    // callers of doors run on standard I/O (the caller's pty or socket is the
    // door's own terminal): without --console the caller plays there, with
    // no sysop's screen and no hot keys.
    parts_.context.takeStandardStreams();
}

void DoorCall::takeLoginCaller() {
    // No drop file: the caller is on the door's standard input and output,
    // for the minutes of configuration line 10, and names itself at the
    // login; each of the login's steps is a line in the call log.
    takeCallerOnStandardStreams();
    CallContext& call = parts_.context;
    call.minutesLeft = std::to_string(parts_.config.loginMinutes);
    parts_.login.log = [this](const std::string& line) {
        log_.logLine(parts_.context, line);
    };
}

void DoorCall::askAnsi() {
    Terminal& terminal = parts_.terminal;
    LineEditor& editor = parts_.editor;
    if (ansiKnown_) {
        parts_.context.ansi = true;
        terminal.enableAnsiCodes();
        return;
    }
    for (;;) {
        terminal.clearScreen();
        terminal.print("Do you want ANSI? (y/n): ", 10);
        terminal.print("", 15);
        editor.maxInputLength = 1;
        editor.readLine();
        std::string answer = Text::upperCase(editor.inputLine);
        if (answer == "Y") {
            parts_.context.ansi = true;
            terminal.enableAnsiCodes();
            return;
        }
        if (answer == "N") {
            parts_.context.ansi = false;
            terminal.disableAnsiCodes();
            return;
        }
    }
}

}  // namespace rattlebone
