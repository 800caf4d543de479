// The bulletins' working set: at most 64 candidates, the lowest-ranked at
// hand, each found again by its name. Driven by random operations and
// checked after each against a plain list of the same candidates.

#include "ledger/candidate_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace rattlebone::testing {
namespace {

// Applies the same random changes to a CandidateHeap and to a plain vector, and compares the two
// after each step. The running number tells the candidates apart, so comparing lists of numbers
// compares the whole ranking, ties included. A slot from findName is used at once, before another
// change to the heap.
Candidate candidate(std::uint64_t number, double account, std::uint64_t hash) {
    Candidate c;
    c.number = number;
    c.account = account;
    c.nameHash = hash;
    const std::string name = "NAME " + std::to_string(hash);
    // The copy stops at the field's size. The longest name made here is 25 bytes: 5 for "NAME "
    // and up to 20 digits of a 64-bit hash.
    std::memcpy(c.name.data(), name.data(), std::min(name.size(), c.name.size()));
    return c;
}

std::vector<std::uint64_t> numbers(const std::vector<Candidate>& list) {
    std::vector<std::uint64_t> out;
    for (const Candidate& c : list) out.push_back(c.number);
    return out;
}

TEST(CandidateHeap, KeepsTheOrderAndFindsEveryNameThroughRandomChanges) {
    // The seed is fixed, so one build goes through the same changes on each run and a failing step
    // can be reached again.
    std::mt19937_64 random(64);
    CandidateHeap heap;
    std::vector<Candidate> plain;
    std::uint64_t next = 1;
    // Hashes share their high bits (the heap's buckets) now and then.
    auto hashOf = [&] {
        // The shift binds before the '|': a draw of 5 with next at 9 gives 0x5000000000000009.
        // Such hashes have one of eight values in their top four bits and differ in the low ones.
        return random() % 3 == 0 ? (random() % 8) << 60 | next : random();
    };
    for (int step = 0; step < 20000; ++step) {
        // 0 removes and 1 replaces; 2 and 3 insert, or replace the lowest once the heap is full.
        // As inserts outnumber removals, the heap fills up. With nothing held, 0 and 1 insert too.
        const int what = static_cast<int>(random() % 4);
        // Accounts from a few values, so that ties are common.
        const Candidate fresh = candidate(next++, static_cast<double>(random() % 12), hashOf());
        if (what == 0 && !plain.empty()) {
            const std::size_t pick = random() % plain.size();
            const auto slot = heap.findName(plain[pick].nameHash, plain[pick].name.data());
            ASSERT_TRUE(slot.has_value());
            heap.remove(*slot);
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(pick));
        } else if (what == 1 && !plain.empty()) {
            const std::size_t pick = random() % plain.size();
            const auto slot = heap.findName(plain[pick].nameHash, plain[pick].name.data());
            ASSERT_TRUE(slot.has_value());
            heap.replace(*slot, fresh);
            plain[pick] = fresh;
        } else if (!heap.full()) {
            heap.insert(fresh);
            plain.push_back(fresh);
        } else {
            // The comparison is turned round, so the "smallest" is the candidate that the others
            // rank above.
            auto worst = std::min_element(plain.begin(), plain.end(),
                                          [](const Candidate& a, const Candidate& b) {
                                              return b.ranksAbove(a);
                                          });
            EXPECT_EQ(heap.worst().number, worst->number);
            heap.replaceWorst(fresh);
            *worst = fresh;
        }
        ASSERT_EQ(heap.size(), plain.size());
        ASSERT_LE(heap.size(), CandidateHeap::kCapacity);
        std::vector<Candidate> sorted = plain;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Candidate& a, const Candidate& b) { return a.ranksAbove(b); });
        // std::sort does not keep equal elements in order, so this needs ranksAbove to decide
        // between candidates with the same account.
        ASSERT_EQ(numbers(heap.ranked()), numbers(sorted)) << "step " << step;
        if (!plain.empty()) {
            EXPECT_EQ(heap.worst().number, sorted.back().number);
        }
        for (const Candidate& held : plain) {
            // Checked in one direction: it must be true for a held hash, and nothing is asked of
            // it here for others.
            ASSERT_TRUE(heap.mayHold(held.nameHash));
            const auto slot = heap.findName(held.nameHash, held.name.data());
            ASSERT_TRUE(slot.has_value());
        }
        // A name that is not held is not found, whatever its hash shares.
        const Candidate absent = candidate(0, 0, hashOf());
        EXPECT_FALSE(heap.findName(absent.nameHash, absent.name.data()).has_value());
    }
}

TEST(CandidateHeap, ClearedItHoldsNothing) {
    CandidateHeap heap;
    // Numbers up to the capacity leave the hashes' high bits at zero, so all of these share them.
    for (std::uint64_t n = 1; n <= CandidateHeap::kCapacity; ++n) heap.insert(candidate(n, 5, n));
    EXPECT_TRUE(heap.full());
    heap.clear();
    EXPECT_EQ(heap.size(), 0u);
    EXPECT_FALSE(heap.mayHold(1));
    EXPECT_TRUE(heap.ranked().empty());
    // The cleared heap can be filled again, and none of the old candidates come back with the new
    // one.
    heap.insert(candidate(9, 1, 9));
    EXPECT_EQ(numbers(heap.ranked()), std::vector<std::uint64_t>{9});
}

}  // namespace
}  // namespace rattlebone::testing
