#include "ledger/ledger_check.h"

#include <algorithm>
#include <cmath>

#include "ledger/ledger_field.h"
#include "ledger/player_record.h"
#include "text/number_text.h"

namespace rattlebone {
namespace {

std::string recordText(std::uint64_t record) {
    return "record " + std::to_string(record);
}

std::string accountText(double account) {
    std::string text = NumberText::ofDouble(account);
    return text.front() == ' ' ? text.substr(1) : text;
}

}  // namespace

LedgerCheck::LedgerCheck(std::string today, bool mending)
    : today_(std::move(today)), mending_(mending) {}

void LedgerCheck::note(std::uint64_t record, std::string problem, std::string mend) {
    findings_.push_back({record, std::move(problem), std::move(mend)});
}

void LedgerCheck::add(std::span<const unsigned char> records) {
    for (std::size_t at = 0; at + PlayerRecord::kSize <= records.size(); at += PlayerRecord::kSize)
        addRecord(records.subspan(at, PlayerRecord::kSize));
}

void LedgerCheck::closeEmptyRun() {
    if (emptyFrom_ == 0) return;
    std::string which = emptyFrom_ == emptyTo_ ? recordText(emptyFrom_)
                                               : "records " + std::to_string(emptyFrom_) + " to " +
                                                     std::to_string(emptyTo_);
    note(emptyFrom_, which + ": never written (all zero bytes)", "dropped");
    emptyFrom_ = emptyTo_ = 0;
}

void LedgerCheck::addRecord(std::span<const unsigned char> bytes) {
    const std::uint64_t number = ++records_;
    if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; })) {
        if (emptyFrom_ == 0) emptyFrom_ = number;
        emptyTo_ = number;
        return;
    }
    closeEmptyRun();
    PlayerRecord record = PlayerRecord::decode(
        std::span<const unsigned char, PlayerRecord::kSize>(bytes.data(), bytes.size()));
    const std::string where = recordText(number);
    if (LedgerField::isBlank(record.name)) {
        note(number, where + ": no name", "dropped");
        return;
    }
    const std::string name = LedgerField::shown(record.name);
    auto [first, fresh] = firstOf_.emplace(record.name, number);
    if (!fresh) {
        note(number,
             where + ": " + name + ", the same name as " + recordText(first->second) +
                 ", which is the only one the door uses",
             "dropped");
        return;
    }
    const std::string broke = "set to 0 (the door restarts a broke account at 250)";
    if (std::isnan(record.account)) {
        note(number, where + ": " + name + "'s account is not a number", broke);
        record.account = 0;
    } else if (std::isinf(record.account)) {
        note(number, where + ": " + name + "'s account is infinite", broke);
        record.account = 0;
    } else if (record.account < 0) {
        note(number,
             where + ": " + name + "'s account is negative (" + accountText(record.account) + ")",
             broke);
        record.account = 0;
    }
    if (!LedgerField::isCalendarDate(record.date)) {
        note(number,
             where + ": " + name + "'s date \"" + LedgerField::shown(record.date) +
                 "\" is no calendar date",
             "set to today, " + today_ + ", with no plays counted today");
        record.date = today_;
        record.playsToday = 0;
    } else if (record.playsToday < 0) {
        note(number,
             where + ": " + name + "'s plays today are negative (" +
                 std::to_string(record.playsToday) + ")",
             "set to 0");
        record.playsToday = 0;
    }
    if (!mending_) return;
    // A record with nothing to mend keeps its bytes exactly, padding included.
    if (!findings_.empty() && findings_.back().record == number) {
        PlayerRecord::Bytes mendedBytes = record.encode();
        mended_.append(reinterpret_cast<const char*>(mendedBytes.data()), mendedBytes.size());
    } else {
        mended_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

void LedgerCheck::finish(std::uint64_t tailBytes) {
    closeEmptyRun();
    if (tailBytes == 0) return;
    const std::uint64_t size = records_ * PlayerRecord::kSize + tailBytes;
    note(records_ + 1,
         recordText(records_ + 1) + ": torn, only " + std::to_string(tailBytes) + " of its " +
             std::to_string(PlayerRecord::kSize) + " bytes (the file's " + std::to_string(size) +
             " bytes are no whole number of records)",
         "cut off");
}

}  // namespace rattlebone
