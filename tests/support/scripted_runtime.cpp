/*
 * Stands in for the machine around the door: serial line, I/O ports, clock, random numbers, local
 * keys, signals and file locks, all driven by a script. Time is a count of elapsed seconds that
 * moves when the door waits, pauses or sleeps, through advance(), which throws once the limit is
 * passed. Scripted events sit in a queue sorted by time, and deliverDue() runs those whose moment
 * has come, after checking the triggers that watch for sent or shown text. Their actions fill the
 * key queue, the serial buffer or the pending signal, where the door's next poll finds them.
 */
#include "support/scripted_runtime.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/door_failure.h"
#include "text/cp437.h"
#include "text/text.h"

namespace rattlebone::testing {

// A file that cannot be opened reads as "", the same as an empty one.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- serial

void ScriptedSerial::open(const std::string& openString, Where where) {
    // Noted before the scripted failure is raised, so that refused attempts are counted too.
    openStrings.push_back(openString);
    if (failOpenWith != 0) raiseFailure(failOpenWith, where);
    open_ = true;
    // The name is the part before the first colon, in capitals: "com1:2400" gives "COM1". With no
    // colon, find() returns npos and the whole string is taken.
    portName_ = Text::upperCase(openString.substr(0, openString.find(':')));
    telnet_.reset();
    if (telnetRole == TelnetRole::kNone) return;
    // Each open starts a new codec, so no negotiation state carries over from an earlier one. It
    // must exist before the held bytes are delivered, or deliver() would put them back on hold;
    // its opening replies go out ahead of any answers to those bytes.
    telnet_ = std::make_unique<TelnetCodec>(telnetRole);
    sent += telnet_->takeReplies();
    deliver(std::exchange(heldForOpen_, {}));
}

// Bytes from the caller take one of three ways: held while a telnet line has no codec yet,
// straight into `received` on a plain line, or through the codec, whose answers to the other side
// are added to `sent`.
void ScriptedSerial::deliver(const std::string& bytes) {
    if (telnetRole != TelnetRole::kNone && !telnet_) {
        heldForOpen_ += bytes;
        return;
    }
    if (!telnet_) {
        received += bytes;
        return;
    }
    telnet_->decode(bytes, received);
    sent += telnet_->takeReplies();
}

int ScriptedSerial::waiting() {
    // The hook runs before the count, so bytes it delivers are included in this answer.
    if (onRead) onRead();
    return open_ ? static_cast<int>(received.size()) : 0;
}

std::string ScriptedSerial::readChar(Where) {
    if (!open_ || received.empty()) return "";
    std::string c(1, received.front());
    received.erase(0, 1);
    return c;
}

std::string ScriptedSerial::read(std::size_t max, Where) {
    if (!open_) return "";
    // substr stops at the end of the buffer, so a `max` beyond what has arrived returns just what
    // is there, without waiting.
    std::string bytes = received.substr(0, max);
    received.erase(0, bytes.size());
    return bytes;
}

// A closed port fails first, then a scripted failure, and in both cases nothing reaches `sent`. On
// a telnet line, replies still waiting in the codec go out before the encoded text. The hook comes
// last and so sees the bytes just written.
void ScriptedSerial::write(std::string_view bytes, Where where) {
    if (!open_) raiseFailure(FailureCode::kBadFileNameOrNumber, where);
    if (failWriteWith != 0) raiseFailure(failWriteWith, where);
    if (telnet_) {
        sent += telnet_->takeReplies();
        telnet_->encode(bytes, sent);
    } else {
        sent.append(bytes);
    }
    if (onWrite) onWrite();
}

// ---------------------------------------------------------------- ports

std::uint8_t ScriptedIoPorts::in(std::uint16_t port) {
    reads.push_back(port);
    auto it = registers.find(port);
    // A register that was not set reads as 0, and looking it up does not create it. Values written
    // with out() read back here.
    return it == registers.end() ? 0 : it->second;
}

void ScriptedIoPorts::out(std::uint16_t port, std::uint8_t value) {
    writes.emplace_back(port, value);
    registers[port] = value;
}

// ---------------------------------------------------------------- clock

namespace {

// Days since 1970-01-01 for a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d) {
    // The year is counted from March, so that the leap day falls at its end; January and February
    // belong to the year before. 1970-01-01 becomes year 1969 with day of year 306, giving 584388
    // + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, working back through 400-year eras of 146097 days. Day 0 gives era
// 4, year 369 of the era and day of year 306; then mp is 10, which is day 1 of month 1, and the
// year goes from 1969 to 1970 because the month is January.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so a negative count is shifted first to round down to the
    // earlier era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

void ScriptedClock::setStart(int month, int day, int year, int hour, int minute, int second) {
    startDays_ = daysFromCivil(year, month, day);
    startSeconds_ = hour * 3600.0 + minute * 60.0 + second;
}

void ScriptedClock::wallParts(int& month, int& day, int& year, int& hour, int& minute,
                              int& second) const {
    // `wallOffset` shifts the wall clock alone: events and the time limit go by `elapsed`.
    double total = startSeconds_ + elapsed + wallOffset;
    auto whole = static_cast<std::int64_t>(std::floor(total));
    // Rounds down to whole days, so that a time before the start day's midnight lands on the day
    // before: -1 gives day -1 and 86399 seconds into it, 23:59:59.
    std::int64_t days = startDays_ + (whole >= 0 ? whole / 86400 : (whole - 86399) / 86400);
    std::int64_t inDay = whole - (days - startDays_) * 86400;
    civilFromDays(days, year, month, day);
    hour = static_cast<int>(inDay / 3600);
    minute = static_cast<int>(inDay / 60 % 60);
    second = static_cast<int>(inDay % 60);
}

std::string ScriptedClock::timeText() {
    int mo, d, y, h, mi, s;
    wallParts(mo, d, y, h, mi, s);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
    return text;
}

std::string ScriptedClock::dateText() {
    int mo, d, y, h, mi, s;
    wallParts(mo, d, y, h, mi, s);
    char text[48];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", mo, d, y);
    return text;
}

float ScriptedClock::secondsOfDay() {
    // Counted from midnight of the start day, without `wallOffset`, and running on past 86400 when
    // the call crosses midnight.
    return static_cast<float>(std::floor(startSeconds_ + elapsed));
}

float ScriptedRandom::next() {
    // Scripted values are used up first; after them a fixed generator takes over, so a run can be
    // repeated.
    if (!values.empty()) {
        float v = values.front();
        values.pop_front();
        return v;
    }
    state_ = state_ * 1103515245u + 12345u;
    // Drops the low 8 bits and keeps 24, which a float holds exactly; divided by 2^24 the result
    // is at least 0 and below 1.
    return static_cast<float>((state_ >> 8) & 0xFFFFFF) / 16777216.0f;
}

// ---------------------------------------------------------------- runtime

ScriptedRuntime::ScriptedRuntime(std::string commandLine) : commandLine_(std::move(commandLine)) {
    scratch_ = std::make_unique<ScratchDirectory>("rattlebone-test");
    directory_ = scratch_->path().string();
    files_ = std::make_unique<PosixFileService>(directory_);
    // A fixed start, 10:00:00 on 06-15-1992, keeps dates and times in the output the same from run
    // to run.
    clock_.setStart(6, 15, 1992, 10, 0, 0);
    setCarrier(true);
}

ScriptedRuntime::ScriptedRuntime(std::string commandLine, std::string directory)
    : commandLine_(std::move(commandLine)), directory_(std::move(directory)) {
    // Works in a directory the caller supplies. No scratch directory is made, so its files outlive
    // this runtime and another one can be started on them.
    files_ = std::make_unique<PosixFileService>(directory_);
    clock_.setStart(6, 15, 1992, 10, 0, 0);
    setCarrier(true);
}

ScriptedRuntime::~ScriptedRuntime() {
    // Closing a descriptor lets its lock go; these are the locks whose scripted release did not
    // come.
    for (int fd : heldLocks_) ::close(fd);
    files_->closeAll();
}

// Sets the same status register for both ports; the two values differ only in bit 0x80. Storing
// them directly leaves no entry in `writes`.
void ScriptedRuntime::setCarrier(bool present) {
    for (std::uint16_t port : {std::uint16_t{0x3FE}, std::uint16_t{0x2FE}})
        ports_.registers[port] = present ? 0xB0 : 0x30;
}

void ScriptedRuntime::schedule(double at, std::function<void()> action) {
    events_.push_back(Event{at, order_++, std::move(action)});
    // Events for the same moment keep the order they were scheduled in. typeLocal() relies on
    // this: it gives all characters of a text the same time.
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
}

void ScriptedRuntime::typeLocal(const std::string& text, double at) {
    // One key per byte; the cast keeps bytes above 127 from turning negative.
    for (char c : text) pressLocal(KeyEvent::character(static_cast<unsigned char>(c)), at);
}

void ScriptedRuntime::pressLocal(const KeyEvent& key, double at) {
    schedule(at, [this, key] { localKeys_.push_back(key); });
}

void ScriptedRuntime::pressF(int n, double at) {
    // Counts from F1, so n = 3 gives the scan code two after kF1.
    pressLocal(KeyEvent::extended(static_cast<std::uint8_t>(ScanCode::kF1 + n - 1)), at);
}

void ScriptedRuntime::pressAltD(std::uint8_t shiftState, double at) {
    pressLocal(KeyEvent::extended(ScanCode::kD, shiftState), at);
}

void ScriptedRuntime::callerSends(const std::string& bytes, double at) {
    schedule(at, [this, bytes] { serial_.deliver(bytes); });
}

void ScriptedRuntime::signalAt(int signal, double at) {
    // There is room for one signal: a second one arriving before takeSignal() replaces the first.
    schedule(at, [this, signal] { pendingSignal_ = signal; });
}

void ScriptedRuntime::at(double when, std::function<void()> action) {
    schedule(when, std::move(action));
}

void ScriptedRuntime::whenSent(const std::string& text, std::function<void()> action) {
    // The trigger fires once, at the next check that finds the text anywhere in `sent`, even if it
    // went out before this call.
    triggers_.push_back(Trigger{text, false, std::move(action)});
}

void ScriptedRuntime::whenScreenShows(const std::string& text, std::function<void()> action) {
    triggers_.push_back(Trigger{text, true, std::move(action)});
}

void ScriptedRuntime::checkTriggers() {
    // An action may itself lead back here through deliverDue(); the flag keeps that inner call
    // from changing the list under the loop.
    if (inTriggers_ || triggers_.empty()) return;
    inTriggers_ = true;
    for (std::size_t i = 0; i < triggers_.size();) {
        const Trigger& t = triggers_[i];
        bool hit =
            t.onScreen ? screenContains(t.text) : serial_.sent.find(t.text) != std::string::npos;
        if (hit) {
            // Moved out and erased before it runs, because the action may add triggers and
            // reallocate the vector. The index stays put, since the next trigger has slid into
            // this slot.
            auto action = std::move(triggers_[i].action);
            triggers_.erase(triggers_.begin() + static_cast<long>(i));
            action();
        } else {
            ++i;
        }
    }
    inTriggers_ = false;
}

void ScriptedRuntime::deliverDue() {
    checkTriggers();
    while (!events_.empty() && events_.front().at <= clock_.elapsed) {
        // Taken off the queue before it runs, since the action may schedule more and reorder the
        // queue. Anything it schedules for now or earlier runs in this same loop.
        auto action = std::move(events_.front().action);
        events_.erase(events_.begin());
        action();
    }
}

void ScriptedRuntime::advance(double seconds) {
    clock_.elapsed += seconds;
    if (clock_.elapsed > limitSeconds)
        throw std::runtime_error("scripted call ran past its time limit: the door is stuck");
}

bool ScriptedRuntime::inputAvailable() const {
    return !localKeys_.empty() || (serial_.isOpen() && !serial_.received.empty()) ||
           pendingSignal_ != 0;
}

std::optional<KeyEvent> ScriptedRuntime::nextLocalKey() {
    deliverDue();
    // Without a local console the keys stay queued.
    if (!localConsole || localKeys_.empty()) return std::nullopt;
    KeyEvent key = localKeys_.front();
    localKeys_.pop_front();
    return key;
}

void ScriptedRuntime::waitForInput(double maxSeconds) {
    ++waits;
    waitsAsked.push_back(WaitAsked{clock_.elapsed, maxSeconds});
    // Runs before delivery, so what the hook schedules for this moment still counts for this wait.
    if (onWait) onWait();
    deliverDue();
    if (inputAvailable()) {
        // Even with input ready a wait costs one poll step; a door that loops without taking its
        // input therefore still reaches the time limit.
        advance(pollStep);
    } else {
        // Jumps to the next event or the end of the wait, whichever is sooner, but by no less than
        // one poll step. At 10 s, a wait of 5 with an event at 12 moves to 12, given a poll step
        // under 2.
        double target = clock_.elapsed + std::max(maxSeconds, pollStep);
        if (!events_.empty())
            target = std::min(target, std::max(events_.front().at, clock_.elapsed + pollStep));
        advance(target - clock_.elapsed);
    }
    deliverDue();
}

int ScriptedRuntime::pauseFor(int /*steps*/) {
    // One step at a time, so that keys scripted for a step's time are
    // served at that step.
    ++pauseSteps;
    advance(pauseStepSeconds);
    deliverDue();
    return 1;
}

void ScriptedRuntime::sleepFor(double seconds) {
    ++sleeps;
    deliverDue();
    // A pending signal or local key ends the sleep before it starts. Otherwise it runs to the next
    // event at most: at 20 s, a sleep of 10 with an event at 23 ends at 23.
    if (pendingSignal_ != 0 || !localKeys_.empty()) return;
    double target = clock_.elapsed + std::max(seconds, 0.0);
    if (!events_.empty()) target = std::min(target, std::max(events_.front().at, clock_.elapsed));
    if (realSleeps)
        std::this_thread::sleep_for(std::chrono::duration<double>(target - clock_.elapsed));
    advance(target - clock_.elapsed);
    deliverDue();
}

bool ScriptedRuntime::waitForLock(int handle, double maxSeconds) {
    ++lockWaits;
    if (realSleeps) {
        // Other processes hold the lock in real time: wait for it as the
        // door does, and let the scripted clock follow.
        deliverDue();
        const auto start = std::chrono::steady_clock::now();
        const bool locked = files().lockExclusiveWithin(handle, maxSeconds);
        // The time really spent is added whether or not the lock was won, so long lock waits count
        // toward the time limit.
        advance(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        deliverDue();
        return locked;
    }
    // A lock this runtime holds for another node is let go at a moment of
    // the scripted clock.
    sleepFor(maxSeconds);
    // One attempt, made when the sleep ends. With a lock held until 5, a wait of 10 begun at 2
    // sleeps to 5 if no other event comes first; the release runs there and the attempt finds the
    // file free.
    return files().tryLockExclusive(handle);
}

void ScriptedRuntime::holdLockOn(const std::string& name, double until) {
    // A lock of another open file description conflicts with the door's
    // own even inside this process, just as another node's would.
    int fd = ::open(path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + name);
    // Zeroed, so start and length 0 cover the whole file and l_pid is 0, as open file description
    // locks require.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot lock " + name);
    }
    heldLocks_.push_back(fd);
    // A negative time holds the lock until the runtime is destroyed.
    if (until < 0) return;
    schedule(until, [this, fd] {
        // Off the list before closing, or the destructor would close the number again, perhaps
        // after it had been reused for another file.
        std::erase(heldLocks_, fd);
        ::close(fd);
    });
}

int ScriptedRuntime::takeSignal() {
    // A signal due at this very moment is delivered first and so returned now. Reading clears it;
    // 0 means none is pending.
    deliverDue();
    int signal = pendingSignal_;
    pendingSignal_ = 0;
    return signal;
}

void ScriptedRuntime::runShell(Where) {
    ++shellRuns;
    if (onShell) onShell();
}

std::string ScriptedRuntime::screenRow(int row) const {
    std::string text = model_.rowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Converted after trimming, so the caller gets UTF-8 while the screen model holds code page
    // 437 bytes.
    return Cp437::toUtf8(text);
}

std::string ScriptedRuntime::screenText() const {
    std::string all;
    for (int r = 1; r <= ConsoleModel::kRows; ++r) all += screenRow(r) + "\n";
    return all;
}

bool ScriptedRuntime::screenContains(const std::string& utf8) const {
    // Rows are searched whole (trailing blanks included) so a text ending
    // in a blank is found too.
    for (int r = 1; r <= ConsoleModel::kRows; ++r)
        if (Cp437::toUtf8(model_.rowText(r)).find(utf8) != std::string::npos) return true;
    return false;
}

}  // namespace rattlebone::testing
