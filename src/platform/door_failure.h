#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <version>
#ifdef __cpp_lib_source_location
#include <source_location>
#endif

namespace rattlebone {

// Where a failure was raised: the source file and line of the call into a
// service. std::source_location where the standard library has it;
// otherwise the compiler's own file and line builtins, which are evaluated
// at the call site the same way when used as default arguments.
#ifdef __cpp_lib_source_location
using Where = std::source_location;
#else
struct Where {
    static constexpr Where current(const char* file = __builtin_FILE(),
                                   std::uint_least32_t line = __builtin_LINE()) {
        Where where;
        where.file_ = file;
        where.line_ = line;
        return where;
    }
    constexpr const char* file_name() const { return file_; }
    constexpr std::uint_least32_t line() const { return line_; }

  private:
    const char* file_ = "";
    std::uint_least32_t line_ = 0;
};
#endif

// Numeric failure codes raised by the run-time services, in the classic
// BASIC run-time numbering that the door's failure log and messages use.
namespace FailureCode {
inline constexpr int kBadSpeed = 39;  // raised by the door: speed missing from a table
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kBadFileMode = 54;  // a file of another kind than the one named for it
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
// ends the call; no failure is resumed. Beside the code and the location it
// carries what the sysop needs to mend the fault: what the door was doing,
// the file or line it was doing it to, and the system's reason.
struct DoorFailure {
    DoorFailure() = default;
    DoorFailure(int failureCode, std::uint32_t place) : code(failureCode), location(place) {}

    int code = 0;
    std::uint32_t location = 0;  // the raising call's file number x 1000 + line, 0 when none
    std::string action;          // "read the drop file", "write the ledger"; "" until named
    std::string path;            // the file or the line; "" when none
    int error = 0;               // the errno value behind it, 0 when the system gave none
    std::string reason;          // the door's own reason where no errno applies
    std::string advice;          // what the sysop does about it; "" when nothing is said

    // Names what the door was doing (and the path, where the failure names
    // none), unless a step nearer the fault has named it already.
    void describe(std::string_view doing, std::string_view file = {});
    // The sysop's line: "cannot read the drop file /bbs/node1/DOOR.SYS: No
    // such file or directory", then what to do about it where that is known.
    std::string sysopLine() const;
};

[[noreturn]] void raiseFailure(int code, Where where = Where::current());
// A failure with the door's own reason, about `path` where one is given.
[[noreturn]] void raiseFailure(int code, std::string reason, std::string path = {},
                               Where where = Where::current());
// A failed system call on `path`: the code follows from the errno value.
[[noreturn]] void raiseSystemFailure(int err, std::string path, Where where = Where::current());

// The caller's line failing at a write that is no hang-up: a device
// failure (57) on the line at `descriptor`, with the errno value or, where
// none applies, the door's reason.
[[noreturn]] void raiseLineWriteFailure(int descriptor, int err, std::string reason = {},
                                        Where where = Where::current());

// A descriptor as the sysop is told of it: "descriptor 5, socket:[4711]",
// "standard output, /dev/pts/3".
std::string descriptorText(int descriptor);

// Maps an errno value from a file or device operation to a failure code.
int failureCodeFromErrno(int err);

// A short name of a failure code ("disk full"), for a failure that has no
// reason of its own.
std::string failureName(int code);

// Runs `step`; a failure raised in it is described as happening while the
// door did `doing` to `file`, unless a step nearer the fault said so.
template <typename Step>
decltype(auto) whileDoing(std::string_view doing, std::string_view file, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (DoorFailure& failure) {
        failure.describe(doing, file);
        throw;
    }
}

}  // namespace rattlebone
