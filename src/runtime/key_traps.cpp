/*
 * Sorts the sysop's key presses into two queues, trap numbers for handlers and key text for
 * `readKey`. Both `poll` and `readKey` empty the keyboard through `drainKeyboard`, but handlers
 * run from `poll` alone, so reading a key never starts one. `running_` ties the steps together:
 * while it is set, no further handler starts and trapped presses are discarded.
 */
#include "runtime/key_traps.h"

#include "runtime/runtime_services.h"

namespace rattlebone {
namespace {

// Typed keys kept for reading, so a flood of local keys cannot grow memory.
constexpr std::size_t kKeyBufferLimit = 256;

}  // namespace

KeyTraps::KeyTraps(RuntimeServices& runtime) : runtime_(runtime) {
    traps_[kF7].scanCode = ScanCode::kF7;
    traps_[kF7].defined = true;
    traps_[kF10].scanCode = ScanCode::kF10;
    traps_[kF10].defined = true;
}

// Trap numbers index `traps_` directly, so the range test here keeps a number such as 8 or 20 from
// reaching the array; callers treat null as nothing to do.
KeyTraps::Trap* KeyTraps::slot(int trap) {
    if (trap == kF7 || trap == kF10 || (trap >= kFirstUserKey && trap <= kLastUserKey))
        return &traps_[trap];
    return nullptr;
}

const KeyTraps::Trap* KeyTraps::slot(int trap) const {
    return const_cast<KeyTraps*>(this)->slot(trap);
}

// Redefining a key leaves its armed flag and handler as they were.
void KeyTraps::defineUserKey(int trap, std::uint8_t shiftState, std::uint8_t scanCode) {
    if (trap < kFirstUserKey || trap > kLastUserKey) return;
    Trap& t = traps_[trap];
    t.shiftState = shiftState;
    t.scanCode = scanCode;
    t.defined = true;
}

void KeyTraps::arm(int trap) {
    if (Trap* t = slot(trap)) t->armed = true;
}

void KeyTraps::disarm(int trap) {
    if (Trap* t = slot(trap)) t->armed = false;
}

bool KeyTraps::armed(int trap) const {
    const Trap* t = slot(trap);
    return t != nullptr && t->armed;
}

void KeyTraps::bind(int trap, std::function<void()> handler) {
    if (Trap* t = slot(trap)) t->handler = std::move(handler);
}

std::optional<int> KeyTraps::trapFor(const KeyEvent& event) const {
    if (event.key.size() != 2 || event.key[0] != '\0') return std::nullopt;
    // F7 and F10 match under any shift state and come first: a user key given F7's scan code
    // yields trap 7 while that is armed.
    for (int trap : {kF7, kF10}) {
        const Trap& t = traps_[trap];
        if (t.armed && event.scanCode == t.scanCode) return trap;
    }
    for (int trap = kFirstUserKey; trap <= kLastUserKey; ++trap) {
        const Trap& t = traps_[trap];
        if (t.armed && t.defined && event.scanCode == t.scanCode &&
            event.shiftState == t.shiftState)
            return trap;
    }
    return std::nullopt;
}

void KeyTraps::drainKeyboard() {
    while (auto event = runtime_.nextLocalKey()) {
        if (auto trap = trapFor(*event)) {
            if (!running_) pending_.push_back(*trap);
            continue;
        }
        // At the limit the newest key is dropped, yet the loop goes on, so trapped keys behind it
        // are still found.
        if (keys_.size() < kKeyBufferLimit) keys_.push_back(std::move(event->key));
    }
}

void KeyTraps::poll() {
    drainKeyboard();
    // Comes before the `running_` test, so a signal is delivered even when a handler itself polls.
    if (int signal = runtime_.takeSignal(); signal != 0 && signalHandler_) signalHandler_(signal);
    if (running_) return;
    while (!pending_.empty()) {
        int trap = pending_.front();
        pending_.pop_front();
        Trap& t = traps_[trap];
        // A trap disarmed after its key was queued, perhaps by an earlier handler, loses that
        // press.
        if (!t.armed || !t.handler) continue;
        running_ = true;
        // Clears the flag even when the handler throws; otherwise no trap would run again.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{running_};
        // Presses made while the handler runs are dropped, not replayed.
        t.handler();
    }
}

void KeyTraps::serveSignal() {
    // Returns before taking the signal, which therefore stays pending.
    if (signalHolds_ > 0) return;
    if (int signal = runtime_.takeSignal(); signal != 0 && signalHandler_) signalHandler_(signal);
}

void KeyTraps::busyPause(int steps) {
    // Each wait covers as many steps as it can; a key or a signal ends it
    // early, so the hot keys are served as they come.
    for (int done = 0; done < steps;) {
        // `pauseFor` takes at least one step, so the loop ends: if 1000 steps yield 250, the next
        // wait asks for 750.
        done += runtime_.pauseFor(steps - done);
        poll();
    }
}

std::string KeyTraps::readKey() {
    drainKeyboard();
    if (keys_.empty()) return "";
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

}  // namespace rattlebone
