#include "call/door_config.h"

#include "platform/file_guard.h"

namespace rattlebone {

DoorConfig DoorConfig::forLocalCall() {
    DoorConfig config;
    config.bulletinFile = "RATLBONE.BBS";
    config.scoreFile = "RATLBONE.SCR";
    return config;
}

DoorConfig readConfig(FileService& files, const std::string& path) {
    std::string lines[9];
    whileDoing("read the configuration", path, [&] {
        FileGuard file(files, files.openTextInput(path));
        for (auto& line : lines) line = files.readLine(file.handle());
    });
    DoorConfig config;
    config.bbsName = lines[0];
    config.dropFilePath = lines[3];
    config.bbsType = lines[4];
    config.bulletinFile = lines[5];
    config.scoreFile = lines[6];
    config.playsPerDay = lines[7];
    config.lockedSpeed = lines[8];
    config.path = path;
    return config;
}

}  // namespace rattlebone
