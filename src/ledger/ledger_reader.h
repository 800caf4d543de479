#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ledger/ledger_check.h"
#include "ledger/player_record.h"
#include "platform/file_service.h"

namespace rattlebone {

// A player's record and where it is in the ledger.
struct LedgerRow {
    std::uint64_t record = 0;  // counted from 1
    PlayerRecord player;
};

// The ledger as one pass over the file read it.
struct LedgerContents {
    std::vector<LedgerRow> players;  // every record with a name, in order
    std::vector<LedgerFinding> findings;
    std::uint64_t records = 0;  // whole records
    std::string mended;         // the mended file, when read for a repair
};

// Reads a ledger file that is there through the file service, in chunks
// of records, from beginning to end.
class LedgerReader {
  public:
    LedgerReader(FileService& files, std::string ledgerName)
        : files_(files), ledgerName_(std::move(ledgerName)) {}

    // The players and what is wrong with the file; `today` and `mending`
    // as for LedgerCheck.
    LedgerContents read(const std::string& today, bool mending);

    // The file's every byte but those of the records named `name` (the
    // ledger's form of it), whose numbers go to `dropped`. A torn last
    // record stays as it is.
    std::string bytesWithout(const std::string& name, std::vector<std::uint64_t>& dropped);

  private:
    FileService& files_;
    std::string ledgerName_;
};

}  // namespace rattlebone
