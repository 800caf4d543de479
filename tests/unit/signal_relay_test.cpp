// The signals a BBS sends a running door, as the relay keeps them for the
// next poll point: a hang-up wins over a termination asked for before or
// after it, so a caller who has gone is always ended as a lost carrier.

#include "platform/signal_relay.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <ostream>
#include <vector>

namespace rattlebone {
namespace {

struct Sequence {
    const char* name;
    std::vector<int> sent;
    int kept;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

class SignalRelayOrder : public ::testing::TestWithParam<Sequence> {};

TEST_P(SignalRelayOrder, KeepsTheSignalThatDecidesTheEnd) {
    SignalRelay relay;
    relay.drainWakes();
    (void)relay.take();
    for (int signal : GetParam().sent) ASSERT_EQ(std::raise(signal), 0);
    // Each signal woke the waits.
    pollfd wake{relay.wakeDescriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&wake, 1, 0), 1);
    relay.drainWakes();
    EXPECT_EQ(relay.pending(), GetParam().kept);
    EXPECT_EQ(relay.take(), GetParam().kept);
    EXPECT_EQ(relay.pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalRelayOrder,
                         ::testing::Values(Sequence{"TermThenHup", {SIGTERM, SIGHUP}, SIGHUP},
                                           Sequence{"HupThenTerm", {SIGHUP, SIGTERM}, SIGHUP},
                                           Sequence{"IntThenTerm", {SIGINT, SIGTERM}, SIGINT},
                                           Sequence{"TermAlone", {SIGTERM}, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rattlebone
