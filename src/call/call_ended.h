#pragma once

#include "call/exit_status.h"

namespace rattlebone {

// Thrown by exitDoor once every file is closed: it unwinds the whole call
// to main, which returns the status. Deliberately not a std::exception, so
// no generic handler can swallow the end of a call.
struct CallEnded {
    ExitStatus status;
};

}  // namespace rattlebone
