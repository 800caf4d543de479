#include "terminal/line_editor.h"

#include <algorithm>
#include <cmath>

#include "call/door_exit.h"
#include "terminal/caller_keys.h"
#include "terminal/output_supervisor.h"
#include "terminal/terminal.h"

namespace rattlebone {
namespace {

// Back-space, byte 7, and DEL, which most terminals send for Backspace.
bool isEraseKey(const std::string& key) {
    return key == "\b" || key == "\x07" || key == "\x7f";
}

}  // namespace

LineEditor::LineEditor(RuntimeServices& runtime, CallContext& call, KeyTraps& traps,
                       Terminal& terminal, OutputSupervisor& supervisor, DoorExit& exit,
                       CallerKeys& callerKeys)
    : runtime_(runtime),
      call_(call),
      traps_(traps),
      terminal_(terminal),
      supervisor_(supervisor),
      exit_(exit),
      callerKeys_(callerKeys) {}

std::string LineEditor::nextKey(bool& fromCaller) {
    fromCaller = false;
    if (!typeAhead.empty()) {
        std::string key(1, typeAhead.front());
        typeAhead.erase(0, 1);
        return key;
    }
    supervisor_.checkCarrier();
    std::string key = traps_.readKey();
    if (key.empty() && terminal_.remote()) {
        key = callerKeys_.next();
        fromCaller = !key.empty();
    }
    return key;
}

void LineEditor::waitIdle() {
    supervisor_.checkWhileWaiting();
    double wait = supervisor_.secondsUntilDue();
    if (!call_.local) {
        // The limit passes at the first whole second later than the deadline.
        const double now = runtime_.clock().secondsOfDay();
        wait = std::min(wait, std::max(0.0, std::floor(double(inputDeadline)) + 1 - now));
    }
    // A held ESC or half a character is settled when its time is up. The
    // caller's hang-up and the sysop's keys wake the wait by themselves.
    runtime_.waitForInput(callerKeys_.wait(wait));
}

bool LineEditor::take(const std::string& key) {
    if (key == "\r") return true;
    if (isEraseKey(key)) {
        if (inputLine.empty()) return false;
        inputLine.pop_back();
        if (concealed) return false;
        runtime_.console().print(call_.localErase);
        terminal_.send(call_.remoteErase);
        return false;
    }
    // Control bytes, extended local keys and the caller's escape
    // sequences (which start with ESC) all compare below a blank.
    if (key < " ") return false;
    if (static_cast<int>(inputLine.size()) == maxInputLength) return false;
    if (concealed) {
        if (inputLine.size() < kLineCap) inputLine += key;
        return false;
    }
    runtime_.console().print(key);
    terminal_.send(key);
    if (inputLine.size() >= kLineCap) return false;
    inputLine += key;
    terminal_.pendingLine = key;
    terminal_.noNewline = true;
    supervisor_.checkCarrier();
    return false;
}

void LineEditor::readLine() {
    terminal_.noNewline = true;
    terminal_.printLine();
    inputLine.clear();
    inputDeadline = runtime_.clock().secondsOfDay() + static_cast<float>(inactivitySeconds);

    bool fromCaller = false;
    for (bool ended = false; !ended;) {
        supervisor_.pollPoint();
        float now = runtime_.clock().secondsOfDay();
        if (!call_.local && now > inputDeadline) {
            terminal_.statusMessage = inactivityNotice;
            terminal_.printStatusMessage();
            exit_.exitDoor(ExitStatus::kInactivity);
        }
        std::string key = nextKey(fromCaller);
        if (key.empty()) {
            if (!traps_.trapPending()) waitIdle();
            continue;
        }
        // The rest of the caller's keys already taken from the line are
        // handled in the same pass: the poll point, the clock, the carrier
        // and the sysop's keyboard are looked at once per block of a paste,
        // not once per byte. A full line drops the characters among them
        // without a look at each.
        do {
            ended = take(key);
            if (!ended && fromCaller && static_cast<int>(inputLine.size()) == maxInputLength)
                callerKeys_.dropCharacters();
        } while (!ended && fromCaller && !(key = callerKeys_.nextTaken()).empty());
    }
    if (fromCaller && inputLine.empty() && maxInputLength > 0) dropRepeatedEnters();

    terminal_.noNewline = false;
    terminal_.pendingLine.clear();
    terminal_.printLine();
    maxInputLength = kLineCap;
    if (!concealed) splitTypeAhead();
    concealed = false;
    terminal_.noNewline = false;
    terminal_.pendingLine.clear();
    terminal_.pendingPrefix.clear();
}

void LineEditor::dropRepeatedEnters() {
    // Enter, or the line feed or NUL a terminal sends after it, which every
    // prompt ignores.
    auto repeated = [](const std::string& key) {
        return key == "\r" || key == "\n" || key == std::string(1, '\0');
    };
    while (repeated(callerKeys_.peekTaken())) callerKeys_.nextTaken();
}

void LineEditor::splitTypeAhead() {
    auto p = inputLine.find(';');
    if (p == std::string::npos) return;
    std::string rest = inputLine.substr(p + 1);
    inputLine.resize(p);
    std::replace(rest.begin(), rest.end(), ';', '\r');
    // Only the new part is converted: the queue may already hold carriage
    // returns from earlier splits, and no semicolon can be left in it.
    typeAhead += rest;
    typeAhead.push_back('\r');
}

void LineEditor::waitForEnter() {
    terminal_.print("                       --> Press ", 14);
    terminal_.print("[", 15);
    terminal_.print("ENTER", 12);
    terminal_.print("]", 15);
    terminal_.print(" to continue <--", 14);
    terminal_.printLine();
    terminal_.noNewline = true;
    terminal_.printLine();
    maxInputLength = 0;
    readLine();
}

}  // namespace rattlebone
