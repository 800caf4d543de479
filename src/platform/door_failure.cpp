/*
 * Builds the failures that the door's services throw and turns them into the text a sysop reads.
 * The raise functions fill a DoorFailure with a code, a place number taken from the caller's
 * Where, and whatever errno, reason or path is known, then throw it. On the way up whileDoing
 * calls describe to add the step that was under way, and sysopLine joins the parts into one line.
 * Two switches map errno to a code and a code to words.
 */
#include "platform/door_failure.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/source_files.h"

namespace rattlebone {

// Handlers run from the inside out, so the first name given stays and outer ones change nothing.
// The two fields are filled apart: a failure that brought its path but no action still gets the
// action.
void DoorFailure::describe(std::string_view doing, std::string_view file) {
    if (action.empty()) action = doing;
    if (path.empty()) path = file;
}

std::string DoorFailure::sysopLine() const {
    std::string line = action.empty() ? "the call failed" : "cannot " + action;
    if (!path.empty()) line += " " + path;
    line += ": ";
    // The most exact cause wins: the door's own words, then the errno text, then the bare name of
    // the code, so that code 61 alone ends in "disk full".
    if (!reason.empty())
        line += reason;
    else if (error != 0)
        line += std::strerror(error);
    else
        line += failureName(code);
    if (!advice.empty()) line += ": " + advice;
    return line;
}

void raiseFailure(int code, Where where) {
    // `where` was fixed at the outer call by its default argument and is passed on; a fresh Where
    // made here would name this line instead.
    throw DoorFailure{code, SourceFiles::placeNumber(where)};
}

void raiseFailure(int code, std::string reason, std::string path, Where where) {
    DoorFailure failure{code, SourceFiles::placeNumber(where)};
    failure.reason = std::move(reason);
    failure.path = std::move(path);
    throw failure;
}

void raiseSystemFailure(int err, std::string path, Where where) {
    DoorFailure failure{failureCodeFromErrno(err), SourceFiles::placeNumber(where)};
    // The errno is kept beside the code because the mapping loses detail: EACCES and EROFS both
    // give 70, but sysopLine still tells them apart.
    failure.error = err;
    failure.path = std::move(path);
    throw failure;
}

void raiseLineWriteFailure(int descriptor, int err, std::string reason, Where where) {
    DoorFailure failure{FailureCode::kDeviceIo, SourceFiles::placeNumber(where)};
    failure.action = "write to the caller's line";
    // `err` came by value, so the readlink inside descriptorText may change errno without touching
    // the cause reported.
    failure.path = "(" + descriptorText(descriptor) + ")";
    failure.error = err;
    failure.reason = std::move(reason);
    throw failure;
}

std::string descriptorText(int descriptor) {
    std::string text = descriptor == STDIN_FILENO    ? "standard input"
                       : descriptor == STDOUT_FILENO ? "standard output"
                                                     : "descriptor " + std::to_string(descriptor);
    char target[256];
    std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    // readlink writes no terminating NUL, so the length bounds the text. A target over 255 bytes
    // is cut, and when the link cannot be read the first part stands alone.
    if (length > 0) text += ", " + std::string(target, static_cast<std::size_t>(length));
    return text;
}

int failureCodeFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return FailureCode::kFileNotFound;
        case ENOTDIR:
            return FailureCode::kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return FailureCode::kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FailureCode::kDiskFull;
        case ENAMETOOLONG:
        case EINVAL:
            return FailureCode::kBadFileName;
        case EMFILE:
        case ENFILE:
            return FailureCode::kTooManyFiles;
        case EISDIR:
        case ELOOP:
        case EEXIST:
            return FailureCode::kPathFileAccess;
        case ENXIO:
        case ENODEV:
        case EBUSY:
            return FailureCode::kDeviceUnavailable;
        default:
            return FailureCode::kDeviceIo;
    }
}

std::string failureName(int code) {
    switch (code) {
        case FailureCode::kBadSpeed:
            return "a speed the door does not know";
        case FailureCode::kBadFileNameOrNumber:
            return "bad file name or number";
        case FailureCode::kBadFileMode:
            return "bad file mode";
        case FailureCode::kFileNotFound:
            return "file not found";
        case FailureCode::kDeviceIo:
            return "device input/output error";
        case FailureCode::kDiskFull:
            return "disk full";
        case FailureCode::kInputPastEnd:
            return "input past end of file";
        case FailureCode::kBadFileName:
            return "bad file name";
        case FailureCode::kTooManyFiles:
            return "too many files";
        case FailureCode::kDeviceUnavailable:
            return "device unavailable";
        case FailureCode::kPermissionDenied:
            return "permission denied";
        case FailureCode::kPathFileAccess:
            return "path/file access error";
        case FailureCode::kPathNotFound:
            return "path not found";
        default:
            return "failure " + std::to_string(code);
    }
}

}  // namespace rattlebone
