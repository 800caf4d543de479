// A remote caller who sends arbitrary bytes at the door's prompts and then
// hangs up. The first byte is the line's length limit, the second chooses
// the prompt and the caller's modes (UTF-8 among them); the rest is what the
// caller sends, escape sequences and UTF-8 included. The door reads line
// after line (type-ahead included) until the hang-up ends the call.

#include <cstddef>
#include <cstdint>
#include <string>

#include "call/call_ended.h"
#include "door/call_parts.h"
#include "fuzz/fuzz_support.h"

using namespace rattlebone;

namespace {

void requireEditedLine(const std::string& line, int maxLength) {
    fuzzing::require(line.size() <= static_cast<std::size_t>(LineEditor::kLineCap),
                     "inputLine longer than 255 bytes");
    if (maxLength >= 0)
        fuzzing::require(line.size() <= static_cast<std::size_t>(maxLength),
                         "inputLine longer than its limit");
    for (char c : line) {
        fuzzing::require(static_cast<unsigned char>(c) >= 0x20, "a control byte in inputLine");
        fuzzing::require(c != '\x7f', "a DEL in inputLine");
        fuzzing::require(c != ';', "a semicolon left in inputLine");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    testing::ScriptedRuntime& rt = fuzzing::sharedRuntime();
    fuzzing::resetRuntime(rt);

    // Mode bits: 0 ANSI, 1 line feeds, 2 press-ENTER prompts, 3 a limit
    // over the cap, 4 no limit of its own (a negative one), 5 a UTF-8
    // caller.
    const std::uint8_t mode = data[1];
    int maxLength = data[0];
    if (mode & 8) maxLength = 1000;
    if (mode & 16) maxLength = -1;
    const bool pressEnter = (mode & 4) != 0;

    CallOptions options;
    options.utf8 = (mode & 32) != 0;
    CallParts call(rt, options);
    CallContext& ctx = call.context;
    ctx.local = false;
    ctx.sendLineFeed = (mode & 2) != 0;
    ctx.callerName = "FUZZ CALLER";
    ctx.bbsName = "FUZZ BBS";
    ctx.comPort = "COM1";
    ctx.connectSpeed = ctx.portSpeed = ctx.speedShown = "2400";
    ctx.lineSettings = ",N,8,1";
    ctx.modemStatusPort = 0x3FE;
    ctx.modemControlPort = 0x3FC;
    ctx.minutesLeft = "30";
    ctx.ansi = (mode & 1) != 0;
    if (ctx.ansi)
        call.terminal.enableAnsiCodes();
    else
        call.terminal.disableAnsiCodes();
    rt.line().open("COM1:2400,N,8,1");
    call.timeKeeper.start();
    rt.line().sent.clear();

    const std::size_t callerBytes = size - 2;
    rt.line().received.assign(reinterpret_cast<const char*>(data + 2), callerBytes);
    // The caller hangs up once everything sent has been read.
    rt.line().onRead = [&rt] {
        if (rt.line().received.empty()) rt.setCarrier(false);
    };

    LineEditor& editor = call.editor;
    std::size_t lines = 0;
    try {
        for (;;) {
            if (pressEnter) {
                editor.waitForEnter();
                requireEditedLine(editor.inputLine, 0);
            } else {
                editor.maxInputLength = maxLength;
                editor.readLine();
                requireEditedLine(editor.inputLine, maxLength);
            }
            fuzzing::require(editor.typeAhead.size() <= LineEditor::kLineCap + 1,
                             "type-ahead longer than a line");
            fuzzing::require(editor.typeAhead.find(';') == std::string::npos,
                             "a semicolon in the type-ahead");
            // Every line ends with a carriage return the caller sent or
            // the type-ahead made from one of the caller's semicolons.
            ++lines;
            fuzzing::require(lines <= callerBytes, "more lines than the caller sent bytes");
        }
    } catch (const CallEnded& ended) {
        fuzzing::require(ended.status == ExitStatus::kCarrierLost, "the call ended another way");
    }
    fuzzing::require(rt.line().received.empty(), "bytes left unread at the hang-up");
    // What the door sent is its echo (at most three bytes per byte: an
    // erase, or a UTF-8 character echoed as it came) and its prompts and
    // line ends: bounded by the input, never growing on its own.
    fuzzing::require(rt.line().sent.size() <= 3 * callerBytes + 128 * (lines + 1),
                     "more output than the input explains");
    return 0;
}
