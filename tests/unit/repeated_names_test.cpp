// The names a survey holds as possibly repeated: every name that several
// records bear, whatever the ledger's size and however many passes it
// takes, and only a few in a thousand of the others.

#include "ledger/repeated_names.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "ledger/ledger_field.h"
#include "ledger/player_record.h"

namespace rattlebone::testing {
namespace {

using Name = std::array<unsigned char, PlayerRecord::kNameSize>;

// The name of player n, blank-padded as the ledger holds it.
Name nameOf(std::uint64_t n) {
    Name name;
    name.fill(' ');
    char text[32];
    const int length = std::snprintf(text, sizeof text, "PLAYER %llu",
                                     static_cast<unsigned long long>(n));
    std::memcpy(name.data(), text, static_cast<std::size_t>(length));
    return name;
}

// Ledgers of distinct names, every 1,000th name borne again by a record
// at the end: one pass, and one that takes several.
TEST(RepeatedNames, HoldsEveryRepeatedNameAndFewOthers) {
    for (std::uint64_t players : {std::uint64_t{5000}, std::uint64_t{2'300'000}}) {
        SCOPED_TRACE(std::to_string(players) + " players");
        const std::uint64_t again = players / 1000;
        RepeatedNames repeated(players + again);
        if (players > 2'000'000) {
            EXPECT_GT(repeated.passes(), 1u);
        } else {
            EXPECT_EQ(repeated.passes(), 1u);
        }
        for (std::size_t pass = 0; pass < repeated.passes(); ++pass) {
            repeated.startPass(pass);
            for (std::uint64_t n = 1; n <= players; ++n) repeated.add(nameOf(n).data());
            for (std::uint64_t n = 1; n <= again; ++n) repeated.add(nameOf(n * 1000).data());
        }
        repeated.finish();
        for (std::uint64_t n = 1; n <= again; ++n)
            ASSERT_TRUE(repeated.mayRepeat(LedgerField::nameHash(nameOf(n * 1000).data()))) << n;
        std::uint64_t others = 0;
        for (std::uint64_t n = 1; n <= players; ++n)
            if (n % 1000 != 0 && repeated.mayRepeat(LedgerField::nameHash(nameOf(n).data())))
                ++others;
        EXPECT_LT(others, players / 100) << others << " names held that no other record bears";
        EXPECT_EQ(repeated.size(), again + others);
    }
}

}  // namespace
}  // namespace rattlebone::testing
