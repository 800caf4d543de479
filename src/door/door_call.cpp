#include "door/door_call.h"

#include <csignal>

#include "door/drop_file_reader.h"
#include "platform/text.h"

namespace rattlebone {
namespace {}  // namespace

DoorCall::DoorCall(RuntimeServices& runtime, CallOptions options)
    : runtime_(runtime),
      options_(std::move(options)),
      traps_(runtime),
      exit_(runtime, link_),
      link_(runtime, call_, exit_),
      statusBar_(runtime, call_, terminal_),
      timeKeeper_(runtime, call_, terminal_, statusBar_, exit_),
      supervisor_(traps_, statusBar_, link_, timeKeeper_),
      terminal_(runtime, call_, statusBar_, supervisor_),
      callerKeys_(runtime.serial(), runtime.clock(), options_.utf8),
      editor_(runtime, call_, traps_, terminal_, supervisor_, exit_, callerKeys_),
      closing_(terminal_, exit_, call_.programName),
      errorTrap_(runtime, call_, terminal_, timeKeeper_, closing_, exit_),
      sysopKeys_(runtime, call_, traps_, terminal_, editor_, statusBar_, link_, timeKeeper_,
                 closing_, callerKeys_),
      ledger_(runtime, call_, config_.bulletinFile, config_.scoreFile, terminal_, traps_, closing_),
      diceView_(call_, terminal_),
      instructions_(terminal_, editor_),
      title_(terminal_, editor_, traps_),
      game_(runtime, call_, terminal_, editor_, diceView_, instructions_, ledger_) {
    call_.utf8 = options_.utf8;
    // A DOOR32.SYS of comm type 2 makes it an answering one when it is read.
    if (options_.telnet) call_.telnet = TelnetRole::kServer;
}

bool DoorCall::isLocalCommandLine(std::string_view commandLine) {
    return Text::upperCase(commandLine) == "LOCAL";
}

ExitStatus DoorCall::run() {
    try {
        runDoor();
    } catch (const CallEnded& ended) {
        return ended.status;
    }
    return ExitStatus::kOrderly;
}

void DoorCall::onSignal(int signal) {
    // A hang-up signal means the caller's line is gone; the others are the
    // BBS (or the sysop) ending the door: either way the call ends now with
    // the ledger as it was.
    if (signal == SIGHUP && !call_.local && link_.isOpen()) link_.carrierLost();
    exit_.exitDoor(signal == SIGHUP ? ExitStatus::kCarrierLost : ExitStatus::kTerminated);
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
    traps_.onSignal([this](int signal) { onSignal(signal); });
    runtime_.random().seed(runtime_.clock().secondsOfDay());
    console.setColour(13, 0);
    errorTrap_.install();
    try {
        configuredSteps();
    } catch (const DoorFailure& failure) {
        errorTrap_.handle(failure);
    }
}

void DoorCall::configuredSteps() {
    const std::string commandLine = runtime_.commandLine();
    if (isLocalCommandLine(commandLine)) {
        call_.local = true;
        call_.callerName = "Sysop";
        call_.bbsName = "DOS";
        call_.minutesLeft = "999";
        call_.playsPerDay = "3";
        call_.speedShown = "Local";
        config_ = DoorConfig::forLocalCall();
    } else {
        config_ = readConfig(runtime_.files(), commandLine);
        if (!options_.dropFilePath.empty()) config_.dropFilePath = options_.dropFilePath;
        call_.bbsName = config_.bbsName;
        call_.playsPerDay = config_.playsPerDay;
        call_.portSpeed = config_.lockedSpeed;
        // A reader that finds the call local skips the caller's line;
        // otherwise the line is opened from what the drop file left.
        DropFileReader(runtime_.files(), terminal_, runtime_.serial()).readDropFile(config_, call_);
        if (call_.local && !options_.localLogon) takeCallerOnStandardStreams();
        if (!call_.local) {
            call_.speedShown = call_.connectSpeed;
            link_.openLink();
        }
    }
    sysopKeys_.arm();
    timeKeeper_.start();
    ledger_.purgeIfNewMonth();
    askAnsi();
    title_.show();
    ledger_.checkIn();
    game_.play(ledger_.record());
    closing_.closeDoor();
}

void DoorCall::takeCallerOnStandardStreams() {
    // The drop file calls it a local call, but boards write that for remote
    // callers of doors run on standard I/O (the caller's pty or socket is the
    // door's own terminal): the caller plays there, with no sysop's screen
    // and no hot keys. A sysop's own logon plays the same way.
    call_.local = false;
    call_.comPort = std::string(kStandardStreamsPort);
    call_.connectSpeed.clear();
    call_.portSpeed.clear();
    call_.lineSettings.clear();
    call_.modemControlPort = 0;
    call_.modemStatusPort = 0;
    call_.sendLineFeed = true;
}

void DoorCall::askAnsi() {
    for (;;) {
        terminal_.clearScreen();
        terminal_.print("Do you want ANSI? (y/n): ", 10);
        terminal_.print("", 15);
        editor_.maxInputLength = 1;
        editor_.readLine();
        std::string answer = Text::upperCase(editor_.inputLine);
        if (answer == "Y") {
            call_.ansi = true;
            terminal_.enableAnsiCodes();
            return;
        }
        if (answer == "N") {
            call_.ansi = false;
            terminal_.disableAnsiCodes();
            return;
        }
    }
}

}  // namespace rattlebone
