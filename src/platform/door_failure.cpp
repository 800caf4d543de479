#include "platform/door_failure.h"

#include <cerrno>
#include <utility>

namespace rattlebone {

void raiseFailure(int code, Where where) {
    throw DoorFailure{code, static_cast<std::uint32_t>(where.line()), {}};
}

void raiseFailureOn(int code, std::string path, Where where) {
    throw DoorFailure{code, static_cast<std::uint32_t>(where.line()), std::move(path)};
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

}  // namespace rattlebone
