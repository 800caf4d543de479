#pragma once

#include <chrono>
#include <string>

#include "console/console_model.h"
#include "console/curses_console.h"
#include "line/port_names.h"
#include "line/posix_io_ports.h"
#include "line/posix_serial_port.h"
#include "platform/posix_clock.h"
#include "platform/posix_file_service.h"
#include "platform/posix_random.h"
#include "platform/signal_relay.h"
#include "platform/sysop_shell.h"
#include "runtime/runtime_services.h"

namespace rattlebone {

// The run-time services on a real POSIX machine: the local screen painted
// on the sysop's terminal (or kept headless), real files, the wall and
// monotonic clocks, and termination signals turned into poll-point events.
class PosixRuntime final : public RuntimeServices {
  public:
    // `headless`: no local terminal is driven; the model is kept, nothing is
    // painted and there are no local keys. `devices`: which device each COM
    // port stands for.
    PosixRuntime(std::string commandLine, bool headless, SerialDeviceTable devices = {});
    ~PosixRuntime() override;

    // True when what the door writes on standard error is for the sysop
    // alone: the sysop's screen is this terminal, or the caller is on a line
    // of its own. A board that runs the door on its standard input and
    // output may pass standard error on to the caller as well (Synchronet's
    // Standard I/O does), and a call that ended before its line opened
    // cannot tell. False once the sysop's terminal has gone, where standard
    // error is that terminal.
    bool standardErrorIsTheSysops() const {
        if (terminalGone_ && errorOnTerminal_) return false;
        return !headless_ || (serial_.openedOwnLine() && !serial_.openedStandardStreams());
    }
    // True once the sysop's terminal has hung up under the local screen
    // (its window closed without a SIGHUP, say): the call has gone on
    // headless since, and nothing more is written to that terminal.
    bool terminalGone() const { return terminalGone_; }

    // Checks the sysop's terminal unless headless (the screen itself
    // starts when first needed); false (with a reason) when it cannot be
    // driven: not a terminal, a terminal of an unknown type, or one that
    // cannot place its cursor.
    bool start(std::string& why);

    ConsoleModel& console() override { return model_; }
    void present() override;
    std::optional<KeyEvent> nextLocalKey() override;
    bool hasLocalConsole() const override;
    SerialPort& serial() override { return serial_; }
    IoPorts& ioPorts() override { return ports_; }
    FileService& files() override { return files_; }
    Clock& clock() override { return clock_; }
    RandomSource& random() override { return random_; }
    void runShell(Where where = Where::current()) override;
    std::string shellExitWord() override { return SysopShell::exitWord(SysopShell::program()); }
    std::string commandLine() override { return commandLine_; }
    long processId() override;
    void systemLog(const std::string& line) override;
    void waitForInput(double maxSeconds) override;
    int pauseFor(int steps) override;
    void sleepFor(double seconds) override;
    bool waitForLock(int handle, double maxSeconds) override;
    int takeSignal() override;

    // Gives the sysop's terminal back as it was found.
    void shutdown();

  private:
    void wait(double maxSeconds, bool includeSerial);
    // Starts the local screen the first time it is needed, unless the
    // caller's line has turned out to be this terminal.
    void ensureConsole();
    // The sysop's terminal has hung up: the local screen stops without a
    // byte more to it and the call goes on headless; without a caller on a
    // line of its own (a LOCAL game) it is the call's hang-up.
    void dropConsole();
    // Whether the sysop's terminal has hung up, asked without waiting.
    bool consoleHungUp() const;

    // How soon the keyboard is asked again after it had nothing.
    static constexpr std::chrono::milliseconds kKeyboardRecheck{2};
    // The longest a wait for input lasts on a line whose hang-up only its
    // carrier detect shows, so that the hang-up is seen within a second.
    static constexpr std::chrono::milliseconds kCarrierRecheck{1000};

    std::string commandLine_;
    bool headless_;
    bool keyboardReady_ = true;  // a wait has seen the keyboard ready since it was last empty
    std::chrono::steady_clock::time_point lastEmptyKeyRead_{};
    bool consoleWanted_ = false;
    bool terminalGone_ = false;
    bool errorOnTerminal_ = false;  // standard error is the sysop's terminal too
    ConsoleModel model_;
    CursesConsole curses_;
    PosixSerialPort serial_;
    PosixIoPorts ports_{serial_};
    PosixFileService files_;
    PosixClock clock_;
    PosixRandom random_;
    SysopShell shell_;
    // Last, so that its handlers are installed once everything else is up.
    SignalRelay signals_;
};

}  // namespace rattlebone
