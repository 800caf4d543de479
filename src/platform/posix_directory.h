#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_service.h"

namespace rattlebone {

// The file service's work on directories and names, for PosixFileService:
// paths come resolved against its base directory (absolute, or relative to
// the current directory).
class PosixDirectory {
  public:
    // A path as the sysop is told of it: absolute, so that a door run in a
    // directory of a BBS's choosing still names the file it means.
    static std::string absolute(const std::string& resolved);
    static FileService::EntryKind entryKind(const std::string& resolved);
    // The spellings of `resolved`'s last component in its directory, each
    // returned as `path` (the same name, unresolved) with that component
    // replaced.
    static std::vector<std::string> spellingsOf(const std::string& path,
                                                const std::string& resolved);
    static bool renameIfFree(const std::string& from, const std::string& to, Where where);
    static bool copyIfFree(const std::string& from, const std::string& to, Where where);
    static std::string resolvedPath(const std::string& resolved);
    // resolvedPath with the last component's symbolic links followed too,
    // to a file that may not be there.
    static std::string targetPath(const std::string& resolved);
    static std::optional<FileService::Identity> identityOf(const std::string& resolved);
    static bool mayWrite(const std::string& resolved);
};

}  // namespace rattlebone
