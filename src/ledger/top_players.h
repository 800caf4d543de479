#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/candidate_heap.h"
#include "platform/file_service.h"

namespace rattlebone {

// The players the score bulletins show, read from the ledger in the same
// small memory whatever its size: the ten largest accounts, equal accounts
// in the ledger's order, and a name that several records bear counted once,
// by its first record (the one a check-in finds).
//
// The records are read in fixed chunks from the last to the first, keeping
// the best-ranked candidates in a CandidateHeap. Reading backwards settles
// the names: a candidate is thrown out when an earlier record of its name
// comes, so every candidate left at the first record is the first of its
// name. Records are dropped for want of room only below a bound (the
// highest the lowest candidate has been while the heap was full), so the
// candidates left above it are exactly the next places. Only a ledger with
// about a heapful of later records that rank above their names' first ones
// leaves fewer than ten above it; another pass then looks below it.
class TopPlayers {
  public:
    static constexpr std::size_t kPlaces = 10;

    // One line of the list, as shown.
    struct Standing {
        std::string name;  // trailing blanks removed
        double account = 0;
        std::string date;  // of the last play, MM-DD-YYYY
    };

    explicit TopPlayers(FileService& files) : files_(files) {}

    // At most kPlaces players, the first place first, from the ledger's
    // whole records, read through its open handle.
    std::vector<Standing> read(int ledgerHandle);
    // The same order to any depth: the places from the first on, handed to
    // `take` as they are settled, until `places` have been or no player is
    // left. Each pass over the ledger settles about fifty places (the
    // heap's room less the later records of a name that outrank its first),
    // in the same memory whatever the depth.
    void rank(int ledgerHandle, std::uint64_t places,
              const std::function<void(const Candidate&)>& take);

    // Where a record stands in the order.
    struct Rank {
        double account;
        std::uint64_t number;
    };
    // A ledger field as shown: trailing blanks (and the zeros of a field
    // never written) removed, and any control byte made harmless, so that
    // no name can carry an escape sequence into the bulletins or the page.
    static std::string shown(std::string_view field);

    static bool ranksAbove(const Rank& a, const Rank& b) {
        return Candidate::ranksAbove(a.account, a.number, b.account, b.number);
    }

  private:
    // One pass over records `count` down to 1, leaving in heap_ the
    // best-ranked first records of their names among those that do not
    // rank above `ceiling`, and in `floor` the best-ranked one dropped for
    // want of room.
    void pass(int ledgerHandle, std::uint64_t count, const std::optional<Rank>& ceiling,
              std::optional<Rank>& floor);

    // Where a pass stands.
    struct Scan {
        bool limited = false;  // only records that do not rank above `ceiling`
        Rank ceiling{0, 0};
        bool full = false;  // the heap is full, its lowest candidate `worst`
        Rank worst{0, 0};
        bool dropped = false;  // a record was dropped, none ranking above `bound`
        Rank bound{0, 0};
    };
    // Weighs a record that bears a candidate's name or may become one.
    void takeIn(Scan& scan, const Rank& rank, std::uint64_t hash, const unsigned char* bytes);

    FileService& files_;
    CandidateHeap heap_;
};

}  // namespace rattlebone
