/*
 * Keeps up to 64 candidates in fixed arrays as a binary heap with the lowest-ranked on top, so the
 * one to give up is found at once. A candidate stays in its slot while held; heap_ orders slot
 * numbers and placeOf_ is its inverse, so sifting moves only numbers. A slot from findName can be
 * given to remove or replace. Whatever changes a held name must also adjust its bucket count, on
 * which the quick refusal in findName rests.
 */
#include "ledger/candidate_heap.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rattlebone {

std::optional<std::size_t> CandidateHeap::findName(std::uint64_t hash,
                                                   const unsigned char* name) const {
    // A zero count is proof of absence, but a count above zero may come from another name in the
    // same bucket.
    if (!mayHold(hash)) return std::nullopt;
    for (std::size_t place = 0; place < size_; ++place) {
        const std::size_t slot = heap_[place];
        if (slots_[slot].nameHash == hash &&
            std::memcmp(slots_[slot].name.data(), name, PlayerRecord::kNameSize) == 0)
            return slot;
    }
    return std::nullopt;
}

void CandidateHeap::remove(std::size_t slot) {
    const std::size_t at = placeOf_[slot];
    // The count is found through the slot's own hash, so the slot must be one that is held.
    --buckets_[bucketOf(slots_[slot].nameHash)];
    --size_;
    freeSlots_[kCapacity - 1 - size_] = slot;
    if (at == size_) return;
    // The last of the heap takes the place and moves up or down to its own.
    const std::size_t moved = heap_[size_];
    heap_[at] = moved;
    placeOf_[moved] = at;
    siftUp(at);
    // At most one of the two sifts moves it. The place is read again because siftUp may have
    // changed it.
    siftDown(placeOf_[moved]);
}

void CandidateHeap::insert(const Candidate& candidate) {
    // The free slots are a stack: freeSlots_[0] up to the next free one,
    // freeSlots_[kCapacity - 1 - size_].
    const std::size_t slot = freeSlots_[kCapacity - 1 - size_];
    slots_[slot] = candidate;
    ++buckets_[bucketOf(candidate.nameHash)];
    heap_[size_] = slot;
    placeOf_[slot] = size_;
    ++size_;
    siftUp(size_ - 1);
}

void CandidateHeap::replaceWorst(const Candidate& candidate) {
    replace(heap_[0], candidate);
}

void CandidateHeap::replace(std::size_t slot, const Candidate& candidate) {
    --buckets_[bucketOf(slots_[slot].nameHash)];
    // The old name's bucket is counted down before this line overwrites its hash.
    slots_[slot] = candidate;
    ++buckets_[bucketOf(candidate.nameHash)];
    siftUp(placeOf_[slot]);
    siftDown(placeOf_[slot]);
}

void CandidateHeap::clear() {
    size_ = 0;
    // The stack is filled in reverse, so the first insert takes freeSlots_[63], which is slot 0.
    for (std::size_t i = 0; i < kCapacity; ++i) freeSlots_[i] = kCapacity - 1 - i;
    buckets_.fill(0);
}

std::vector<Candidate> CandidateHeap::ranked() const {
    std::vector<Candidate> list;
    list.reserve(size_);
    for (std::size_t place = 0; place < size_; ++place) list.push_back(slots_[heap_[place]]);
    std::sort(list.begin(), list.end(),
              [](const Candidate& a, const Candidate& b) { return a.ranksAbove(b); });
    return list;
}

void CandidateHeap::swap(std::size_t a, std::size_t b) {
    std::swap(heap_[a], heap_[b]);
    // Both inverse entries are renewed here, which keeps placeOf_ right through every sift.
    placeOf_[heap_[a]] = a;
    placeOf_[heap_[b]] = b;
}

void CandidateHeap::siftUp(std::size_t at) {
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        if (!below(at, parent)) return;
        swap(at, parent);
        at = parent;
    }
}

void CandidateHeap::siftDown(std::size_t at) {
    for (;;) {
        std::size_t lowest = at;
        // The lower of the two children must rise; raising the other would put it above a
        // lower-ranked one.
        for (std::size_t child : {2 * at + 1, 2 * at + 2})
            if (child < size_ && below(child, lowest)) lowest = child;
        if (lowest == at) return;
        swap(at, lowest);
        at = lowest;
    }
}

}  // namespace rattlebone
