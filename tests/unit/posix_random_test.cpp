#include "platform/posix_random.h"

#include <gtest/gtest.h>

#include <vector>

namespace rattlebone::testing {
namespace {

std::vector<float> streamOf(PosixRandom& random, int count = 16) {
    std::vector<float> values;
    for (int i = 0; i < count; ++i) values.push_back(random.next());
    return values;
}

// Two sources seeded by the system at the same moment, as two nodes
// starting together are, give different streams; every value in [0, 1).
TEST(PosixRandom, SystemSeedsDifferEvenAtTheSameMoment) {
    std::vector<std::vector<float>> streams;
    for (int source = 0; source < 8; ++source) {
        PosixRandom random;
        random.seedFromSystem();
        streams.push_back(streamOf(random));
        for (float value : streams.back()) {
            EXPECT_GE(value, 0.0f);
            EXPECT_LT(value, 1.0f);
        }
    }
    for (std::size_t a = 0; a < streams.size(); ++a)
        for (std::size_t b = a + 1; b < streams.size(); ++b) EXPECT_NE(streams[a], streams[b]);
}

// A seed of the door's own gives the same stream every time, and seeds a
// second apart differ.
TEST(PosixRandom, AGivenSeedRepeatsItsStream) {
    PosixRandom first, again, next;
    first.seed(36000);
    again.seed(36000);
    next.seed(36001);
    const std::vector<float> stream = streamOf(first);
    EXPECT_EQ(streamOf(again), stream);
    EXPECT_NE(streamOf(next), stream);
}

}  // namespace
}  // namespace rattlebone::testing
