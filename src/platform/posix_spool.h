#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/door_failure.h"

namespace rattlebone {

// The file service's work on a mailer's spool directories, for
// PosixFileService: whole files read with a bound, empty flag files made
// only where none is, directories listed. Paths come resolved against the
// service's base directory.
class PosixSpool {
  public:
    static std::optional<unsigned> permissionsOf(const std::string& resolved);
    static bool readWhole(const std::string& resolved, std::uint64_t limit, std::string& into,
                          std::uint64_t& size, Where where);
    static bool createIfFree(const std::string& resolved, Where where);
    static bool makeDirectory(const std::string& resolved, Where where);
    static std::vector<std::string> namesIn(const std::string& resolved, Where where);
};

}  // namespace rattlebone
