#pragma once

#include <cstdint>
#include <string>

#include "call/call_context.h"
#include "call/door_files.h"
#include "platform/door_failure.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

class Terminal;
class TimeKeeper;
class ClosingSequence;
class DoorExit;

// The door's one failure handler: tells both sides what went wrong, appends
// a line to door.ERR and ends the call. What failed, on which file and why is
// kept in the call's end notes, for the sysop's standard error.
class ErrorTrap {
  public:
    static constexpr const char* kLogFile = DoorFiles::kFailureLog;

    ErrorTrap(RuntimeServices& runtime, CallContext& call, Terminal& terminal,
              TimeKeeper& timeKeeper, ClosingSequence& closing, DoorExit& exit);

    void install() { installed_ = true; }
    bool installed() const { return installed_; }

    [[noreturn]] void handle(const DoorFailure& failure);
    void appendFailureLog(int code, std::uint32_t location);

    // The log line without its CR LF, for a failure at this moment.
    std::string failureLogLine(int code, std::uint32_t location);
    // The message shown for a code, or "" for a code without one.
    static std::string messageFor(int code);

  private:
    [[noreturn]] void report(const DoorFailure& failure);
    [[noreturn]] void reportEarly(const DoorFailure& failure);
    // Appends the log line; false (and the sysop told why, on standard
    // error at the end) when door.ERR cannot be written.
    bool logFailure(const DoorFailure& failure);
    // Keeps the failure's line for the sysop's standard error, once.
    void note(const DoorFailure& failure);

    RuntimeServices& runtime_;
    CallContext& call_;
    Terminal& terminal_;
    TimeKeeper& timeKeeper_;
    ClosingSequence& closing_;
    DoorExit& exit_;
    bool installed_ = false;
    bool handling_ = false;
};

}  // namespace rattlebone
