#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ledger/ledger_reader.h"

namespace rattlebone {

// The ledger's players as the sysop's tool prints them: an aligned table
// (the same on a terminal and in a pipe), or CSV or JSON for scripts.
// Names and dates are shown in UTF-8, trailing blanks removed.
//
// The rows are written as they come, in pieces to `out`, and none is
// kept: a table's columns are as wide as the widest of the rows measured
// before the first is written (a first pass over the ledger).
class LedgerListing {
  public:
    enum class Format { kTable, kCsv, kJson };
    using Sink = std::function<void(const std::string&)>;

    // `ranks` puts each row's place (from 1) first.
    LedgerListing(Format format, bool ranks, Sink out);

    // A row the table is to be wide enough for.
    void measure(const LedgerRow& row, std::uint64_t rank = 0);
    // The next row; `rank` is its place when ranked.
    void add(const LedgerRow& row, std::uint64_t rank = 0);
    // After the last row: the rest of the output, whatever was written.
    void finish();
    std::uint64_t count() const { return count_; }

    // The rows in their order, whole (what show prints, and the tests).
    static std::string rows(const std::vector<LedgerRow>& rows, Format format, bool ranks);
    // One player, field by field.
    static std::string one(const LedgerRow& row, Format format);

    // An account as the table shows it: the door's number text.
    static std::string accountText(double account);

  private:
    static constexpr std::size_t kColumns = 5;
    using Cells = std::array<std::string, kColumns>;

    static Cells cellsOf(const LedgerRow& row, bool exact);
    void start();
    void put(const std::string& text);

    Format format_;
    bool ranks_;
    Sink out_;
    std::array<std::size_t, kColumns> widths_{};
    bool started_ = false;
    std::uint64_t count_ = 0;
    std::string pending_;
};

}  // namespace rattlebone
