#pragma once

#include <string>

#include "call/door_config.h"
#include "platform/file_service.h"

namespace rattlebone {

// The score bulletins are put in place by replacement after every play, so
// a bulletin name that is one of the door's own files would replace that
// file: the ledger with every player in it, its lock file, the failure log,
// the call log, the configuration, the drop file, or the other bulletin. Such a name is
// refused at start-up, before any file is written.
class BulletinNames {
  public:
    // Raises a bad-file-name failure (64) when line 6 or 7 of the
    // configuration read from `configPath` names one of those files: the
    // resolved paths are equal but for ASCII letter case (the ledger is
    // found in any case, and some file systems tell no case apart).
    static void check(FileService& files, const DoorConfig& config, const std::string& configPath,
                      const std::string& callLogPath);
};

}  // namespace rattlebone
