// Drop files as a BBS (or a damaged disk) might leave them. The first byte
// chooses the reader and the configuration around it; the rest is the drop
// file. After the reader the input goes on as the door's start-up does with
// a remote call: the caller's line is opened from what the file gave and the
// status bar is drawn with the caller's name, speed and minutes.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "call/call_ended.h"
#include "door/call_parts.h"
#include "door/drop_file_reader.h"
#include "fuzz/fuzz_support.h"
#include "line/open_request.h"
#include "line/port_names.h"
#include "platform/door_failure.h"

using namespace rattlebone;

namespace {

const char* const kKinds[] = {"WILDCAT", "DOOR.SYS", "PCBOARD", "RBBS"};

bool expectedReadFailure(int code) {
    // A speed no table knows, a file that ends before a line the reader
    // needs, or one that plainly is of another kind.
    return code == FailureCode::kBadSpeed || code == FailureCode::kInputPastEnd ||
           code == FailureCode::kBadFileMode;
}

bool expectedOpenFailure(int code) {
    return code == FailureCode::kBadFileNameOrNumber || code == FailureCode::kBadFileName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    testing::ScriptedRuntime& rt = fuzzing::sharedRuntime();
    fuzzing::resetRuntime(rt);

    // Selector bits: 0-1 the kind (bit 4: DOOR32.SYS instead), 2 a locked
    // port speed, 3 the kind's name written in lower case.
    const std::uint8_t selector = data[0];
    static const std::string path = fuzzing::scratchPath("DROP.FIL");
    fuzzing::writeFile(path, data + 1, size - 1);

    DoorConfig config;
    config.bbsName = "FUZZ BBS";
    config.dropFilePath = path;
    config.bbsType = (selector & 16) ? "DOOR32" : kKinds[selector & 3];
    if (selector & 8)
        for (char& c : config.bbsType) c = static_cast<char>(std::tolower(c));
    config.lockedSpeed = (selector & 4) ? "19200" : "NO";

    CallParts call(rt);
    CallContext& ctx = call.context;
    ctx.bbsName = config.bbsName;
    ctx.portSpeed = config.lockedSpeed;
    try {
        DropFileReader(rt.files(), call.terminal, rt.serial()).readDropFile(config, ctx);
    } catch (const DoorFailure& failure) {
        fuzzing::require(expectedReadFailure(failure.code), "unexpected failure from a reader");
        fuzzing::require(rt.files().openCount() == 0, "a failed read left the drop file open");
        return 0;
    }
    fuzzing::require(rt.files().openCount() == 0, "a read left the drop file open");

    if (!ctx.local) {
        ctx.speedShown = ctx.connectSpeed;
        const std::string openString = ctx.comPort + ":" + ctx.portSpeed + ctx.lineSettings;
        try {
            OpenRequest request = parseOpenString(openString);
            (void)serialDeviceFor(SerialDeviceTable{}, request.portName);
        } catch (const DoorFailure& failure) {
            fuzzing::require(expectedOpenFailure(failure.code), "unexpected failure at open");
            return 0;
        }
        rt.line().open(openString);
    }
    try {
        call.timeKeeper.start();
    } catch (const CallEnded& ended) {
        // No minutes left: the first line printed ends the call.
        fuzzing::require(ended.status == ExitStatus::kTimeLimit, "the call ended another way");
        return 0;
    }
    // Whatever the name and speed hold, the bar stays on its two rows: a
    // text that ran past column 80 would scroll the legend away.
    fuzzing::require(rt.console().rowText(25).substr(1, 19) == "[ALT-D]=Drop to DOS",
                     "the status bar's legend moved");
    return 0;
}
