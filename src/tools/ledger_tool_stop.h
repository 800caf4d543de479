#pragma once

#include <string>

#include "tools/ledger_tool_status.h"

namespace rattlebone {

// Thrown to end a command of `rattlebone ledger` with a status and a line
// for standard error ("" for none).
struct LedgerToolStop {
    LedgerToolStatus status;
    std::string message;
};

}  // namespace rattlebone
