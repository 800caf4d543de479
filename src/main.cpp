#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <string>

#include "door/door_call.h"
#include "platform/posix_runtime.h"

using rattlebone::ExitStatus;

namespace {

std::string joinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (!text.empty()) text += ' ';
        text += argv[i];
    }
    std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::string commandLine = joinArguments(argc, argv);
    if (commandLine.empty()) {
        std::fputs("NO CONFIGURATION FILE GIVEN\n", stdout);
        return static_cast<int>(ExitStatus::kEmptyCommandLine);
    }
    bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    std::string upper = commandLine;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool local = upper == "LOCAL";
    if (local && !terminal) {
        std::fputs("rattlebone: a LOCAL game needs a terminal on standard input and output\n",
                   stderr);
        return static_cast<int>(ExitStatus::kNoTerminal);
    }

    ExitStatus status = ExitStatus::kFailure;
    try {
        rattlebone::PosixRuntime runtime(commandLine, !terminal);
        std::string why;
        if (!runtime.start(why)) {
            std::fprintf(stderr, "rattlebone: %s\n", why.c_str());
            return static_cast<int>(ExitStatus::kNoTerminal);
        }
        rattlebone::DoorCall call(runtime);
        status = call.run();
    } catch (const std::exception& error) {
        // The runtime has given the terminal back by the time this runs.
        std::fprintf(stderr, "rattlebone: internal error: %s\n", error.what());
        status = ExitStatus::kFailure;
    }
    return static_cast<int>(status);
}
