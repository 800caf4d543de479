#pragma once

#include <cstdint>
#include <string>
#include <version>
#ifdef __cpp_lib_source_location
#include <source_location>
#endif

namespace rattlebone {

// Where a failure was raised: the source line of the call into a service.
// std::source_location where the standard library has it; otherwise the
// compiler's own line builtin, which is evaluated at the call site the same
// way when used as a default argument.
#ifdef __cpp_lib_source_location
using Where = std::source_location;
#else
struct Where {
    static constexpr Where current(std::uint_least32_t line = __builtin_LINE()) {
        Where where;
        where.line_ = line;
        return where;
    }
    constexpr std::uint_least32_t line() const { return line_; }

  private:
    std::uint_least32_t line_ = 0;
};
#endif

// Numeric failure codes raised by the run-time services, in the classic
// BASIC run-time numbering that the door's failure log and messages use.
namespace FailureCode {
inline constexpr int kBadSpeed = 39;  // raised by the door: speed missing from a table
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace FailureCode

// A failed service step. It unwinds to the error trap, which reports it and
// ends the call; no failure is resumed.
struct DoorFailure {
    int code = 0;
    std::uint32_t location = 0;  // source line of the call that raised it, 0 when none
    std::string path = {};       // the file it concerns, "" when none is named
};

[[noreturn]] void raiseFailure(int code, Where where = Where::current());
// A failure that concerns the file at `path`.
[[noreturn]] void raiseFailureOn(int code, std::string path, Where where = Where::current());

// Maps an errno value from a file or device operation to a failure code.
int failureCodeFromErrno(int err);

}  // namespace rattlebone
