#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ledger/player_record.h"

namespace rattlebone {

// A ledger record that may stand in the score bulletins: where it is, its
// account, its plays today, and its name and date fields as they are on
// the disk.
struct Candidate {
    std::uint64_t number = 0;  // the record's number, from 1
    double account = 0;        // a damaged account counts as 0
    std::uint64_t nameHash = 0;
    std::array<unsigned char, PlayerRecord::kNameSize> name{};
    std::array<unsigned char, PlayerRecord::kDateSize> date{};
    std::int16_t plays = 0;

    // The bulletins' order: the larger account first, and of equal
    // accounts the earlier record.
    static bool ranksAbove(double account, std::uint64_t number, double otherAccount,
                           std::uint64_t otherNumber) {
        return account > otherAccount || (account == otherAccount && number < otherNumber);
    }
    bool ranksAbove(const Candidate& other) const {
        return ranksAbove(account, number, other.account, other.number);
    }
};

// At most kCapacity candidates in fixed storage, the lowest-ranked at hand
// (a binary heap), each found again by its name: the working set of the
// search for the bulletins' players, the same size whatever the ledger's.
class CandidateHeap {
  public:
    static constexpr std::size_t kCapacity = 64;

    CandidateHeap() { clear(); }

    std::size_t size() const { return size_; }
    bool full() const { return size_ == kCapacity; }
    // The lowest-ranked candidate; the heap must not be empty.
    const Candidate& worst() const { return slots_[heap_[0]]; }

    // False when no candidate's name has this hash; true when one may.
    bool mayHold(std::uint64_t hash) const { return buckets_[bucketOf(hash)] != 0; }
    // The slot of the candidate with this name, if one is held.
    std::optional<std::size_t> findName(std::uint64_t hash, const unsigned char* name) const;
    void remove(std::size_t slot);
    // Adds a candidate; the heap must not be full.
    void insert(const Candidate& candidate);
    // Puts `candidate` in the place of the lowest-ranked one, or of the one
    // in `slot`.
    void replaceWorst(const Candidate& candidate);
    void replace(std::size_t slot, const Candidate& candidate);
    void clear();

    // The candidates held, the highest-ranked first.
    std::vector<Candidate> ranked() const;

  private:
    // A count per bucket of the names' hashes: most records' names are no
    // candidate's, and one look at the count says so.
    static constexpr std::size_t kBucketBits = 12;
    static std::size_t bucketOf(std::uint64_t hash) { return hash >> (64 - kBucketBits); }

    bool below(std::size_t a, std::size_t b) const {
        return slots_[heap_[b]].ranksAbove(slots_[heap_[a]]);
    }
    void swap(std::size_t a, std::size_t b);
    void siftUp(std::size_t at);
    void siftDown(std::size_t at);

    std::array<Candidate, kCapacity> slots_{};
    std::array<std::size_t, kCapacity> heap_{};     // slots, the lowest-ranked first
    std::array<std::size_t, kCapacity> placeOf_{};  // each slot's place in heap_
    std::array<std::size_t, kCapacity> freeSlots_{};
    std::size_t size_ = 0;
    std::array<std::uint8_t, std::size_t{1} << kBucketBits> buckets_{};
};

}  // namespace rattlebone
