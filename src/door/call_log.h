#pragma once

#include <string>

#include "call/call_context.h"
#include "call/door_files.h"
#include "call/exit_status.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

// The call log: one line appended at each start of the door and one at the
// end of each call, so that a sysop can tell from one file what every call
// did, on which node, and why it ended. Each line is written whole by one
// append and flushed to the disk; a log that cannot be written takes
// nothing from the call, and the sysop is told on standard error and in
// door.ERR.
//
//   1992-06-15 10:00:00 pid=4242 start version=1.5
//   1992-06-15 10:03:12 pid=4242 end node=2 caller="JANE CALLER" line=socket
//       minutes=4 account=250 after=1650 plays=1/3 status=0 ended="normal"
//
// (one line each; a practice game has practice=yes after line=local, and
// its plays are the ledger's, the practice not counted; a call with
// --league that stored a play has league="sent", "busy" or "failed" before
// status). Fields are
// key=value, separated by one blank; a value with a blank in it is quoted,
// with a backslash before a quote or a backslash inside. An unknown value
// is "-".
class CallLog {
  public:
    static constexpr const char* kFileName = DoorFiles::kCallLog;

    // What the ledger holds for the caller at the end of the call.
    struct Standing {
        bool known = false;       // the caller was checked in, or turned away
        double account = 0;       // the account the play began with
        double accountAfter = 0;  // the account in the ledger now
        int playsToday = 0;       // plays begun today, this one included
        // A practice game: the account after is the game's, nothing of it
        // is in the ledger, and the plays are the ledger's alone.
        bool practice = false;
    };

    // `path` "" is rattlebone.log in the door's directory.
    CallLog(RuntimeServices& runtime, std::string path);

    void logStart(CallContext& call);
    // `why`, when not empty, replaces the failure's own line (an internal
    // error that is no failure of a service). A line of the log that could
    // not be written is told as an extra the call did without (see
    // FailureLog::noteExtraFailed). `league`, when not empty, is what
    // became of the league's standings (league="sent", "busy" or "failed").
    void logEnd(CallContext& call, const Standing& standing, ExitStatus status,
                const std::string& why = {}, const std::string& league = {});

    // A line of the call's own between its start and its end ("login
    // caller=ROLLO"), after the date, the time and the process.
    void logLine(CallContext& call, const std::string& what);

    // The word for how a call ended: "normal", "carrier lost", "failure 53".
    static std::string endWord(ExitStatus status, const CallContext& call);

  private:
    // The date and time and the process: the head of every line.
    std::string head();
    void append(CallContext& call, const std::string& line);

    RuntimeServices& runtime_;
    std::string path_;
    std::string failed_;  // the first failure to write the log
};

}  // namespace rattlebone
