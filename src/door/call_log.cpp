/*
 * Composes one line of text for each event of a call and appends it to the log, opening the file
 * anew each time. The lines share the front made by head() and go out through append(), which
 * catches a DoorFailure so that a log out of reach does not stop the call. The first such failure
 * stays in failed_, where it silences later reports and waits for logEnd() to add it to the call's
 * end notes.
 */
#include "door/call_log.h"

#include <cmath>

#include "call/failure_log.h"
#include "platform/door_failure.h"
#include "platform/file_guard.h"
#include "text/log_field.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

std::string orUnknown(const std::string& text) {
    return text.empty() ? "-" : text;
}

}  // namespace

CallLog::CallLog(RuntimeServices& runtime, std::string path)
    : runtime_(runtime), path_(path.empty() ? kFileName : std::move(path)) {}

// An orderly end gives the call's own cause if one was set, and a failure its code where that is
// not 0: code 53 becomes "failure 53".
std::string CallLog::endWord(ExitStatus status, const CallContext& call) {
    switch (status) {
        case ExitStatus::kOrderly:
            return call.endCause.empty() ? "normal" : call.endCause;
        case ExitStatus::kFailure:
            return call.failureCode == 0 ? "failure"
                                         : "failure " + std::to_string(call.failureCode);
        case ExitStatus::kEmptyCommandLine:
            return "no configuration";
        case ExitStatus::kCarrierLost:
            return "carrier lost";
        case ExitStatus::kTimeLimit:
            return "time limit";
        case ExitStatus::kInactivity:
            return "inactivity";
        case ExitStatus::kUsage:
            return "usage";
        case ExitStatus::kNoTerminal:
            return "no terminal";
        case ExitStatus::kTerminated:
            return "terminated";
    }
    // Reached only by a value that none of the cases names.
    return "status " + std::to_string(static_cast<int>(status));
}

std::string CallLog::head() {
    // MM-DD-YYYY as YYYY-MM-DD, so that the lines sort by time.
    const std::string date = runtime_.clock().dateText();
    const std::string time = runtime_.clock().timeText();
    // For "06-15-1992", substr(6) is "1992" and substr(0, 5) is "06-15", giving "1992-06-15". A
    // date text under six characters would make substr(6) throw.
    return date.substr(6) + "-" + date.substr(0, 5) + " " + time +
           " pid=" + std::to_string(runtime_.processId());
}

void CallLog::logStart(CallContext& call) {
    append(call, head() + " start version=" + call.programVersion);
}

void CallLog::logLine(CallContext& call, const std::string& what) {
    append(call, head() + " " + what);
}

// Fields are added in a fixed order, with practice, league and why left out when they do not
// apply. Minutes are rounded up: 192 seconds are 3.2 minutes and are logged as 4.
void CallLog::logEnd(CallContext& call, const Standing& standing, ExitStatus status,
                     const std::string& why, const std::string& league) {
    std::string line = head() + " end node=" + orUnknown(call.node);
    line += " caller=" + (Text::trimPadding(call.callerName).empty() ? std::string("-")
                                                                     : LogField::quotedName(call.callerName));
    line += " line=" + std::string(call.local ? "local" : lineKindName(call.lineKind));
    if (standing.practice) line += " practice=yes";
    // A minute begun counts whole, as a board counts the time used.
    line += " minutes=" + LogField::number(std::ceil(runtime_.clock().elapsedSeconds() / 60));
    // A caller the ledger has no standing for still gets all three keys, so that a reader of the
    // log finds them in every end line.
    if (standing.known) {
        line += " account=" + LogField::number(standing.account);
        line += " after=" + LogField::number(standing.accountAfter);
        line += " plays=" + std::to_string(standing.playsToday) + "/" +
                LogField::number(NumberText::valueOf(call.playsPerDay));
    } else {
        line += " account=- after=- plays=-";
    }
    if (!league.empty()) line += " league=" + LogField::quoted(league);
    line += " status=" + std::to_string(static_cast<int>(status));
    line += " ended=" + LogField::quoted(endWord(status, call));
    const std::string& reason = why.empty() ? call.failureLine : why;
    if (!reason.empty()) line += " why=" + LogField::quoted(reason);
    // Appended before failed_ is looked at, so that a failure to write this very line reaches the
    // end notes too.
    append(call, line);
    // After what ended the call.
    if (!failed_.empty()) call.endNotes.push_back(failed_);
}

void CallLog::append(CallContext& call, const std::string& line) {
    FileService& files = runtime_.files();
    try {
        whileDoing("write the call log", path_, [&] {
            FileGuard log(files, files.openAppend(path_));
            files.write(log.handle(), line + "\n");
        });
    } catch (const DoorFailure& failure) {
        // Told once, even when the start and the end both failed.
        if (!failed_.empty()) return;
        // Set before the report, so that the next failed append returns above without a second
        // one.
        failed_ = failure.sysopLine();
        FailureLog::logExtraFailed(runtime_, call, failed_);
    }
}

}  // namespace rattlebone
