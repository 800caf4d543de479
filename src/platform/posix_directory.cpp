/*
 * Looks up names, moves and copies files without replacing one, and finds where a path really
 * leads. The lookups answer with an empty or negative result when the system refuses, while the
 * move and the copy raise a DoorFailure. To those two a taken name is no failure but the result
 * false, and after success they pass the new path to syncDirectoryOf. targetPath follows links
 * through resolvedPath, and mayWrite judges the place it arrives at.
 */
#include "platform/posix_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/regular_file.h"
#include "text/text.h"

namespace rattlebone {
namespace {

// Bytes read and written at once by a copy.
constexpr std::size_t kCopyChunk = 256 * 1024;

// The directory part of a path, with its slash ("" for none), and the name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    return path.substr(folderOf(path).size());
}

}  // namespace

// Falls back to the path as given when the working directory cannot be told, so the result may
// still be relative; resolvedPath allows for that.
std::string PosixDirectory::absolute(const std::string& resolved) {
    if (resolved.empty() || resolved[0] == '/') return resolved;
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) return resolved;
    return std::string(here) + "/" + resolved;
}

FileService::EntryKind PosixDirectory::entryKind(const std::string& resolved) {
    struct stat info {};
    // lstat does not follow a link, so a dangling one is kOther and its name counts as taken.
    if (resolved.empty() || ::lstat(resolved.c_str(), &info) != 0)
        return FileService::EntryKind::kNone;
    return S_ISREG(info.st_mode) ? FileService::EntryKind::kRegularFile
                                 : FileService::EntryKind::kOther;
}

std::vector<std::string> PosixDirectory::spellingsOf(const std::string& path,
                                                     const std::string& resolved) {
    const std::string name = nameOf(resolved);
    if (name.empty()) return {};
    const std::string folder = folderOf(resolved);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    const std::string wanted = Text::upperCase(name);
    // The search runs in the resolved folder, but the results carry the caller's own prefix:
    // "node1/door.sys" gives "node1/DOOR.SYS", wherever node1 was resolved to.
    const std::string prefix = folderOf(path);
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName(entry->d_name);
        if (entryName.size() == wanted.size() && Text::upperCase(entryName) == wanted)
            found.push_back(prefix + std::string(entryName));
    }
    ::closedir(dir);
    // readdir promises no order; sorting keeps the choice of the first spelling in
    // FileSpellings::find steady.
    std::sort(found.begin(), found.end());
    return found;
}

bool PosixDirectory::renameIfFree(const std::string& from, const std::string& to, Where where) {
    // c_str() is read only up to a NUL, so such a name would quietly reach another file.
    if (from.empty() || to.empty() || from.find('\0') != std::string::npos ||
        to.find('\0') != std::string::npos)
        raiseFailure(FailureCode::kBadFileName, "no file can have this name", to, where);
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // A file system without the rename that never replaces (NFS among
        // them): a hard link under the new name, which fails when the name
        // is taken, then the old name removed.
        rc = ::link(from.c_str(), to.c_str());
        // For a moment the file has both names. When the old one cannot be removed the new one is
        // taken back, with errno saved first since the second unlink may change it.
        if (rc == 0 && ::unlink(from.c_str()) != 0) {
            const int err = errno;
            ::unlink(to.c_str());
            raiseSystemFailure(err, absolute(from), where);
        }
        if (rc != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
            // Nor hard links (a FAT or SMB share): the new name is looked
            // at first. Whoever calls this holds a lock that keeps the
            // door's other nodes from taking the name meanwhile.
            if (entryKind(to) != FileService::EntryKind::kNone) return false;
            rc = ::rename(from.c_str(), to.c_str());
        }
    }
    // errno is still that of the last rename or link to fail, and a name already taken shows as
    // EEXIST from either.
    if (rc != 0) {
        if (errno == EEXIST) return false;
        raiseSystemFailure(errno, absolute(from), where);
    }
    RegularFile::syncDirectoryOf(to);
    return true;
}

bool PosixDirectory::copyIfFree(const std::string& from, const std::string& to, Where where) {
    int in = RegularFile::open(from, O_RDONLY, absolute(from), where);
    struct stat info {};
    (void)::fstat(in, &info);
    // O_EXCL makes the test for a free name and the creation one step. The mask drops execute and
    // set-id bits: 0755 becomes 0644 before the umask.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                     info.st_mode & 0666);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        if (err == EEXIST) return false;
        raiseSystemFailure(err, absolute(to), where);
    }
    // The errno comes as an argument, read before the closes can change it. This call made `to`
    // itself, so the unlink removes its own partial copy.
    auto fail = [&](int err, const std::string& path) {
        ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        raiseSystemFailure(err, absolute(path), where);
    };
    std::string buffer(kCopyChunk, '\0');
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(errno, from);
        if (got == 0) break;
        // write may take fewer bytes than asked, so the rest goes out from `done` on.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) fail(errno, to);
            done += put;
        }
    }
    if (::fsync(out) != 0) fail(errno, to);
    ::close(in);
    // close can still report a write error, on NFS for one, so the copy counts as made only after
    // it.
    if (::close(out) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        raiseSystemFailure(err, absolute(to), where);
    }
    RegularFile::syncDirectoryOf(to);
    return true;
}

std::string PosixDirectory::resolvedPath(const std::string& resolved) {
    const std::string full = absolute(resolved);
    const std::string folder = folderOf(full);
    if (folder.empty()) return full;  // no working directory to tell
    // The last slash is cut, "/bbs/" to "/bbs", but not from "/" itself, which would leave
    // nothing.
    const std::filesystem::path written(folder.size() == 1 ? folder
                                                           : folder.substr(0, folder.size() - 1));
    std::error_code failed;
    // Only the folder is made canonical, and parts of it may be missing; the last component is put
    // back unresolved for targetPath to follow link by link.
    std::filesystem::path real = std::filesystem::weakly_canonical(written, failed);
    if (failed) real = written.lexically_normal();
    std::string result = real.string();
    if (result.empty() || result.back() != '/') result += '/';
    return result + nameOf(full);
}

std::string PosixDirectory::targetPath(const std::string& resolved) {
    std::string path = resolvedPath(resolved);
    // As many links as the kernel follows; a longer chain is a loop, which
    // any open of it reports.
    for (int hop = 0; hop < 40; ++hop) {
        char to[4096];
        const ssize_t length = ::readlink(path.c_str(), to, sizeof to);
        // Not a link, or nothing there: the path is the answer. A result that fills the buffer may
        // have been cut short, so it is not followed.
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof to) return path;
        const std::string link(to, static_cast<std::size_t>(length));
        // A relative link starts from the folder that holds it: /bbs/led pointing to ../data/led
        // gives /data/led.
        path = resolvedPath(link[0] == '/' ? link : folderOf(path) + link);
    }
    return path;
}

std::optional<FileService::Identity> PosixDirectory::identityOf(const std::string& resolved) {
    struct stat info {};
    if (resolved.empty() || ::stat(resolved.c_str(), &info) != 0) return std::nullopt;
    return FileService::Identity{static_cast<std::uint64_t>(info.st_dev),
                                 static_cast<std::uint64_t>(info.st_ino)};
}

bool PosixDirectory::mayWrite(const std::string& resolved) {
    // Judged at the end of the links, where a write would land. AT_EACCESS checks the effective
    // ids, as an open does, not the real ones.
    const std::string target = targetPath(resolved);
    if (::faccessat(AT_FDCWD, target.c_str(), F_OK, AT_EACCESS) == 0)
        return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
    const std::string folder = folderOf(target);
    // Making a file needs both write and search permission on its folder.
    return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK,
                       AT_EACCESS) == 0;
}

}  // namespace rattlebone
