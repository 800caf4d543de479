#pragma once

#include <functional>
#include <optional>
#include <string>

#include "call/call_ended.h"
#include "door/call_parts.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {

// The parts of one call, set up without a configuration or drop file so
// that a test can drive the terminal, the line editor, the status bar, the
// time keeper and the error trap directly. `remote` fills the fields a drop
// file would leave for a caller on COM1 and opens the scripted line.
struct CallFixture {
    explicit CallFixture(std::string commandLine = "TEST", CallOptions options = {})
        : rt(std::move(commandLine)), parts(rt, options) {}

    ScriptedRuntime rt;
    CallParts parts;
    CallContext& ctx = parts.context;
    Terminal& term = parts.terminal;
    LineEditor& editor = parts.editor;

    void remote(bool ansi, bool lineFeed = true) {
        ctx.local = false;
        ctx.sendLineFeed = lineFeed;
        ctx.callerName = "JOHN DOE";
        ctx.comPort = "COM1";
        ctx.connectSpeed = "2400";
        ctx.portSpeed = "2400";
        ctx.lineSettings = ",N,8,1";
        ctx.speedShown = "2400";
        ctx.modemStatusPort = 0x3FE;
        ctx.modemControlPort = 0x3FC;
        if (ctx.minutesLeft.empty()) ctx.minutesLeft = "30";
        rt.serial().open("COM1:2400,N,8,1");
        ansiMode(ansi);
    }

    void local(bool ansi) {
        ctx.local = true;
        ctx.callerName = "Sysop";
        ctx.bbsName = "DOS";
        ctx.speedShown = "Local";
        if (ctx.minutesLeft.empty()) ctx.minutesLeft = "999";
        ansiMode(ansi);
    }

    void ansiMode(bool ansi) {
        ctx.ansi = ansi;
        if (ansi) {
            term.enableAnsiCodes();
        } else {
            term.disableAnsiCodes();
        }
    }

    // Starts the time limit (which draws the status bar) and forgets what
    // that sent, so a test sees only its own bytes.
    void start() {
        parts.timeKeeper.start();
        rt.line().sent.clear();
    }

    // Moves the monotonic clock to `seconds` after the start.
    void clockAt(double seconds) { rt.scriptedClock().elapsed = seconds; }

    // Runs a step; the exit status when the step ended the call.
    static std::optional<ExitStatus> ends(const std::function<void()>& step) {
        try {
            step();
        } catch (const CallEnded& ended) {
            return ended.status;
        }
        return std::nullopt;
    }

    // The caller's bytes.
    const std::string& sent() { return rt.line().sent; }
};

inline std::string esc(const std::string& tail) {
    return "\x1b" + tail;
}

}  // namespace rattlebone::testing
