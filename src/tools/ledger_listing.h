#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ledger/ledger_reader.h"

namespace rattlebone {

// The ledger's players as the sysop's tool prints them: an aligned table
// (the same on a terminal and in a pipe), or CSV or JSON for scripts.
// Names and dates are shown in UTF-8, trailing blanks removed.
class LedgerListing {
  public:
    enum class Format { kTable, kCsv, kJson };

    // The players as the score bulletins rank them: the largest account
    // first (one that is not a finite number counts as 0), equal accounts
    // in the ledger's order, a name that several records bear by its
    // first record only. At most `count`.
    static std::vector<LedgerRow> ranked(const std::vector<LedgerRow>& rows, std::size_t count);

    // The rows in their order; `ranks` puts each row's place (from 1)
    // first.
    static std::string rows(const std::vector<LedgerRow>& rows, Format format, bool ranks);
    // One player, field by field.
    static std::string one(const LedgerRow& row, Format format);

    // An account as the table shows it: the door's number text.
    static std::string accountText(double account);
};

}  // namespace rattlebone
