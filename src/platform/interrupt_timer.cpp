/*
 * Arms a repeating SIGALRM that breaks a blocking system call out with EINTR. The constructor
 * starts the timer last, once the handler is in and the signal unblocked; the destructor stops it
 * first, then puts back the saved handler and mask.
 */
#include "platform/interrupt_timer.h"

#include <sys/time.h>

#include <cmath>

namespace rattlebone {
namespace {

// Empty on purpose: an ignored signal would not interrupt the call, and the default action would
// end the process.
void interrupt(int) {}

}  // namespace

InterruptTimer::InterruptTimer(double seconds) {
    struct sigaction action {};
    action.sa_handler = interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGALRM, &action, &saved_);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, &savedMask_);
    const double whole = std::floor(seconds);
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(whole);
    timer.it_value.tv_usec = static_cast<suseconds_t>((seconds - whole) * 1e6);
    // An it_value of zero would disarm the timer, so it is raised to one microsecond; 0.25 gives 0
    // s and 250000 us.
    if (timer.it_value.tv_sec <= 0 && timer.it_value.tv_usec <= 0) timer.it_value.tv_usec = 1;
    timer.it_interval = timer.it_value;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

InterruptTimer::~InterruptTimer() {
    // Disarmed before the old handler is back: no SIGALRM comes after it.
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &saved_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

}  // namespace rattlebone
