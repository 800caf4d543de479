#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/account_rule.h"
#include "ledger/player_record.h"
#include "ledger/repeated_names.h"

namespace rattlebone {

// One thing wrong with the ledger file, and what a repair does about it.
struct LedgerFinding {
    std::uint64_t record = 0;  // the first record it concerns, counted from 1
    std::string problem;       // "record 7: the same name as record 3, ..."
    std::string mend;          // "dropped"
};

// Looks through a ledger file's bytes in order for what the door would
// stumble over or never reach, and can make the mended file as it goes:
//
// - a torn tail (a last record cut short): cut off;
// - records never written (all zero bytes) and records with no name:
//   dropped, as they name no player;
// - a name that an earlier record has already: dropped, since a check-in
//   and the bulletins only ever use the first record of a name;
// - an account the door does not play with as it is (see
//   AccountRule::held: not a number, infinite, negative, or
//   1E+16 or more): set to 0, the broke account that the door restarts at
//   250 at the next play;
// - a date that is no calendar date: set to today with no plays counted
//   today, so the player's next call is that day's first play;
// - a negative count of plays today: set to 0.
//
// Each finding and the mended file's bytes are handed on as they are made,
// in the file's order, and none is kept: the memory is that of the names
// that RepeatedNames holds, whatever the size of the file.
class LedgerCheck {
  public:
    using FindingSink = std::function<void(const LedgerFinding&)>;
    using ByteSink = std::function<void(std::string_view)>;

    // `today` (MM-DD-YYYY) is the date a mended record gets in place of
    // one that is no date; `repeated` has seen the same file, and outlives
    // the check; `mended`, when given, gets the mended file in pieces.
    LedgerCheck(std::string today, const RepeatedNames& repeated, FindingSink findings,
                ByteSink mended = {});

    // The file's next whole records, in file order.
    void add(std::span<const unsigned char> records);
    // After the last whole record: the bytes that follow it (0 to 49).
    void finish(std::uint64_t tailBytes);

    // Whole records seen, and the findings made.
    std::uint64_t records() const { return records_; }
    std::uint64_t findings() const { return findings_; }

  private:
    void addRecord(const unsigned char* bytes);
    // True when an earlier record bears the name of this one, whose number
    // is `number`; the earlier one's number in `first`.
    bool repeats(const unsigned char* bytes, std::uint64_t number, std::uint64_t& first);
    void closeEmptyRun();
    void note(std::uint64_t record, std::string problem, std::string mend);
    void keep(const unsigned char* bytes, std::size_t size);
    void flush();

    // A name that may repeat, and its first record.
    struct Seen {
        std::uint64_t record = 0;  // 0 for a free slot
        std::uint64_t hash = 0;
        std::array<unsigned char, PlayerRecord::kNameSize> name{};
    };
    void place(const Seen& seen);

    std::string today_;
    const RepeatedNames& repeated_;
    FindingSink findingSink_;
    ByteSink mendedSink_;
    std::uint64_t records_ = 0;
    std::uint64_t findings_ = 0;
    // The run of never-written records being read, if any (first, last).
    std::uint64_t emptyFrom_ = 0;
    std::uint64_t emptyTo_ = 0;
    // An open-addressing table of the names that may repeat, sized for
    // every one that RepeatedNames holds.
    std::vector<Seen> seen_;
    std::size_t held_ = 0;
    std::string pending_;  // mended bytes not yet handed on
};

}  // namespace rattlebone
