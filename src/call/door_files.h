#pragma once

namespace rattlebone {

// Files of the door's directory that more than one part of the door writes,
// or guards, by name.
struct DoorFiles {
    // The failure log: a line for each failure, and one for each month's
    // ledger kept at a new month.
    static constexpr const char* kFailureLog = "door.ERR";
    // The call log: a line at each start and end of a call, and one for
    // each change the sysop's ledger tool makes.
    static constexpr const char* kCallLog = "rattlebone.log";
};

}  // namespace rattlebone
