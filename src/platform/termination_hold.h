#pragma once

#include <signal.h>

namespace rattlebone {

// Keeps SIGHUP, SIGINT, SIGTERM and SIGQUIT pending while it lives, so that
// a change to a file is finished whole; one that came meanwhile takes
// effect when the hold ends.
class TerminationHold {
  public:
    TerminationHold();
    ~TerminationHold();
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;

  private:
    sigset_t previous_{};
};

}  // namespace rattlebone
