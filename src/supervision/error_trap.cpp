#include "supervision/error_trap.h"

#include <algorithm>

#include "call/door_exit.h"
#include "call/failure_log.h"
#include "supervision/time_keeper.h"
#include "terminal/closing_sequence.h"
#include "terminal/terminal.h"
#include "text/number_text.h"

namespace rattlebone {

ErrorTrap::ErrorTrap(RuntimeServices& runtime, CallContext& call, Terminal& terminal,
                     TimeKeeper& timeKeeper, ClosingSequence& closing, DoorExit& exit)
    : runtime_(runtime),
      call_(call),
      terminal_(terminal),
      timeKeeper_(timeKeeper),
      closing_(closing),
      exit_(exit) {}

std::string ErrorTrap::messageFor(int code) {
    switch (code) {
        case FailureCode::kBadFileNameOrNumber:
            return "BAD FILE NAME OR NUMBER";
        case FailureCode::kFileNotFound:
            return "File not found";
        case FailureCode::kBadFileName:
            return "Bad file name specified";
        case FailureCode::kPermissionDenied:
            return "Permission denied";
        default:
            return "";
    }
}

std::string ErrorTrap::failureLogLine(int code, std::uint32_t location) {
    return call_.programName + " ERROR" + NumberText::itemOfSingle(static_cast<float>(code)) +
           "at line" + NumberText::itemOfDouble(static_cast<double>(location)) + "on " +
           runtime_.clock().dateText() + " at " + runtime_.clock().timeText();
}

void ErrorTrap::appendFailureLog(int code, std::uint32_t location) {
    FailureLog::append(runtime_.files(), failureLogLine(code, location));
}

void ErrorTrap::handle(const DoorFailure& failure) {
    if (handling_) exit_.exitDoor(ExitStatus::kFailure);
    handling_ = true;
    call_.failureCode = failure.code;
    call_.failureLine = failure.sysopLine();
    note(failure);
    try {
        if (!timeKeeper_.started()) reportEarly(failure);
        report(failure);
    } catch (const DoorFailure& again) {
        // A failure while reporting one (the line failing again) ends the
        // call without another report.
        note(again);
        exit_.exitDoor(ExitStatus::kFailure);
    }
}

void ErrorTrap::note(const DoorFailure& failure) {
    std::string line = failure.sysopLine();
    std::vector<std::string>& notes = call_.endNotes;
    if (std::find(notes.begin(), notes.end(), line) == notes.end()) notes.push_back(line);
}

bool ErrorTrap::logFailure(const DoorFailure& failure) {
    try {
        whileDoing("write the failure log", kLogFile,
                   [&] { appendFailureLog(failure.code, failure.location); });
        return true;
    } catch (const DoorFailure& log) {
        note(log);
        // A door directory the door cannot write: the failure still leaves
        // a trace where the sysop can find it.
        runtime_.systemLog(failureLogLine(failure.code, failure.location) + ": " +
                           failure.sysopLine() + " (" + log.sysopLine() + ")");
        return false;
    }
}

void ErrorTrap::report(const DoorFailure& failure) {
    // The caller is told the kind of failure only; the file it concerns is
    // the sysop's to know (the early report and the line on standard error).
    std::string message = messageFor(failure.code);
    if (!message.empty()) {
        terminal_.pendingLine = message;
        terminal_.printLine();
    }
    runtime_.console().printLine(terminal_.pendingLine);
    terminal_.printLine();
    // A failure log that cannot be written (a full disk, say) takes nothing
    // from the report: the closing lines need no disk.
    logFailure(failure);
    closing_.closeDoor(ExitStatus::kFailure);
}

void ErrorTrap::reportEarly(const DoorFailure& failure) {
    // The caller's line is not open yet and the time limit has not started,
    // so the report goes to the sysop's screen alone.
    ConsoleModel& console = runtime_.console();
    console.setColour(12, 0);
    std::string message = messageFor(failure.code);
    if (!message.empty() && !failure.path.empty()) message += ": " + failure.path;
    if (!message.empty()) console.printLine(message);
    console.printLine("Error" + NumberText::ofSingle(static_cast<float>(failure.code)) +
                      " IN LINE" + NumberText::ofDouble(static_cast<double>(failure.location)));
    if (!logFailure(failure)) console.printLine("door.ERR could not be written");
    console.setColour(11, 0);
    console.print("Closing ");
    console.setColour(14, 0);
    console.printLine(call_.programName);
    console.setColour(10, 0);
    console.printLine("Now Returning to BBS");
    exit_.exitDoor(ExitStatus::kFailure);
}

}  // namespace rattlebone
