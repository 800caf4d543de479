#pragma once

namespace rattlebone {

// What the process hands back to the BBS when a call ends.
enum class ExitStatus : int {
    kOrderly = 0,           // play over, no plays left, sysop sent the caller back
    kFailure = 1,           // a failure reported by the error trap
    kEmptyCommandLine = 2,  // no configuration file given
    kCarrierLost = 3,       // the caller hung up
    kTimeLimit = 4,         // the caller's time ran out
    kInactivity = 5,        // no input within the inactivity limit
    kUsage = 64,            // malformed command line
    kNoTerminal = 69,       // LOCAL call without a terminal
    kTerminated = 143,      // SIGTERM or SIGINT
};

}  // namespace rattlebone
