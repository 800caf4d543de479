// How the sysop's shell is started so that EXIT leaves it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell_start.h"

namespace rattlebone {
namespace {

// A file that cannot be opened gives an empty string, so the text checks fail instead of the
// helper.
std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps only the permission bits. A path that cannot be examined gives 0, which matches neither
// mode expected below.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// bash gets --rcfile, a POSIX shell ENV (the sysop's ENV kept in the file
// for it to read), any other shell nothing; the file is the door's alone
// and goes with the start.
TEST(ShellStart, TeachesExitToBashAndPosixShellsOnly) {
    // The process number keeps test runs that go on at the same time out of each other's
    // directory.
    const std::filesystem::path temporary =
        std::filesystem::temp_directory_path() / ("shell-start-" + std::to_string(::getpid()));
    std::filesystem::create_directory(temporary);
    // The ENV value holds a dollar sign, a blank and quotes to try the quoting. TMPDIR sends the
    // start file into this test's own directory, where leftovers can be seen.
    const std::vector<std::string> door = {"HOME=/home/sysop", "ENV=$HOME/my 'rc'",
                                           "TMPDIR=" + temporary.string()};
    struct Case {
        const char* program;
        const char* word;
        bool rcfile;  // --rcfile FILE
        bool env;     // ENV=FILE
    };
    for (const Case& c : {Case{"/bin/bash", "EXIT", true, false},
                          Case{"/usr/bin/dash", "EXIT", false, true},
                          Case{"/bin/sh", "EXIT", false, true},
                          Case{"/usr/bin/zsh", "exit", false, false},
                          Case{"/usr/bin/fish", "exit", false, false}}) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(ShellStart::exitWord(c.program), c.word);
        std::string file;
        {
            // The inner block ends start's life before the last two checks, which look at what its
            // destructor leaves behind.
            const ShellStart start(c.program, door);
            file = start.startFile();
            std::vector<std::string> arguments = {c.program};
            if (c.rcfile) arguments.insert(arguments.end(), {"--rcfile", file});
            EXPECT_EQ(start.arguments(), arguments);
            std::vector<std::string> environment = door;
            if (c.env) {
                // Entry 1 of door is the sysop's ENV, so this relies on the order above. The new
                // ENV is expected at the end of the list.
                environment.erase(environment.begin() + 1);
                environment.push_back("ENV=" + file);
            }
            EXPECT_EQ(start.environment(), environment);
            if (!c.rcfile && !c.env) {
                EXPECT_EQ(file, "");
                continue;
            }
            const std::filesystem::path path(file);
            // The file sits in a directory of its own below TMPDIR, hence two steps up.
            EXPECT_EQ(path.parent_path().parent_path(), temporary);
            EXPECT_EQ(modeOf(file), 0600u);
            EXPECT_EQ(modeOf(path.parent_path().string()), 0700u);
            const std::string text = contents(file);
            EXPECT_TRUE(text.ends_with("EXIT() { exit \"$@\"; }\n")) << text;
            // bash reads the --rcfile file in place of ~/.bashrc, so the file has to load that
            // itself. For a POSIX shell each quote in the old ENV is written as '\'' and $HOME
            // stays unexpanded.
            const std::string first = c.rcfile ? "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n"
                                               : "ENV='$HOME/my '\\''rc'\\'''; export ENV\n";
            EXPECT_TRUE(text.starts_with(first)) << text;
        }
        EXPECT_FALSE(std::filesystem::exists(file));
        // The file's own directory must be gone too, not just the file.
        EXPECT_TRUE(std::filesystem::is_empty(temporary));
    }
    std::filesystem::remove_all(temporary);
}

}  // namespace
}  // namespace rattlebone
