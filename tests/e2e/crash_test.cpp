// The built door dying of a fault in the middle of a call (SIGSEGV, and
// SIGABRT as an assertion raises it): both terminals are given back as they
// were found (the sysop's main screen and modes, the caller's line modes and
// the file status flags the BBS shares, on each open file description when
// standard input and output are two), and the door still ends as killed by
// the signal.

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/call_helpers.h"
#include "support/door_process.h"
#include "support/pty_terminal.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kQuestion[] = "Do you want ANSI? (y/n):";

std::string door32Config() {
    return "TEST BBS\r\nSYSOP\r\n\r\nDOOR32.SYS\r\nDOOR32\r\nRATLBONE.BBS\r\nRATLBONE.SCR\r\n3\r\n"
           "NO\r\n";
}

// A serial caller (comm type 1) on `handle`; -1 for standard input and
// output.
std::string door32(const std::string& handle) {
    return "1\r\n" + handle +
           "\r\n38400\r\nTEST BBS 1.0\r\n1\r\nJane Caller\r\nJANE CALLER\r\n50\r\n45\r\n1\r\n1\r\n";
}

bool nonBlocking(int descriptor) {
    return (::fcntl(descriptor, F_GETFL) & O_NONBLOCK) != 0;
}

void expectModesAsBefore(const termios& after, const termios& before) {
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before.c_cc)));
}

// The door's crashes in these runs leave no core file behind (the limit
// is lowered for the test's children); the signal still shows in the
// status. The signal is sent from outside, so that under the address
// sanitizer too it reaches the door's handler (the sanitizer leaves a
// handler the program installs in place) rather than the sanitizer's report
// of a real fault.
class CoreLimit {
  public:
    CoreLimit() {
        ::getrlimit(RLIMIT_CORE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ~CoreLimit() { ::setrlimit(RLIMIT_CORE, &saved_); }
    CoreLimit(const CoreLimit&) = delete;
    CoreLimit& operator=(const CoreLimit&) = delete;

  private:
    rlimit saved_{};
};

// Where the terminals are. kConsole: the sysop's console drawn on its own
// pty, the caller on another one handed down as descriptor 7. kCallerOnStdio:
// a board that runs the door with the caller's pty as its standard input
// and output, where nothing meant for a sysop's screen may reach the
// caller. `split`: standard input and output are two open file descriptions
// of the terminal (as a shell's < and > make them), not one.
struct Layout {
    const char* name;
    bool console;
    bool split;
};

const Layout kLayouts[] = {
    {"Console", true, false},
    {"ConsoleSplit", true, true},
    {"CallerOnStdio", false, false},
    {"CallerOnStdioSplit", false, true},
};

struct Fault {
    const char* name;
    int signal;
};

const Fault kFaults[] = {{"Sigsegv", SIGSEGV}, {"Sigabrt", SIGABRT}};

// The descriptions the door gets as its standard input and output: two
// opened apart, or the terminal's one (twice).
struct StandardStreams {
    StandardStreams(const PtyTerminal& terminal, bool split)
        : input(split ? ::open(terminal.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)
                      : terminal.slaveDescriptor()),
          output(split ? ::open(terminal.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)
                       : terminal.slaveDescriptor()),
          owned(split) {}
    ~StandardStreams() {
        if (!owned) return;
        ::close(input);
        ::close(output);
    }
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

    const int input;
    const int output;
    const bool owned;
};

class DoorCrash : public ::testing::TestWithParam<std::tuple<Layout, Fault>> {
  protected:
    // Takes what the door wrote last into every terminal.
    static void drain(DoorProcess& door) {
        for (int pass = 0; pass < 10; ++pass) door.pump();
        door.console().feed(100ms);
    }

    CoreLimit noCores_;
};

TEST_P(DoorCrash, TerminalsAreGivenBackAndTheSignalShows) {
    const auto& [layout, fault] = GetParam();
    PtyTerminal sysop;
    PtyTerminal caller(25, 80, PtyTerminal::Encoding::kCp437);
    PtyTerminal& standard = layout.console ? sysop : caller;
    const StandardStreams streams(standard, layout.split);
    const termios sysopBefore = sysop.slaveModes();
    const termios callerBefore = caller.slaveModes();
    // The descriptions of the caller's line, whose flags the door changes.
    const std::vector<int> line = layout.console ? std::vector<int>{caller.slaveDescriptor()}
                                                 : std::vector<int>{streams.input, streams.output};
    for (int description : line) ASSERT_FALSE(nonBlocking(description));

    DoorProcess door(standard);
    if (layout.split) {
        door.passDescriptor(streams.input, STDIN_FILENO);
        door.passDescriptor(streams.output, STDOUT_FILENO);
    }
    door.directory().write("door.cfg", door32Config());
    if (layout.console) {
        door.attach(caller);
        door.passDescriptor(caller.slaveDescriptor(), 7);
        door.directory().write("DOOR32.SYS", door32("7"));
        door.start({"--console", "door.cfg"});
        ASSERT_TRUE(waitOn(door, caller, [](const PtyTerminal& t) { return t.contains(kQuestion); }))
            << caller.dump();
        ASSERT_TRUE(door.waitForConsole("[ALT-D]")) << sysop.dump();
        // The call has both terminals as a crash finds them.
        ASSERT_TRUE(sysop.alternateScreen());
        ASSERT_TRUE(sysop.applicationKeys());
        ASSERT_FALSE(sysop.slaveModes().c_lflag & ICANON);
    } else {
        door.directory().write("DOOR32.SYS", door32("-1"));
        door.start({"door.cfg"});
        ASSERT_TRUE(door.waitForConsole(kQuestion)) << caller.dump();
    }
    ASSERT_FALSE(caller.slaveModes().c_lflag & ICANON);
    for (int description : line) ASSERT_TRUE(nonBlocking(description));

    door.signal(fault.signal);
    EXPECT_EQ(door.waitExit(), ProcessEnd::signalled(fault.signal));
    drain(door);

    if (layout.console) {
        EXPECT_FALSE(sysop.alternateScreen());
        EXPECT_FALSE(sysop.applicationKeys());
        EXPECT_TRUE(sysop.cursorVisible());
        // The attributes of the last paint (the status bar's colours) are
        // reset as the main screen comes back.
        const std::string& sent = sysop.received();
        const std::string last = sent.substr(std::min(sent.size(), sent.rfind("\x1b[?1049l")));
        EXPECT_TRUE(last.find("\x1b[m") != std::string::npos ||
                    last.find("\x1b[0m") != std::string::npos)
            << last.size();
        expectModesAsBefore(sysop.slaveModes(), sysopBefore);
    } else {
        EXPECT_EQ(caller.received().find("\x1b[?1049"), std::string::npos);
        EXPECT_EQ(caller.received().find("\x1b[?25h"), std::string::npos);
    }
    SCOPED_TRACE("the caller's line");
    expectModesAsBefore(caller.slaveModes(), callerBefore);
    for (int description : line) EXPECT_FALSE(nonBlocking(description)) << description;
}

INSTANTIATE_TEST_SUITE_P(Call, DoorCrash,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace rattlebone::testing
