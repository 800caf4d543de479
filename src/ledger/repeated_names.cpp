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
}

void RepeatedNames::startPass(std::size_t pass) {
    pass_ = pass;
    filter_.assign(blocks_ * (kBlockBits / 64), 0);
}

void RepeatedNames::add(const unsigned char* name) {
    const std::uint64_t hash = LedgerField::nameHash(name);
    const std::uint64_t spread = mixed(hash);
    if (passes_ > 1 && scaled(spread >> 32, passes_) != pass_) return;
    std::uint64_t* block = filter_.data() + scaled(spread & 0xFFFFFFFF, blocks_) * 8;
    // Six bits of a second mix pick the bit in each word.
    const std::uint64_t bits = mixed(spread ^ 0x9E3779B97F4A7C15ull);
    bool seen = true;
    for (unsigned word = 0; word < 8; ++word) {
        const std::uint64_t bit = std::uint64_t{1} << ((bits >> (6 * word)) & 63);
        seen = seen && (block[word] & bit) != 0;
        block[word] |= bit;
    }
    if (seen) hold(hash);
}

void RepeatedNames::finish() {
    filter_.clear();
    filter_.shrink_to_fit();
}

void RepeatedNames::hold(std::uint64_t hash) {
    if (hash == 0) {
        holdsZero_ = true;
        return;
    }
    if (mayRepeat(hash)) return;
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

bool RepeatedNames::mayRepeat(std::uint64_t hash) const {
    if (hash == 0) return holdsZero_;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(mixed(hash)) & mask;; at = (at + 1) & mask) {
        if (table_[at] == hash) return true;
        if (table_[at] == 0) return false;
    }
}

}  // namespace rattlebone
