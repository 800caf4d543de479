#pragma once

#include <string>

#include "call/call_context.h"
#include "call/door_files.h"
#include "platform/file_service.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

// door.ERR, the sysop's log of what went wrong: a line for each failure,
// for each month's ledger kept at a new month, and for each extra the call
// could not write.
class FailureLog {
  public:
    static constexpr const char* kFileName = DoorFiles::kFailureLog;

    // Appends `line` with CR LF, flushed to the disk; a failure is raised.
    static void append(FileService& files, const std::string& line);
    // Something the call does without (the web page, the call log) could
    // not be written: the call goes on, and the sysop is told in the call's
    // end notes and by a line of door.ERR, or of the system log when
    // door.ERR cannot be written either.
    static void noteExtraFailed(RuntimeServices& runtime, CallContext& call,
                                const std::string& line);
    // The door.ERR (or system log) line alone, for a writer that puts the
    // note among the call's end notes itself.
    static void logExtraFailed(RuntimeServices& runtime, const CallContext& call,
                               const std::string& line);
};

}  // namespace rattlebone
