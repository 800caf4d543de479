#pragma once

#include <string>

#include "call/door_files.h"
#include "platform/clock.h"
#include "platform/file_service.h"

namespace rattlebone {

// The line that each change the ledger tool makes appends to the call log
// beside the ledger (rattlebone.log, the door's own), in the call log's
// form: the date and time, the process, then "ledger", the subcommand and
// what it changed, before and after:
//
//   2026-05-14 10:00:00 pid=77 ledger set record=3 name="JANE" account=250->1000
//
// A line is appended whole by one write and flushed, as the door appends
// its own; a log that cannot be written takes nothing from the change.
class LedgerChangeLog {
  public:
    // The door's call log in its directory.
    static constexpr const char* kFileName = DoorFiles::kCallLog;

    // `path` is the log's name for `files`.
    LedgerChangeLog(FileService& files, Clock& clock, std::string path)
        : files_(files), clock_(clock), path_(std::move(path)) {}

    // Appends the line for `what` ("set record=3 ..."); the sysop's line
    // for a log that could not be written, "" when it was.
    std::string append(const std::string& what);

    // "key=before->after".
    static std::string change(const std::string& key, const std::string& before,
                              const std::string& after);
    // A date field as the log writes it: as it is when it is a calendar
    // date, in quotes otherwise (a damaged field may hold anything).
    static std::string date(const std::string& field);

  private:
    FileService& files_;
    Clock& clock_;
    std::string path_;
};

}  // namespace rattlebone
