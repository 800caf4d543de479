#include "platform/posix_file_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/door_failure.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()))) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    return out;
}

int failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DoorFailure& failure) {
        return failure.code;
    }
    return 0;
}

// The failure an action raises; code 0 when it raises none.
DoorFailure raisedBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const DoorFailure& failure) {
        return failure;
    }
    return {};
}

// Sets a file size limit, which stands in for a full disk: writes beyond it
// fail (with the signal it raises ignored) after the part below it has gone.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : savedSignal_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    bool ok() const { return ok_; }

  private:
    void (*savedSignal_)(int);
    rlimit saved_{};
    bool ok_ = false;
};

// The files the door reads are taken only when they are regular files of a
// sane size: a device or a FIFO would be read without end (or block in the
// open), so each fails at once, naming the file and saying what it is.
TEST(FilesRead, OnlyRegularFilesWithinTheirLimitAreRead) {
    ScriptedRuntime rt;
    ASSERT_EQ(::mkfifo(rt.path("FIFO").c_str(), 0644), 0);
    std::filesystem::create_directory(rt.path("ADIR"));
    writeFile(rt.path("BIG"), std::string(PosixFileService::kMaxTextFileSize + 1, 'x'));
    writeFile(rt.path("FULL"), std::string(PosixFileService::kMaxTextFileSize, 'x'));
    struct Case {
        const char* path;
        bool text;  // a text file, else a record file
        int code;
        std::string why;  // the reason the sysop is given
    };
    const Case cases[] = {
        {"/dev/zero", true, FailureCode::kPathFileAccess,
         "it is a character device, not a regular file"},
        {"/dev/zero", false, FailureCode::kPathFileAccess,
         "it is a character device, not a regular file"},
        {"FIFO", true, FailureCode::kPathFileAccess, "it is a FIFO, not a regular file"},
        {"FIFO", false, FailureCode::kPathFileAccess, "it is a FIFO, not a regular file"},
        {"ADIR", true, FailureCode::kPathFileAccess, "Is a directory"},
        {"BIG", true, FailureCode::kPathFileAccess, "it is larger than 1 MiB"},
        {"MISSING", true, FailureCode::kFileNotFound, "No such file or directory"},
        {"FULL", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.text ? " as text" : " as records"));
        DoorFailure failure = raisedBy([&] {
            FileGuard file(rt.files(), c.text ? rt.files().openTextInput(c.path)
                                              : rt.files().openRecordFile(c.path, 50));
            if (c.text) rt.files().readLine(file.handle());
        });
        EXPECT_EQ(failure.code, c.code);
        if (c.code == 0) continue;
        const std::string path = c.path[0] == '/' ? c.path : rt.path(c.path);
        EXPECT_EQ(failure.sysopLine(), "the call failed " + path + ": " + c.why);
        EXPECT_EQ(rt.files().openCount(), 0);
    }
}

// A record that reaches past the end and cannot be written whole (the disk
// fills inside it) is taken back off: the ledger is cut back to its length
// before the write and holds the whole records it held.
TEST(WriteRecord, ARecordTheDiskCannotHoldIsCutBack) {
    ScriptedRuntime rt;
    const std::string ledger(150, 'L');
    struct Case {
        const char* what;
        std::string before;  // the file's bytes before the write
        std::uint64_t record;
    };
    const Case cases[] = {
        {"a new record after the last", ledger, 4},
        {"a record over a torn tail", ledger + std::string(20, 't'), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(rt.path("crapuser.dat"), c.before);
        DoorFailure failure;
        {
            FileGuard file(rt.files(), rt.files().openRecordFile("crapuser.dat", 50));
            FileSizeLimit limit(ledger.size() + 30);
            ASSERT_TRUE(limit.ok());
            const std::string record(50, 'N');
            failure = raisedBy([&] {
                rt.files().writeRecord(
                    file.handle(), c.record,
                    std::span(reinterpret_cast<const unsigned char*>(record.data()),
                              record.size()));
            });
        }
        EXPECT_EQ(failure.code, FailureCode::kDiskFull);
        // The rest of the record met the limit itself, and says so.
        EXPECT_EQ(failure.error, EFBIG);
        EXPECT_EQ(failure.path, rt.path("crapuser.dat"));
        EXPECT_EQ(readWholeFile(rt.path("crapuser.dat")).size(), c.before.size());
        EXPECT_EQ(readWholeFile(rt.path("crapuser.dat")).substr(0, ledger.size()), ledger);
    }
}

// A write over a record that puts down only part of it is finished where it
// stopped, so the record is whole however many parts it takes; when the
// rest cannot be written, the failure is the one the write met, and the
// ledger keeps its length.
TEST(WriteRecord, AWriteCutShortIsFinishedOrFailsAsItDid) {
    struct Case {
        const char* what;
        // What each call of the write does: write at most n bytes (n > 0),
        // or fail with errno -n; the calls after these write all they are
        // given.
        std::vector<int> calls;
        int error;  // the failure reported; 0 for a record written whole
    };
    const Case cases[] = {
        {"half, then the rest", {25}, 0},
        {"a byte at a time", std::vector<int>(49, 1), 0},
        {"interrupted, then part, then the rest", {-EINTR, 30}, 0},
        {"part, then an I/O error", {20, -EIO}, EIO},
        {"part, then a full disk", {20, -ENOSPC}, ENOSPC},
        {"part, then the quota", {20, 10, -EDQUOT}, EDQUOT},
    };
    const std::string ledger = std::string(50, 'A') + std::string(50, 'B') + std::string(50, 'C');
    const std::string record(50, 'N');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRuntime rt;
        writeFile(rt.path("crapuser.dat"), ledger);
        std::size_t call = 0;
        rt.fileService().setPositionedWrite(
            [&](int fd, const void* bytes, std::size_t count, off_t offset) -> ssize_t {
                const int step = call < c.calls.size() ? c.calls[call] : 0;
                ++call;
                if (step < 0) {
                    errno = -step;
                    return -1;
                }
                if (step > 0) count = std::min(count, static_cast<std::size_t>(step));
                return ::pwrite(fd, bytes, count, offset);
            });
        DoorFailure failure = raisedBy([&] {
            FileGuard file(rt.files(), rt.files().openRecordFile("crapuser.dat", 50));
            rt.files().writeRecord(
                file.handle(), 2,
                std::span(reinterpret_cast<const unsigned char*>(record.data()), record.size()));
        });
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(failure.code, c.error == 0 ? 0 : failureCodeFromErrno(c.error));
        EXPECT_EQ(readWholeFile(rt.path("crapuser.dat")).size(), ledger.size());
        if (c.error != 0) continue;
        EXPECT_EQ(readWholeFile(rt.path("crapuser.dat")),
                  ledger.substr(0, 50) + record + ledger.substr(100));
    }
}

TEST(ReplaceFile, NewFileIsPutInPlaceWholeAndReadableByAll) {
    ScriptedRuntime rt;
    const std::string contents = std::string("\x1b[0m\r\n", 6) + std::string(200000, 'x');
    rt.files().replaceFile("NEW.BBS", contents);
    EXPECT_EQ(readWholeFile(rt.path("NEW.BBS")), contents);
    struct stat info {};
    ASSERT_EQ(::stat(rt.path("NEW.BBS").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(namesIn(rt.directory()), std::set<std::string>{"NEW.BBS"});
    // An absolute path is used as it is; an empty file is a file too.
    rt.files().replaceFile(rt.path("EMPTY.SCR"), "");
    EXPECT_TRUE(std::filesystem::exists(rt.path("EMPTY.SCR")));
    EXPECT_EQ(readWholeFile(rt.path("EMPTY.SCR")), "");
}

TEST(ReplaceFile, OldFileStaysWholeUntilTheNewOneTakesItsName) {
    ScriptedRuntime rt;
    const std::string path = rt.path("RATLBONE.BBS");
    writeFile(path, "the old bulletin, every byte of it");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // A BBS in the middle of showing the old bulletin.
    int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    rt.files().replaceFile("RATLBONE.BBS", "the new one");

    // Written in place, the open file would now hold the new text or a
    // truncated mix; replaced by a rename, it is still the old file whole.
    EXPECT_EQ(readAll(reader), "the old bulletin, every byte of it");
    ::close(reader);
    EXPECT_EQ(readWholeFile(path), "the new one");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);  // the sysop's permissions are kept
    EXPECT_EQ(namesIn(rt.directory()), std::set<std::string>{"RATLBONE.BBS"});
}

TEST(ReplaceFile, ReaderOnlyEverSeesOneWholeVersion) {
    ScriptedRuntime rt;
    const std::string path = rt.path("RATLBONE.SCR");
    const std::string longer(150000, 'L');
    const std::string shorter(20000, 's');
    rt.files().replaceFile("RATLBONE.SCR", longer);
    std::atomic<bool> done{false};
    int torn = 0;
    std::thread reader([&] {
        for (bool last = false; !last;) {
            last = done.load();
            std::string seen = readWholeFile(path);
            if (seen != longer && seen != shorter) ++torn;
        }
    });
    for (int i = 0; i < 100; ++i)
        rt.files().replaceFile("RATLBONE.SCR", i % 2 == 0 ? shorter : longer);
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(readWholeFile(path), longer);
    EXPECT_EQ(namesIn(rt.directory()), std::set<std::string>{"RATLBONE.SCR"});
}

TEST(ReplaceFile, FailureLeavesTheOldFileAndNoTemporary) {
    ScriptedRuntime rt;
    const std::string old = "the old bulletin";
    writeFile(rt.path("RATLBONE.BBS"), old);
    std::filesystem::create_directory(rt.path("ADIR"));
    struct Case {
        const char* what;
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"an empty path", "", FailureCode::kBadFileName},
        {"a path ending in a slash", "ADIR/", FailureCode::kBadFileName},
        {"a missing directory", "NOWHERE/RATLBONE.BBS", FailureCode::kFileNotFound},
        {"a directory in the way", "ADIR", FailureCode::kPathFileAccess},
        {"a file for a directory", "RATLBONE.BBS/X", FailureCode::kPathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf([&] { rt.files().replaceFile(c.path, "new text"); }), c.code);
        EXPECT_EQ(namesIn(rt.directory()), (std::set<std::string>{"ADIR", "RATLBONE.BBS"}));
        EXPECT_TRUE(namesIn(rt.path("ADIR")).empty());
        EXPECT_EQ(readWholeFile(rt.path("RATLBONE.BBS")), old);
    }
}

TEST(ReplaceFile, DiskFillingUpPartWayLeavesTheOldFileWhole) {
    ScriptedRuntime rt;
    const std::string old = "the old bulletin";
    writeFile(rt.path("RATLBONE.BBS"), old);
    int code = 0;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        code = failureOf([&] { rt.files().replaceFile("RATLBONE.BBS", std::string(100000, 'n')); });
    }

    EXPECT_EQ(code, FailureCode::kDiskFull);
    EXPECT_EQ(readWholeFile(rt.path("RATLBONE.BBS")), old);
    EXPECT_EQ(namesIn(rt.directory()), std::set<std::string>{"RATLBONE.BBS"});
}

// A replacement written in parts: nothing of it is seen until it is put in
// place whole; closed before that, the old file stays and no temporary is
// left; the handle is gone once it is in place.
TEST(ReplaceFile, WrittenInPartsIsSeenWholeOrNotAtAll) {
    ScriptedRuntime rt;
    FileService& files = rt.files();
    const std::string old = "the old bulletin";
    writeFile(rt.path("RATLBONE.BBS"), old);
    for (bool putInPlace : {false, true}) {
        SCOPED_TRACE(putInPlace ? "put in place" : "closed first");
        const int handle = files.openReplacement("RATLBONE.BBS");
        files.write(handle, "part one, ");
        files.write(handle, "part two");
        EXPECT_EQ(readWholeFile(rt.path("RATLBONE.BBS")), old);
        EXPECT_EQ(namesIn(rt.directory()).size(), 2u);  // the temporary beside it
        if (putInPlace)
            files.putInPlace(handle);
        else
            files.close(handle);
        EXPECT_EQ(readWholeFile(rt.path("RATLBONE.BBS")), putInPlace ? "part one, part two" : old);
        EXPECT_EQ(namesIn(rt.directory()), std::set<std::string>{"RATLBONE.BBS"});
        EXPECT_EQ(files.openCount(), 0);
    }
}

}  // namespace
}  // namespace rattlebone::testing
