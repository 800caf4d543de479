#pragma once

#include <string>

#include "platform/door_failure.h"

namespace rattlebone {

// Whole files as the sysop's tools handle them: asked after, copied to a
// new name and moved to a free one, never over a file that is there.
class WholeFile {
  public:
    // True when a file (of any kind) has the name `path`.
    static bool exists(const std::string& path);

    // Copies the regular file `from` to the new file `to`, flushed to the
    // disk with its directory entry; false, with nothing written, when a
    // file named `to` is there already. Raises on any other failure, and
    // leaves no part of `to` behind then.
    static bool copyToNew(const std::string& from, const std::string& to,
                          Where where = Where::current());

    // Gives the file `from` the name `to` in one step unless a file has
    // that name: false then, and `from` keeps its name. Both names are in
    // one directory.
    static bool moveToFreeName(const std::string& from, const std::string& to,
                               Where where = Where::current());
};

}  // namespace rattlebone
