/*
 * Blocks four signals on construction and restores the saved mask on destruction, so nested holds
 * release only at the outermost.
 */
#include "platform/termination_hold.h"

#include <initializer_list>

namespace rattlebone {

TerminationHold::TerminationHold() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

TerminationHold::~TerminationHold() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace rattlebone
