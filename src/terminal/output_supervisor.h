#pragma once

namespace rattlebone {

// What guards the call from inside the output path, in the order the
// terminal calls it: a poll point at the start of every routine, the status
// bar's clock before a line, the carrier test after every piece sent to the
// caller (and in every pass of line input), and the time checks after a
// line. A prompt with nothing to do runs the clock and the time checks too,
// and sleeps until the next of them is due. The terminal owns this
// interface; the door wires in the supervisor that implements it.
class OutputSupervisor {
  public:
    virtual ~OutputSupervisor() = default;

    // A poll point: a pressed hot key's handler may run here.
    virtual void pollPoint() = 0;
    // The first step of every line: the minutes-left clock.
    virtual void refreshClock() = 0;
    // Returns when the call is local or the caller is still there;
    // otherwise the call ends.
    virtual void checkCarrier() = 0;
    // The last step of every line: the time limit (which may end the
    // call), then the warning.
    virtual void checkTime() = 0;

    // While a prompt waits with nothing to do: the checks that the passing
    // of time alone can change (the status bar's clock, the time limit, the
    // warning), leaving the colour of the prompt's echo as it was.
    virtual void checkWhileWaiting() = 0;
    // Seconds from now until one of those checks next has something to do
    // (RuntimeServices::kForever when none will), so that a wait ends then
    // and not before.
    virtual double secondsUntilDue() = 0;
};

}  // namespace rattlebone
