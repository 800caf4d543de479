// One whole remote call of the built door under valgrind's memcheck: no
// invalid access, no use of an undefined value, no leak.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

TEST(Valgrind, AWholeRemoteCallRunsClean) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build does not run under valgrind";
#endif
    const std::string valgrind = findProgram("valgrind");
    if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";

    RemoteDoor call;
    const std::string log = (call.directory() / "valgrind.log").string();
    call.door.setLauncher({valgrind, "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                           "--track-origins=yes", "--log-file=" + log});
    call.start();
    ASSERT_TRUE(call.lineShows("Do you want ANSI? (y/n):", 30s)) << call.console.dump();
    // ANSI, the title, the instructions, then quit at the first bet: the
    // check-in, the store and the closing lines.
    call.line.send("y\r");
    ASSERT_TRUE(call.lineShows("to continue <--", 30s)) << call.line.dump();
    call.line.send("\ri\r");
    ASSERT_TRUE(call.lineShows("to continue <--", 30s)) << call.line.dump();
    call.line.send("\rq\r");
    EXPECT_EQ(call.door.waitExit(40s), ProcessEnd::exited(0))
        << call.directory().read("valgrind.log");
    EXPECT_TRUE(call.line.contains("Now Returning to BBS")) << call.line.dump();
    const std::string report = call.directory().read("valgrind.log");
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
    // The play was stored: the caller's record changed, the other's not.
    EXPECT_EQ(call.ledger().size(), call.ledgerBefore.size());
    EXPECT_EQ(call.ledger().substr(0, 50), call.ledgerBefore.substr(0, 50));
    EXPECT_NE(call.ledger(), call.ledgerBefore);
}

}  // namespace
}  // namespace rattlebone::testing
