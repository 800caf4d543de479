/*
 * Writes the sysop's notes to the log file, opening it anew for each line, and turns to the system
 * log when a note about an extra cannot be written there.
 */
#include "call/failure_log.h"

#include <algorithm>

#include "platform/file_guard.h"

namespace rattlebone {

void FailureLog::append(FileService& files, const std::string& line) {
    FileGuard log(files, files.openAppend(kFileName));
    files.write(log.handle(), line + "\r\n");
}

void FailureLog::noteExtraFailed(RuntimeServices& runtime, CallContext& call,
                                 const std::string& line) {
    std::vector<std::string>& notes = call.endNotes;
    // An extra that fails again with the same words stops here, leaving one note and one logged
    // line.
    if (std::find(notes.begin(), notes.end(), line) != notes.end()) return;
    notes.push_back(line);
    logExtraFailed(runtime, call, line);
}

void FailureLog::logExtraFailed(RuntimeServices& runtime, const CallContext& call,
                                const std::string& line) {
    const std::string logged = call.programName + " NOTE on " + runtime.clock().dateText() +
                               " at " + runtime.clock().timeText() + ": " + line;
    try {
        whileDoing("write the failure log", kFileName, [&] { append(runtime.files(), logged); });
    } catch (const DoorFailure& failure) {
        // The DoorFailure ends here, so the call goes on; its own reason is added to the note.
        runtime.systemLog(logged + " (" + failure.sysopLine() + ")");
    }
}

}  // namespace rattlebone
