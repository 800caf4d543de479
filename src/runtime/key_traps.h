#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "console/key_event.h"

namespace rattlebone {

class RuntimeServices;

// Trapped keys of the local keyboard. A trap is a key definition (user keys
// 15-17: a shift state and a scan code; trap 7: F7; trap 10: F10), an armed
// flag and a handler. Keys are taken from the keyboard at poll points: a
// press of an armed trap's key is queued and its handler runs at that poll
// point; every other key is kept for `readKey`. A handler never re-enters:
// trapped keys pressed while a handler runs are dropped.
//
// Termination signals are delivered at the same poll points, to the signal
// handler.
class KeyTraps {
  public:
    static constexpr int kFirstUserKey = 15;
    static constexpr int kLastUserKey = 17;
    static constexpr int kF7 = 7;
    static constexpr int kF10 = 10;

    explicit KeyTraps(RuntimeServices& runtime);

    void defineUserKey(int trap, std::uint8_t shiftState, std::uint8_t scanCode);
    void arm(int trap);
    void disarm(int trap);
    bool armed(int trap) const;
    void bind(int trap, std::function<void()> handler);
    void onSignal(std::function<void(int)> handler) { signalHandler_ = std::move(handler); }

    // A poll point: takes the keys pressed so far and runs the handlers of
    // trapped ones, unless a handler is already running.
    void poll();

    // The next untrapped key ("" when none; byte 0 and a scan code for an
    // extended key). Trapped keys found here wait for the next poll point.
    std::string readKey();

    bool handlerRunning() const { return running_; }
    // A trapped key waits for its handler: a wait loop must not sleep then.
    bool trapPending() const { return !running_ && !pending_.empty(); }

    // A counted pause of n steps, each step a poll point.
    void busyPause(int steps);

    // A poll point for termination signals alone, for a step that must not
    // run hot-key handlers (a file read): a pending signal goes to the
    // signal handler, unless signals are held.
    void serveSignal();

    // Holds termination signals back from serveSignal while it lives (a
    // write that must finish whole); they wait for the next poll point.
    class SignalHold {
      public:
        explicit SignalHold(KeyTraps& traps) : traps_(traps) { ++traps_.signalHolds_; }
        ~SignalHold() { --traps_.signalHolds_; }
        SignalHold(const SignalHold&) = delete;
        SignalHold& operator=(const SignalHold&) = delete;

      private:
        KeyTraps& traps_;
    };

  private:
    struct Trap {
        std::uint8_t shiftState = 0;
        std::uint8_t scanCode = 0;
        bool defined = false;
        bool armed = false;
        std::function<void()> handler;
    };

    void drainKeyboard();
    std::optional<int> trapFor(const KeyEvent& event) const;
    Trap* slot(int trap);
    const Trap* slot(int trap) const;

    RuntimeServices& runtime_;
    std::array<Trap, 18> traps_{};
    std::deque<int> pending_;
    std::deque<std::string> keys_;
    std::function<void(int)> signalHandler_;
    bool running_ = false;
    int signalHolds_ = 0;
};

}  // namespace rattlebone
