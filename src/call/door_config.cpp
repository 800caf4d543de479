/*
 * Turns the lines of the configuration file into the settings of a call, or into a failure that
 * tells the sysop what to add. Nine lines must be there. A tenth is read only when the file goes
 * on, and an unusable one falls back to a default instead of failing. The other values are kept as
 * the text read.
 */
#include "call/door_config.h"

#include "platform/file_guard.h"
#include "text/text.h"

namespace rattlebone {
namespace {

int loginMinutesOf(const std::string& line) {
    const std::string_view text = Text::trimPadding(line);
    // At most four digits reach stoi, so it cannot overflow: "1440" gives 1440, while "1441" and
    // "00060" give the default 60.
    if (text.empty() || text.size() > 4 || !Text::allDigits(text)) return DoorConfig::kLoginMinutes;
    const int minutes = std::stoi(std::string(text));
    return minutes >= 1 && minutes <= 1440 ? minutes : DoorConfig::kLoginMinutes;
}

}  // namespace

std::string DoorConfig::linesFrom(int first) {
    static const char* const kWhat[kLines] = {
        "the board's name",       "the sysop's name",    "a line the door does not use",
        "the drop file's path",   "the drop file's kind", "the score bulletin's file",
        "the score file",         "the plays a day",      "the locked speed, or NO"};
    std::string text;
    for (int line = first; line <= kLines; ++line) {
        if (!text.empty()) text += line == kLines ? " and " : ", ";
        text += "line " + std::to_string(line) + " (" + kWhat[line - 1] + ")";
    }
    return text;
}

DoorConfig DoorConfig::forLocalCall() {
    DoorConfig config;
    config.bulletinFile = "RATLBONE.BBS";
    config.scoreFile = "RATLBONE.SCR";
    return config;
}

DoorConfig readConfig(FileService& files, const std::string& path) {
    std::string lines[DoorConfig::kLines];
    std::string line10;
    int read = 0;
    try {
        whileDoing("read the configuration", path, [&] {
            FileGuard file(files, files.openTextInput(path));
            for (auto& line : lines) {
                line = files.readLine(file.handle());
                ++read;
            }
            if (!files.atEnd(file.handle())) line10 = files.readLine(file.handle());
        });
    } catch (DoorFailure& failure) {
        if (failure.code == FailureCode::kFileNotFound)
            failure.advice = "give the path of the door's configuration file (the sample is "
                             "examples/door.cfg)";
        if (failure.code == FailureCode::kInputPastEnd) {
            failure.reason = "it has " + std::to_string(read) +
                             (read == 1 ? " line" : " lines") + ", and the door reads " +
                             std::to_string(DoorConfig::kLines);
            failure.advice = "add " + DoorConfig::linesFrom(read + 1);
        }
        // Rethrows the object caught by reference, so the edited reason and advice travel with it.
        throw;
    }
    DoorConfig config;
    config.bbsName = lines[0];
    config.dropFilePath = lines[3];
    config.bbsType = lines[4];
    config.bulletinFile = lines[5];
    config.scoreFile = lines[6];
    config.playsPerDay = lines[7];
    config.lockedSpeed = lines[8];
    config.loginMinutes = loginMinutesOf(line10);
    config.path = path;
    return config;
}

}  // namespace rattlebone
