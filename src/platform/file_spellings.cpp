#include "platform/file_spellings.h"

#include <algorithm>
#include <vector>

namespace rattlebone {

std::optional<std::string> FileSpellings::find(FileService& files, const std::string& path) {
    // The name as written is looked at first: the directory (which may hold
    // many files of the BBS's) is listed only when it is not there.
    if (files.entryKind(path) == FileService::EntryKind::kRegularFile) return path;
    const std::vector<std::string> spellings = files.spellingsOf(path);
    if (spellings.empty()) {
        // A directory that cannot be listed still opens by name.
        if (files.entryKind(path) != FileService::EntryKind::kNone) return path;
        return std::nullopt;
    }
    if (std::find(spellings.begin(), spellings.end(), path) != spellings.end()) return path;
    return spellings.front();
}

}  // namespace rattlebone
