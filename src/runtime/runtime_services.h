#pragma once

#include <limits>
#include <optional>
#include <string>

#include "console/console_model.h"
#include "console/key_event.h"
#include "line/io_ports.h"
#include "line/serial_port.h"
#include "platform/clock.h"
#include "platform/door_failure.h"
#include "platform/file_guard.h"
#include "platform/file_service.h"
#include "platform/random_source.h"

namespace rattlebone {

// Everything the door asks of the machine.
class RuntimeServices {
  public:
    // A wait with no time limit: it ends only when something arrives.
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    virtual ~RuntimeServices() = default;

    // The local 80x25 screen.
    virtual ConsoleModel& console() = 0;
    // Paints the local screen now (the renderer otherwise paints before
    // every wait).
    virtual void present() = 0;
    // The next key pressed on the sysop's keyboard, without waiting.
    virtual std::optional<KeyEvent> nextLocalKey() = 0;
    // False when the door runs without a local keyboard and screen.
    virtual bool hasLocalConsole() const = 0;

    virtual SerialPort& serial() = 0;
    virtual IoPorts& ioPorts() = 0;
    virtual FileService& files() = 0;
    virtual Clock& clock() = 0;
    virtual RandomSource& random() = 0;

    // Runs the sysop's interactive command shell on the local terminal and
    // returns when it ends.
    virtual void runShell(Where where = Where::current()) = 0;
    // The word that leaves that shell ("EXIT", or "exit" for a shell the
    // door cannot teach EXIT), for the banner that tells the sysop.
    virtual std::string shellExitWord() = 0;

    // The text after the program name, leading blanks removed.
    virtual std::string commandLine() = 0;
    // The door's process id, which tells the calls of several nodes apart
    // in a log they share.
    virtual long processId() = 0;
    // One line in the system's log (syslog, as the "rattlebone" program):
    // the trace a call leaves when it can write no file of its own.
    virtual void systemLog(const std::string& line) = 0;

    // Blocks until a local key or a caller's byte may be waiting, the
    // caller hangs up, a signal arrives, or `maxSeconds` have passed
    // (kForever: no limit). On a line whose hang-up the system does not
    // report by itself, it returns often enough for the carrier test.
    virtual void waitForInput(double maxSeconds) = 0;
    // Up to `steps` steps of a counted pause (1 ms each) in one wait, which
    // a local key or a signal ends early; returns the steps it took (at
    // least one, at most `steps`).
    virtual int pauseFor(int steps) = 0;
    // Sleeps for `seconds`, or until a signal arrives or a local key is
    // pressed; the caller's bytes wait in the line meanwhile.
    virtual void sleepFor(double seconds) = 0;
    // Waits for the exclusive lock on the open record file `handle`, blocked
    // until it is released by its holder, a signal arrives or `maxSeconds`
    // have passed; true once the lock is held.
    virtual bool waitForLock(int handle, double maxSeconds) = 0;
    // A termination signal (SIGHUP, SIGTERM, SIGINT) received and not yet
    // taken, or 0.
    virtual int takeSignal() = 0;
};

}  // namespace rattlebone
