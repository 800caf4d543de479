#pragma once

#include <string>

#include "platform/file_service.h"

namespace rattlebone {

// The nine-line configuration file.
struct DoorConfig {
    std::string bbsName;       // line 1
    std::string dropFilePath;  // line 4
    std::string bbsType;       // line 5
    std::string bulletinFile;  // line 6
    std::string scoreFile;     // line 7
    std::string playsPerDay;   // line 8
    std::string lockedSpeed;   // line 9: "NO" (any case) when the port speed is not locked
    // Line 10, which a file may leave out: the minutes a --login call may
    // last (kLoginMinutes when it is missing or no number from 1 to 1440).
    int loginMinutes = kLoginMinutes;
    std::string path;          // the file these lines were read from ("" in a LOCAL call)

    static constexpr int kLines = 9;
    static constexpr int kLoginMinutes = 60;

    // The names a LOCAL call uses, where no file is read.
    static DoorConfig forLocalCall();
    // The lines from `first` to the ninth, each with what it holds, for a
    // sysop whose file is short: "line 8 (the plays a day) and line 9 (...)".
    static std::string linesFrom(int first);
};

// Reads the first nine lines of the configuration file; a file with fewer
// lines raises "input past end of file", saying how many it has and which
// lines to add.
DoorConfig readConfig(FileService& files, const std::string& path);

}  // namespace rattlebone
