#include "platform/posix_file_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>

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
    // A file size limit stands in for a full disk: writes beyond it fail
    // (with the signal it raises ignored) after the first part has gone.
    auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    int code = failureOf([&] { rt.files().replaceFile("RATLBONE.BBS", std::string(100000, 'n')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(code, FailureCode::kDiskFull);
    EXPECT_EQ(readWholeFile(rt.path("RATLBONE.BBS")), old);
    EXPECT_EQ(namesIn(rt.directory()), std::set<std::string>{"RATLBONE.BBS"});
}

}  // namespace
}  // namespace rattlebone::testing
