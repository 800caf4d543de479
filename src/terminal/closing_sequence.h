#pragma once

#include <string>

#include "call/exit_status.h"

namespace rattlebone {

class Terminal;
class DoorExit;

// The orderly end of a call: "Closing Rattlebone", "Now Returning to BBS",
// then exitDoor.
class ClosingSequence {
  public:
    ClosingSequence(Terminal& terminal, DoorExit& exit, const std::string& programName)
        : terminal_(terminal), exit_(exit), programName_(programName) {}

    [[noreturn]] void closeDoor(ExitStatus status = ExitStatus::kOrderly);

  private:
    Terminal& terminal_;
    DoorExit& exit_;
    const std::string& programName_;
};

}  // namespace rattlebone
