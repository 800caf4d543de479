#pragma once

#include <signal.h>

namespace rattlebone {

// While it lives, SIGALRM comes every `seconds` and is caught without
// SA_RESTART, so that a system call that blocks with no timeout of its own
// (a lock wait) returns with EINTR. It comes again and again, not once, so
// that a signal sent just before the call begins to block cannot leave it
// blocked for good. SIGALRM is unblocked while the timer lives, since a
// board may start the door with it blocked, and the wait would then never
// end. The door arms no other interval timer; the old handler and signal
// mask are put back when the timer goes.
class InterruptTimer {
  public:
    explicit InterruptTimer(double seconds);
    ~InterruptTimer();
    InterruptTimer(const InterruptTimer&) = delete;
    InterruptTimer& operator=(const InterruptTimer&) = delete;

  private:
    struct sigaction saved_ {};
    sigset_t savedMask_{};
};

}  // namespace rattlebone
