/*
 * Turns ledger rows into table, CSV or JSON text and passes it to a sink in pieces. For a table
 * each row goes through `measure` first, which only widens the columns; `add` then formats the
 * rows, with the opening text ahead of the first, and `finish` closes the output and hands on what
 * is still pending. A rank takes the place of the record number in a table, but stands beside it
 * in CSV and JSON.
 */
#include "tools/ledger_listing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ledger/ledger_field.h"
#include "text/number_text.h"

namespace rattlebone {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kGap = "  ";
// Output handed on at once.
constexpr std::size_t kPiece = 64 * 1024;

struct Column {
    const char* heading;
    bool right;
};

const Column kHeadings[] = {
    {"Record", true}, {"Player", false}, {"Last play", false}, {"Plays", true}, {"Account", true},
};

// The width of a shown field in columns: one for each UTF-8 character.
std::size_t columns(const std::string& utf8) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts as one
    // column though it is two bytes.
    std::size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::string padded(const std::string& text, std::size_t width, bool right) {
    const std::size_t used = columns(text);
    // A text wider than its column, as in a row that was not measured, is written whole; returning
    // here also keeps the unsigned `width - used` from wrapping.
    if (used >= width) return text;
    const std::string fill(width - used, ' ');
    return right ? fill + text : text + fill;
}

// The shortest text that reads back as the same double.
std::string exactNumber(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

// A CSV field. A text that starts as a formula would in a spreadsheet
// ("=", "+", "-", "@", or a tab or carriage return before one) gets an
// apostrophe before it, inside quotes, so that it is read as text.
std::string csvField(const std::string& text, bool isText) {
    // `isText` is false for numbers, so an account of -250 stays a number and gets no apostrophe.
    const bool formula = isText && !text.empty() &&
                         (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                          text[0] == '\t' || text[0] == '\r');
    bool quote = formula;
    for (char c : text) quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
    if (!quote) return text;
    // With the closing quote, =A1 becomes "'=A1", and a"b becomes "a""b", each inner quote being
    // doubled.
    std::string quoted = formula ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

Json asJson(const LedgerRow& row, std::uint64_t rank) {
    Json entry;
    // Places count from 1, so rank 0 means none and the key is left out. Keys come out in the
    // order they are set here.
    if (rank > 0) entry["rank"] = rank;
    entry["record"] = row.record;
    entry["name"] = LedgerField::shown(row.player.name);
    entry["date"] = LedgerField::shown(row.player.date);
    entry["playsToday"] = row.player.playsToday;
    // JSON has no NaN or infinity: such an account is null.
    if (std::isfinite(row.player.account))
        entry["account"] = row.player.account;
    else
        entry["account"] = nullptr;
    return entry;
}

// An object of the array, indented as a whole array's dump(2) has it.
std::string arrayEntry(const Json& entry) {
    std::string text = entry.dump(2);
    // The opening brace is indented here and each later line after its line break, which puts the
    // keys four blanks in.
    std::string out = "  ";
    for (char c : text) {
        out += c;
        if (c == '\n') out += "  ";
    }
    return out;
}

}  // namespace

LedgerListing::LedgerListing(Format format, bool ranks, Sink out)
    : format_(format), ranks_(ranks), out_(std::move(out)) {
    // The headings give the least widths, so a table without rows still has a proper heading line.
    for (std::size_t i = 0; i < kColumns; ++i)
        widths_[i] = columns(i == 0 && ranks ? "Rank" : kHeadings[i].heading);
}

std::string LedgerListing::accountText(double account) {
    // A whole account of fewer than 16 digits is its digits in the door's
    // number text too: written as an integer, which is quicker.
    if (std::abs(account) < 1e15 && account == std::trunc(account)) {
        // Below 1e15 the cast to long long is exact: 1234.0 gives "1234". NaN and infinity fail
        // the test above and, like 2.5, go on to NumberText.
        char buffer[24];
        const auto [end, error] =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(account));
        if (error == std::errc{}) return std::string(buffer, end);
    }
    std::string text = NumberText::ofDouble(account);
    return text.front() == ' ' ? text.substr(1) : text;
}

// The cells follow the order of kHeadings, and `add` relies on 1 and 2 being the name and the
// date. `exact` keeps the account's full precision for CSV; the table has the door's number text.
LedgerListing::Cells LedgerListing::cellsOf(const LedgerRow& row, bool exact) {
    const PlayerRecord& p = row.player;
    return {std::to_string(row.record), LedgerField::shown(p.name), LedgerField::shown(p.date),
            std::to_string(p.playsToday),
            exact ? exactNumber(p.account) : accountText(p.account)};
}

// Has no effect once the heading has been relied on: rows measured after the first `add` would
// widen only the lines still to come, out of step with those above.
void LedgerListing::measure(const LedgerRow& row, std::uint64_t rank) {
    if (format_ != Format::kTable) return;
    Cells cells = cellsOf(row, false);
    if (ranks_) cells[0] = std::to_string(rank);
    for (std::size_t i = 0; i < kColumns; ++i) widths_[i] = std::max(widths_[i], columns(cells[i]));
}

void LedgerListing::put(const std::string& text) {
    pending_ += text;
    // The sink gets a piece as soon as 64 KiB or more is pending; a shorter rest waits for
    // `finish`.
    if (pending_.size() >= kPiece) {
        out_(pending_);
        pending_.clear();
    }
}

void LedgerListing::start() {
    // `add` calls this for each row, and `finish` for a table or CSV that may have had none, so
    // only the first call writes.
    if (started_) return;
    started_ = true;
    if (format_ == Format::kJson) return put("[\n");
    if (format_ == Format::kCsv)
        return put(ranks_ ? "rank,record,name,date,plays,account\n"
                          : "record,name,date,plays,account\n");
    std::string line;
    for (std::size_t i = 0; i < kColumns; ++i) {
        if (i > 0) line += kGap;
        line += padded(i == 0 && ranks_ ? "Rank" : kHeadings[i].heading, widths_[i],
                       kHeadings[i].right);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    put(line + "\n");
}

void LedgerListing::add(const LedgerRow& row, std::uint64_t rank) {
    start();
    ++count_;
    if (format_ == Format::kJson) {
        // The comma goes before each entry but the first, because a row cannot know whether
        // another follows it.
        put((count_ > 1 ? ",\n" : "") + arrayEntry(asJson(row, ranks_ ? rank : 0)));
        return;
    }
    Cells cells = cellsOf(row, format_ == Format::kCsv);
    std::string line;
    if (format_ == Format::kCsv) {
        if (ranks_) line = std::to_string(rank) + ",";
        for (std::size_t i = 0; i < kColumns; ++i)
            line += (i > 0 ? "," : "") + csvField(cells[i], i == 1 || i == 2);
        return put(line + "\n");
    }
    if (ranks_) cells[0] = std::to_string(rank);
    for (std::size_t i = 0; i < kColumns; ++i) {
        if (i > 0) line += kGap;
        line += padded(cells[i], widths_[i], kHeadings[i].right);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    put(line + "\n");
}

void LedgerListing::finish() {
    // `start` runs for JSON only from `add`, so without rows the opening bracket is not yet
    // written and the whole empty array goes out here.
    if (format_ == Format::kJson) {
        if (count_ == 0)
            put("[]\n");
        else
            put("\n]\n");
    } else {
        start();
    }
    if (!pending_.empty()) out_(pending_);
    pending_.clear();
}

std::string LedgerListing::rows(const std::vector<LedgerRow>& rows, Format format, bool ranks) {
    std::string out;
    // The sink refers to the local `out`, which is complete only after `finish`.
    LedgerListing listing(format, ranks, [&](const std::string& text) { out += text; });
    for (std::size_t i = 0; i < rows.size(); ++i) listing.measure(rows[i], i + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) listing.add(rows[i], i + 1);
    listing.finish();
    return out;
}

std::string LedgerListing::one(const LedgerRow& row, Format format) {
    // A single player is a bare object in JSON, not an array of one; CSV still has its heading
    // line.
    if (format == Format::kJson) return asJson(row, 0).dump(2) + "\n";
    if (format == Format::kCsv) return rows({row}, Format::kCsv, false);
    const Cells line = cellsOf(row, false);
    return "Player:     " + line[1] + "\n" + "Record:     " + line[0] + "\n" +
           "Last play:  " + line[2] + "\n" + "Plays:      " + line[3] + "\n" +
           "Account:    " + line[4] + "\n";
}

}  // namespace rattlebone
