#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/console_model.h"
#include "line/port_names.h"
#include "line/telnet_codec.h"
#include "platform/posix_file_service.h"
#include "runtime/runtime_services.h"
#include "support/scratch_directory.h"

namespace rattlebone::testing {

// The whole file's bytes ("" when it cannot be read).
std::string readWholeFile(const std::string& path);

// A caller's line for tests: bytes the script delivers, bytes the door sent.
// A telnet role set before the open puts the same telnet layer as the real
// line's between the script and the door: `deliver` then takes the bytes a
// telnet client sends, and `sent` holds the bytes on the wire.
class ScriptedSerial final : public SerialPort {
  public:
    void open(const std::string& openString, Where where = Where::current()) override;
    void setTelnet(TelnetRole role) override { telnetRole = role; }
    bool isOpen() const override { return open_; }
    // An open FDn line is a socket, STDIO the standard streams, any other
    // port a terminal; a line with a telnet layer is telnet.
    LineKind kind() const override {
        if (!open_) return LineKind::kNone;
        if (telnet_) return LineKind::kTelnet;
        if (inheritedDescriptor(portName_)) return LineKind::kSocket;
        if (portName_ == kStandardStreamsPort) return LineKind::kStandardStreams;
        return LineKind::kDevice;
    }
    void close() override {
        open_ = false;
        telnet_.reset();
    }
    int waiting() override;
    std::string readChar(Where where = Where::current()) override;
    std::string read(std::size_t max, Where where = Where::current()) override;
    void write(std::string_view bytes, Where where = Where::current()) override;
    bool isLiveLine(int descriptor) override { return liveDescriptors.contains(descriptor); }
    bool lineDropped() override { return open_ && hungUp; }
    // Bytes arriving from the caller: through the telnet layer when the line
    // has one (held until the open when it is still to come), else as they
    // are.
    void deliver(const std::string& bytes);

    std::string sent;                           // everything the door wrote
    std::string received;                       // delivered and not yet read
    std::vector<std::string> openStrings;       // every open attempted
    int failOpenWith = 0;                       // raise this code at open (0: open fine)
    int failWriteWith = 0;                      // raise this code at every write
    std::set<int> liveDescriptors;              // inherited descriptors that are a caller's line
    bool hungUp = false;                        // the line itself shows the caller has gone
    TelnetRole telnetRole = TelnetRole::kNone;  // as the door last set it
    std::function<void()> onWrite;
    std::function<void()> onRead;

  private:
    bool open_ = false;
    std::string portName_;
    std::unique_ptr<TelnetCodec> telnet_;
    std::string heldForOpen_;
};

// Simulated UART registers.
class ScriptedIoPorts final : public IoPorts {
  public:
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;

    std::map<std::uint16_t, std::uint8_t> registers;
    std::vector<std::uint16_t> reads;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
};

// A clock the test sets: the monotonic time moves only when the door polls
// or pauses, and the wall clock can be stepped apart from it.
class ScriptedClock final : public Clock {
  public:
    std::string timeText() override;
    std::string dateText() override;
    float secondsOfDay() override;
    double elapsedSeconds() override { return elapsed; }

    // Wall clock at the start: day count from a civil date and a time.
    void setStart(int month, int day, int year, int hour, int minute, int second);
    double elapsed = 0;     // monotonic seconds since the start
    double wallOffset = 0;  // a wall-clock step (seconds), not seen by secondsOfDay

  private:
    void wallParts(int& month, int& day, int& year, int& hour, int& minute, int& second) const;
    std::int64_t startDays_ = 0;  // days since 1970-01-01
    double startSeconds_ = 10 * 3600.0;
};

class ScriptedRandom final : public RandomSource {
  public:
    void seed(float seed) override { seeds.push_back(seed); }
    void seedFromSystem() override { ++systemSeeds; }
    float next() override;

    std::deque<float> values;  // given first, in order
    std::vector<float> seeds;
    int systemSeeds = 0;  // how often the system's seed was asked for

  private:
    std::uint32_t state_ = 12345;
};

// The whole machine for an in-process call.
class ScriptedRuntime final : public RuntimeServices {
  public:
    explicit ScriptedRuntime(std::string commandLine = "LOCAL");
    // Files in `directory`, which several runtimes (in several processes)
    // may share; it is left in place when the runtime goes.
    ScriptedRuntime(std::string commandLine, std::string directory);
    ~ScriptedRuntime() override;

    ConsoleModel& console() override { return model_; }
    void present() override { ++presents; }
    std::optional<KeyEvent> nextLocalKey() override;
    bool hasLocalConsole() const override { return localConsole; }
    SerialPort& serial() override { return serial_; }
    IoPorts& ioPorts() override { return ports_; }
    FileService& files() override { return routedFiles_ != nullptr ? *routedFiles_ : *files_; }
    Clock& clock() override { return clock_; }
    RandomSource& random() override { return random_; }
    void runShell(Where where = Where::current()) override;
    std::string shellExitWord() override { return shellExit; }
    std::string commandLine() override { return commandLine_; }
    long processId() override { return pid; }
    void systemLog(const std::string& line) override { systemLogLines.push_back(line); }
    void waitForInput(double maxSeconds) override;
    int pauseFor(int steps) override;
    void sleepFor(double seconds) override;
    bool waitForLock(int handle, double maxSeconds) override;
    int takeSignal() override;

    // --- Script ---
    // Local keys (typed text, one key per byte) and extended keys, now or
    // at a moment of the monotonic clock.
    void typeLocal(const std::string& text, double at = 0);
    void pressLocal(const KeyEvent& key, double at = 0);
    void pressF(int n, double at = 0);
    void pressAltD(std::uint8_t shiftState = 8, double at = 0);
    // Bytes from the caller.
    void callerSends(const std::string& bytes, double at = 0);
    void signalAt(int signal, double at);
    void at(double when, std::function<void()> action);
    // Runs the action once, at the first poll after the caller has been sent
    // a text containing `text` (or the local screen shows it).
    void whenSent(const std::string& text, std::function<void()> action);
    void whenScreenShows(const std::string& text, std::function<void()> action);

    // Another node holds the lock on the file `name` of the call's
    // directory from now until the monotonic clock reaches `until` (for
    // good when it is negative).
    void holdLockOn(const std::string& name, double until);

    // Carrier present (modem status bit 7) on both COM ports.
    void setCarrier(bool present);

    // --- Inspection ---
    ScriptedSerial& line() { return serial_; }
    ScriptedIoPorts& ports() { return ports_; }
    ScriptedClock& scriptedClock() { return clock_; }
    ScriptedRandom& scriptedRandom() { return random_; }
    PosixFileService& fileService() { return *files_; }
    // The door's files are reached through `files` (which may wrap
    // fileService() to watch it) in place of fileService(); nullptr routes
    // them back.
    void routeFiles(FileService* files) { routedFiles_ = files; }
    const std::string& directory() const { return directory_; }
    std::string path(const std::string& name) const { return directory_ + "/" + name; }
    // The bytes of a file in the call's directory.
    std::string fileBytes(const std::string& name) const { return readWholeFile(path(name)); }
    // The local screen's row as UTF-8 text without trailing blanks.
    std::string screenRow(int row) const;
    std::string screenText() const;
    bool screenContains(const std::string& utf8) const;

    long pid = 4242;         // the door's process id
    std::vector<std::string> systemLogLines;  // what the door sent to the system log
    double pollStep = 0.01;  // seconds a wait advances at the least
    double pauseStepSeconds = 0.001;
    double limitSeconds = 6 * 3600;  // a script that runs longer is a test failure
    bool localConsole = true;
    int shellRuns = 0;
    std::string shellExit = "EXIT";  // the word the banner gives for leaving the shell
    std::function<void()> onShell;
    long long presents = 0;
    long long waits = 0;
    // Every wait for input the door asked for: when (on the monotonic
    // clock) and its longest length as asked (RuntimeServices::kForever
    // for none).
    struct WaitAsked {
        double at;
        double seconds;
    };
    std::vector<WaitAsked> waitsAsked;
    // Run as each wait for input begins, after it is recorded: what the
    // door has shown by the time it goes to sleep.
    std::function<void()> onWait;
    long long pauseSteps = 0;
    long long sleeps = 0;
    long long lockWaits = 0;
    // sleepFor() also sleeps on the real clock, for calls that contend with
    // other processes (which keep real time) for a lock.
    bool realSleeps = false;

  private:
    struct Event {
        double at;
        std::uint64_t order;
        std::function<void()> action;
    };
    struct Trigger {
        std::string text;
        bool onScreen;
        std::function<void()> action;
    };
    void schedule(double at, std::function<void()> action);
    void deliverDue();
    void checkTriggers();
    void advance(double seconds);
    bool inputAvailable() const;

    std::string commandLine_;
    std::string directory_;
    ConsoleModel model_;
    ScriptedSerial serial_;
    ScriptedIoPorts ports_;
    std::unique_ptr<ScratchDirectory> scratch_;  // none when the directory is given
    std::unique_ptr<PosixFileService> files_;
    FileService* routedFiles_ = nullptr;
    ScriptedClock clock_;
    ScriptedRandom random_;
    std::deque<KeyEvent> localKeys_;
    std::vector<Event> events_;
    std::vector<Trigger> triggers_;
    std::uint64_t order_ = 0;
    int pendingSignal_ = 0;
    bool inTriggers_ = false;
    std::vector<int> heldLocks_;
};

}  // namespace rattlebone::testing
