#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rattlebone {

// The names that more than one record of a ledger may bear, found in the
// same small memory whatever the ledger's size, before its records are
// weighed in order: a name whose hash is not among them is borne by one
// record only, and only the records of the names held here need to be
// remembered to find a name's later records.
//
// Each pass over the ledger puts the names of its part of the hashes
// through a Bloom filter of 64-byte blocks (one cache line a name); a name
// that finds its bits set already, because it came before or by chance
// (a few in a thousand), is held by its hash. A ledger of up to about two
// million records takes one pass, a larger one a pass for each further
// two million. What is held grows with the number of names that several
// records bear, not with the ledger.
class RepeatedNames {
  public:
    // For a ledger of `records` whole records.
    explicit RepeatedNames(std::uint64_t records);

    // The passes it takes: each sees every record, and weighs its part.
    std::size_t passes() const { return passes_; }
    // Pass `pass` (from 0) begins.
    void startPass(std::size_t pass);
    // The 30 bytes of a record's name, in file order, in each pass; a
    // record with no name is not added.
    void add(const unsigned char* name);
    // After the last pass: the filter's memory is given back. Only then
    // may mayRepeat be asked.
    void finish();

    // False when no other record bears a name of this hash (a hash of
    // LedgerField::nameHash).
    bool mayRepeat(std::uint64_t hash) const;
    // The hashes held.
    std::size_t size() const { return held_ + (holdsZero_ ? 1 : 0); }

  private:
    // A name whose block is on its way from memory.
    struct Pending {
        std::uint64_t hash = 0;
        std::uint64_t spread = 0;
        std::uint64_t* block = nullptr;
    };
    static constexpr std::size_t kAhead = 8;

    void weigh(const Pending& name);
    // Weighs the names still waiting.
    void settle();
    void hold(std::uint64_t hash);
    bool holds(std::uint64_t hash) const;

    std::size_t passes_ = 1;
    std::size_t pass_ = 0;
    std::vector<std::uint64_t> filter_;  // blocks of 8 words
    std::uint64_t blocks_ = 1;
    std::array<Pending, kAhead> ahead_{};
    std::size_t head_ = 0;
    std::size_t waiting_ = 0;
    // An open-addressing set of the hashes held (0 marks a free slot).
    std::vector<std::uint64_t> table_;
    std::size_t held_ = 0;
    bool holdsZero_ = false;
    // After the passes: a bit for each hash held, looked at first.
    std::vector<std::uint64_t> quick_;
    std::uint64_t quickMask_ = 0;
};

}  // namespace rattlebone
