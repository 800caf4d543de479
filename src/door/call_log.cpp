#include "door/call_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/door_failure.h"
#include "platform/file_guard.h"
#include "text/cp437.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// A number as the door writes it, without its leading blank.
std::string number(double value) {
    std::string text = NumberText::ofDouble(value);
    return text.front() == ' ' ? text.substr(1) : text;
}

// A text in quotes; a control byte is written as \xNN, so that a line
// stays one line whatever a file name holds.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The caller's name, code page 437 bytes, in quotes as UTF-8 text: every
// byte as its glyph, so a control byte cannot break the line either.
std::string quotedName(std::string_view cp437) {
    std::string name(Text::trimPadding(cp437));
    std::replace(name.begin(), name.end(), '\0', ' ');
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += Cp437::toUtf8(std::string_view(&c, 1));
    }
    return out + "\"";
}

std::string orUnknown(const std::string& text) {
    return text.empty() ? "-" : text;
}

}  // namespace

CallLog::CallLog(RuntimeServices& runtime, std::string path)
    : runtime_(runtime), path_(path.empty() ? kFileName : std::move(path)) {}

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
    return "status " + std::to_string(static_cast<int>(status));
}

std::string CallLog::head() {
    // MM-DD-YYYY as YYYY-MM-DD, so that the lines sort by time.
    const std::string date = runtime_.clock().dateText();
    const std::string time = runtime_.clock().timeText();
    return date.substr(6) + "-" + date.substr(0, 5) + " " + time +
           " pid=" + std::to_string(runtime_.processId());
}

void CallLog::logStart(const CallContext& call) {
    append(head() + " start version=" + call.programVersion);
}

void CallLog::logEnd(CallContext& call, const Standing& standing, ExitStatus status,
                     const std::string& why) {
    std::string line = head() + " end node=" + orUnknown(call.node);
    line += " caller=" + (Text::trimPadding(call.callerName).empty() ? std::string("-")
                                                                     : quotedName(call.callerName));
    line += " line=" + std::string(call.local ? "local" : lineKindName(call.lineKind));
    // A minute begun counts whole, as a board counts the time used.
    line += " minutes=" + number(std::ceil(runtime_.clock().elapsedSeconds() / 60));
    if (standing.known) {
        line += " account=" + number(standing.account);
        line += " after=" + number(standing.accountAfter);
        line += " plays=" + std::to_string(standing.playsToday) + "/" +
                number(NumberText::valueOf(call.playsPerDay));
    } else {
        line += " account=- after=- plays=-";
    }
    line += " status=" + std::to_string(static_cast<int>(status));
    line += " ended=" + quoted(endWord(status, call));
    const std::string& reason = why.empty() ? call.failureLine : why;
    if (!reason.empty()) line += " why=" + quoted(reason);
    append(line);
    // Told once, even when the start and the end both failed, and after
    // what ended the call.
    if (!failed_.empty()) call.endNotes.push_back(failed_);
}

void CallLog::append(const std::string& line) {
    FileService& files = runtime_.files();
    try {
        whileDoing("write the call log", path_, [&] {
            FileGuard log(files, files.openAppend(path_));
            files.write(log.handle(), line + "\n");
        });
    } catch (const DoorFailure& failure) {
        if (failed_.empty()) failed_ = failure.sysopLine();
    }
}

}  // namespace rattlebone
