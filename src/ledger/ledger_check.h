#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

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
// - an account that is not a finite number, or is negative: set to 0, the
//   broke account that the door restarts at 250 at the next play;
// - a date that is no calendar date: set to today with no plays counted
//   today, so the player's next call is that day's first play;
// - a negative count of plays today: set to 0.
//
// Memory grows with the number of distinct names, not with the file: a
// long run of zero bytes is one finding, and its records are not kept.
class LedgerCheck {
  public:
    // `today` (MM-DD-YYYY) is the date a mended record gets in place of
    // one that is no date; `mending` keeps the mended file's bytes.
    LedgerCheck(std::string today, bool mending);

    // The file's next whole records, in file order.
    void add(std::span<const unsigned char> records);
    // After the last whole record: the bytes that follow it (0 to 49).
    void finish(std::uint64_t tailBytes);

    // Whole records seen.
    std::uint64_t records() const { return records_; }
    const std::vector<LedgerFinding>& findings() const { return findings_; }
    // The mended file, when mending: every record kept, in its order.
    const std::string& mended() const { return mended_; }

  private:
    void addRecord(std::span<const unsigned char> bytes);
    void closeEmptyRun();
    void note(std::uint64_t record, std::string problem, std::string mend);

    std::string today_;
    bool mending_;
    std::uint64_t records_ = 0;
    // The run of never-written records being read, if any (first, last).
    std::uint64_t emptyFrom_ = 0;
    std::uint64_t emptyTo_ = 0;
    // The record number of each name's first record.
    std::unordered_map<std::string, std::uint64_t> firstOf_;
    std::vector<LedgerFinding> findings_;
    std::string mended_;
};

}  // namespace rattlebone
