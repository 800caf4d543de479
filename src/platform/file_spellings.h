#pragma once

#include <optional>
#include <string>

#include "platform/file_service.h"

namespace rattlebone {

// A file named by a board or a sysop, found whatever the letter case of its
// name: files carried over from DOS are often in upper case (DOOR.SYS,
// CRAPUSER.DAT) where the configuration has them in lower, or the other way.
class FileSpellings {
  public:
    // `path` as it is on disk: `path` itself when it is there, else the
    // first of the other spellings of its last component in byte order
    // (upper case before lower; the directories are taken as written);
    // none when there is no such file.
    static std::optional<std::string> find(FileService& files, const std::string& path);
};

}  // namespace rattlebone
