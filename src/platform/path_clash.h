#pragma once

#include <string>
#include <vector>

#include "platform/file_service.h"

namespace rattlebone {

// A file the door keeps or writes, named as the sysop is told of it.
struct NamedPath {
    std::string what;  // "the ledger", "the call log"
    std::string path;  // "" for a file not kept
};

// Whether an output the sysop names (a bulletin, the web page, the call
// log, a tool's output) would land on a file the door keeps: the ledger
// replaced by a web page, or log lines appended to it, lose every player.
class PathClash {
  public:
    // Whether `a` and `b` are one file: the same path once links are
    // followed, in any letter case (the ledger is found in any case, and
    // some file systems tell no case apart), or two names of one file.
    static bool same(FileService& files, const std::string& a, const std::string& b);
    // The first file of `kept` that `output` would land on; null for none.
    static const NamedPath* firstHit(FileService& files, const std::string& output,
                                     const std::vector<NamedPath>& kept);
};

}  // namespace rattlebone
