#include "ledger/repeated_names.h"

#include <algorithm>

#include "ledger/ledger_field.h"

namespace rattlebone {
namespace {

// The filter's largest size, and the bits it gives each name of a pass:
// about 12 bits, one set in each of a block's eight words, let through
// a few names in a thousand that no other record bears.
constexpr std::uint64_t kFilterBytes = std::uint64_t{3} << 20;
constexpr std::uint64_t kBlockBits = 512;
constexpr std::uint64_t kBitsPerName = 12;
constexpr std::uint64_t kMostBlocks = kFilterBytes * 8 / kBlockBits;

// Every bit of a 64-bit value spread over all the others (MurmurHash3's
// finalizer), so that each part of the result can be used on its own.
std::uint64_t mixed(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ull;
    return value ^ (value >> 33);
}

// A number from 0 to `range` - 1 out of 32 bits.
std::uint64_t scaled(std::uint64_t bits32, std::uint64_t range) {
    return (bits32 * range) >> 32;
}

}  // namespace

RepeatedNames::RepeatedNames(std::uint64_t records) {
    const std::uint64_t blocksNeeded = std::max<std::uint64_t>(
        1, (records * kBitsPerName + kBlockBits - 1) / kBlockBits);
    passes_ = static_cast<std::size_t>((blocksNeeded + kMostBlocks - 1) / kMostBlocks);
    blocks_ = (blocksNeeded + passes_ - 1) / passes_;
    table_.assign(16, 0);
    quick_.assign(4096 / 64, 0);
    quickMask_ = 4096 - 1;
}

void RepeatedNames::startPass(std::size_t pass) {
    settle();
    pass_ = pass;
    filter_.assign(blocks_ * (kBlockBits / 64), 0);
}

void RepeatedNames::add(const unsigned char* name) {
    const std::uint64_t hash = LedgerField::nameHash(name);
    const std::uint64_t spread = mixed(hash);
    if (passes_ > 1 && scaled(spread >> 32, passes_) != pass_) return;
    // The block is fetched now and weighed a few names later, so that the
    // waits for memory overlap.
    std::uint64_t* block = filter_.data() + scaled(spread & 0xFFFFFFFF, blocks_) * 8;
    __builtin_prefetch(block, 1);
    if (waiting_ == kAhead) {
        weigh(ahead_[head_]);
        head_ = (head_ + 1) % kAhead;
        --waiting_;
    }
    ahead_[(head_ + waiting_) % kAhead] = {hash, spread, block};
    ++waiting_;
}

void RepeatedNames::weigh(const Pending& name) {
    // Six bits of a second mix pick the bit in each word.
    const std::uint64_t bits = mixed(name.spread ^ 0x9E3779B97F4A7C15ull);
    bool seen = true;
    for (unsigned word = 0; word < 8; ++word) {
        const std::uint64_t bit = std::uint64_t{1} << ((bits >> (6 * word)) & 63);
        seen = seen && (name.block[word] & bit) != 0;
        name.block[word] |= bit;
    }
    if (seen) hold(name.hash);
}

void RepeatedNames::settle() {
    // In the order they came: a name's later record finds its first's bits.
    for (; waiting_ > 0; --waiting_) {
        weigh(ahead_[head_]);
        head_ = (head_ + 1) % kAhead;
    }
}

void RepeatedNames::finish() {
    settle();
    filter_.clear();
    filter_.shrink_to_fit();
    // A bit for each of the hashes held, in about 64 bits a hash (at least
    // 4,096 bits: it stays in the processor's nearest cache).
    std::uint64_t bits = 4096;
    while (bits < size() * 64) bits *= 2;
    quick_.assign(bits / 64, 0);
    quickMask_ = bits - 1;
    auto mark = [&](std::uint64_t hash) {
        const std::uint64_t bit = hash & quickMask_;
        quick_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    };
    if (holdsZero_) mark(0);
    for (std::uint64_t hash : table_)
        if (hash != 0) mark(hash);
}

void RepeatedNames::hold(std::uint64_t hash) {
    if (hash == 0) {
        holdsZero_ = true;
        return;
    }
    if (holds(hash)) return;
    if ((held_ + 1) * 2 > table_.size()) {
        // Half full at most: twice the room, every hash placed again.
        std::vector<std::uint64_t> old(table_.size() * 2, 0);
        old.swap(table_);
        held_ = 0;
        for (std::uint64_t kept : old)
            if (kept != 0) hold(kept);
    }
    const std::size_t mask = table_.size() - 1;
    std::size_t at = static_cast<std::size_t>(mixed(hash)) & mask;
    while (table_[at] != 0) at = (at + 1) & mask;
    table_[at] = hash;
    ++held_;
}

bool RepeatedNames::holds(std::uint64_t hash) const {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(mixed(hash)) & mask;; at = (at + 1) & mask) {
        if (table_[at] == hash) return true;
        if (table_[at] == 0) return false;
    }
}

bool RepeatedNames::mayRepeat(std::uint64_t hash) const {
    // Most names are held by no bit of the quick filter.
    const std::uint64_t bit = hash & quickMask_;
    if ((quick_[bit >> 6] & (std::uint64_t{1} << (bit & 63))) == 0) return false;
    return hash == 0 ? holdsZero_ : holds(hash);
}

}  // namespace rattlebone
