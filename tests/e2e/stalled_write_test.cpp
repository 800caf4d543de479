// A caller whose terminal takes no more bytes, and the BBS ending the door
// meanwhile: the stalled write gives way to the signal at once.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

struct StallSignal {
    const char* name;
    int signal;
    ProcessEnd end;
};

const StallSignal kStallSignals[] = {
    {"Sigterm", SIGTERM, ProcessEnd::exited(143)},
    {"Sighup", SIGHUP, ProcessEnd::exited(3)},
};

void PrintTo(const StallSignal& s, std::ostream* out) {
    *out << s.name;
}

class StalledWrite : public ::testing::TestWithParam<StallSignal> {};

TEST_P(StalledWrite, EndsWithinASecondOfTheSignal) {
    RemoteDoor call(doorSysFor(), twoPlayerLedger(), /*drainLine=*/false);
    call.start();
    std::string keys = "n\r\r";
    for (int i = 0; i < 200; ++i) keys += "i\r\r";
    call.line.send(keys);
    // Long enough for the line to fill and the write to stall.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(call.door.running());
    call.door.signal(GetParam().signal);
    EXPECT_EQ(call.door.waitExit(1s), GetParam().end) << call.console.dump();
    EXPECT_EQ(call.ledger(), call.ledgerBefore);
    EXPECT_FALSE(call.directory().exists("door.ERR"));
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, StalledWrite, ::testing::ValuesIn(kStallSignals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rattlebone::testing
