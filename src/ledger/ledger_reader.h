#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ledger/ledger_check.h"
#include "ledger/player_record.h"
#include "ledger/repeated_names.h"
#include "platform/file_service.h"

namespace rattlebone {

// A player's record and where it is in the ledger.
struct LedgerRow {
    std::uint64_t record = 0;  // counted from 1
    PlayerRecord player;
};

// What one pass over the file read.
struct LedgerExtent {
    std::uint64_t records = 0;  // whole records
    std::string tail;           // the bytes of a torn last record (0 to 49)
};

// What the first passes over a ledger file found: its size and shape, and
// the names that several records may bear.
struct LedgerSurvey {
    LedgerExtent extent;
    std::uint64_t written = 0;    // whole records that are not all zero bytes
    std::uint64_t misshapen = 0;  // of those, the ones with no date's shape
    RepeatedNames repeated{0};

    // A file is a ledger unless it has bytes but no whole record, or more
    // than half of its written records have a date field that has no
    // date's shape (LedgerField::hasDateShape): a ledger however damaged
    // still has its players' dates where the door writes them, and another
    // kind of file (a text, random bytes) has next to none.
    bool isLedger() const {
        if (extent.records == 0) return extent.tail.empty();
        return misshapen * 2 <= written;
    }
};

// Reads a ledger file that is there through the file service, in chunks
// of records from beginning to end, in the same memory whatever its size.
class LedgerReader {
  public:
    // Records read at once.
    static constexpr std::uint64_t kChunk = 2048;

    // A chunk of whole records, the first of them numbered `first`.
    using ChunkSink = std::function<void(std::uint64_t first, std::span<const unsigned char>)>;

    LedgerReader(FileService& files, std::string ledgerName)
        : files_(files), ledgerName_(std::move(ledgerName)) {}

    using RowSink = std::function<void(const LedgerRow&)>;
    // Each record of a chunk (its first numbered `first`) that has a name.
    static void forEachRow(std::uint64_t first, std::span<const unsigned char> chunk,
                           const RowSink& take);

    // One pass: every whole record, in order.
    LedgerExtent readAll(const ChunkSink& take);
    // The first passes, for a check to follow; the first of them hands
    // every chunk to `take` too.
    LedgerSurvey survey(const ChunkSink& take = {});
    // The check's pass over a surveyed file, its chunks handed to `take`
    // too: the findings and the mended file go to the sinks as they are
    // made. The number of findings.
    std::uint64_t check(const LedgerSurvey& survey, const std::string& today,
                        const LedgerCheck::FindingSink& findings,
                        const LedgerCheck::ByteSink& mended = {}, const ChunkSink& take = {});

  private:
    FileService& files_;
    std::string ledgerName_;
};

}  // namespace rattlebone
