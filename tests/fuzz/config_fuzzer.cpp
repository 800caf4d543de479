// The door's configuration file with arbitrary contents. Lines may end in
// CR LF, LF or CR, be missing, hold NUL bytes or be very long.

#include <cstddef>
#include <cstdint>
#include <string>

#include "call/door_config.h"
#include "door/drop_file_kind.h"
#include "fuzz/fuzz_support.h"
#include "platform/door_failure.h"

using namespace rattlebone;

namespace {

bool hasLineEnd(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing::ScriptedRuntime& rt = fuzzing::sharedRuntime();
    static const std::string path = fuzzing::scratchPath("FUZZ.CFG");
    fuzzing::writeFile(path, data, size);
    DoorConfig config;
    try {
        config = readConfig(rt.files(), path);
    } catch (const DoorFailure& failure) {
        // Fewer than nine lines.
        fuzzing::require(failure.code == FailureCode::kInputPastEnd,
                         "unexpected failure reading the configuration");
        fuzzing::require(rt.files().openCount() == 0, "a failed read left the file open");
        return 0;
    }
    fuzzing::require(rt.files().openCount() == 0, "a read left the file open");
    for (const std::string* line :
         {&config.bbsName, &config.dropFilePath, &config.bbsType, &config.bulletinFile,
          &config.scoreFile, &config.playsPerDay, &config.lockedSpeed})
        fuzzing::require(!hasLineEnd(*line), "a line end left in a configuration line");
    (void)dropFileKindOf(config.bbsType);
    return 0;
}
