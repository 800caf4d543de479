/*
 * Checks ledger records one after another and, when a byte sink is given, builds the mended file
 * along the way. add() splits its input into records, and addRecord() drops a record, passes its
 * bytes on unchanged or mends it; note() hands out the findings and keep() gathers the output.
 * Runs of zero records and output bytes are held back for a while, so finish() must be called once
 * after the last add() to bring out both. Record numbers run on across calls, so the file has to
 * be given in order.
 */
#include "ledger/ledger_check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ledger/ledger_field.h"
#include "text/number_text.h"

namespace rattlebone {
namespace {

constexpr std::size_t kDateAt = PlayerRecord::kNameSize;
// The plays take two bytes from 40 and the account eight from 42, which ends the 50-byte record.
// addRecord reads these fields in place, so the offsets must agree with the layout that
// PlayerRecord decodes.
constexpr std::size_t kPlaysAt = 40;
constexpr std::size_t kAccountAt = 42;
// Mended bytes handed on at once.
constexpr std::size_t kPiece = 256 * 1024;

std::string recordText(std::uint64_t record) {
    return "record " + std::to_string(record);
}

std::string accountText(double account) {
    std::string text = NumberText::ofDouble(account);
    return text.front() == ' ' ? text.substr(1) : text;
}

std::string_view textAt(const unsigned char* bytes, std::size_t at, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes) + at, size};
}

bool allZero(const unsigned char* bytes) {
    static constexpr std::array<unsigned char, PlayerRecord::kSize> kZeros{};
    return std::memcmp(bytes, kZeros.data(), kZeros.size()) == 0;
}

// The account's double, little-endian on the disk.
double accountAt(const unsigned char* bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(bytes[kAccountAt + i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

// What is wrong with an account, or "" when the door plays with it.
std::string accountFault(double account) {
    // The order matters: a NaN fails every comparison below, and minus infinity would otherwise be
    // reported as merely negative.
    if (std::isnan(account)) return "is not a number";
    if (std::isinf(account)) return "is infinite";
    if (account < 0) return "is negative (" + accountText(account) + ")";
    if (!AccountRule::held(account))
        return "is " + accountText(account) + ", past any the door plays with (" +
               accountText(AccountRule::kLimit) + " or more)";
    return "";
}

}  // namespace

LedgerCheck::LedgerCheck(std::string today, const RepeatedNames& repeated, FindingSink findings,
                         ByteSink mended)
    : today_(std::move(today)),
      repeated_(repeated),
      findingSink_(std::move(findings)),
      mendedSink_(std::move(mended)) {
    // The size stays a power of two, so that size - 1 can serve as the mask that picks a slot. For
    // 100 names held, the doubling stops at 256.
    std::size_t slots = 16;
    while (slots < repeated.size() * 2) slots *= 2;
    seen_.resize(slots);
}

void LedgerCheck::note(std::uint64_t record, std::string problem, std::string mend) {
    // Findings are counted even when no sink takes them.
    ++findings_;
    if (findingSink_) findingSink_({record, std::move(problem), std::move(mend)});
}

void LedgerCheck::keep(const unsigned char* bytes, std::size_t size) {
    if (!mendedSink_) return;
    pending_.append(reinterpret_cast<const char*>(bytes), size);
    // Records are appended whole, so a piece may run a little past kPiece; the last, shorter one
    // waits for finish().
    if (pending_.size() >= kPiece) flush();
}

void LedgerCheck::flush() {
    if (!mendedSink_ || pending_.empty()) return;
    mendedSink_(pending_);
    pending_.clear();
}

void LedgerCheck::add(std::span<const unsigned char> records) {
    // Bytes after the last whole record in the span are skipped and not carried over to the next
    // call, so the caller must split the file at record borders.
    for (std::size_t at = 0; at + PlayerRecord::kSize <= records.size(); at += PlayerRecord::kSize)
        addRecord(records.data() + at);
}

// Reports a run of zero records as one finding under its first number: records 4 to 6 give a
// single one, at record 4. Numbers start at 1, so 0 can mean that no run is open.
void LedgerCheck::closeEmptyRun() {
    if (emptyFrom_ == 0) return;
    std::string which = emptyFrom_ == emptyTo_ ? recordText(emptyFrom_)
                                               : "records " + std::to_string(emptyFrom_) + " to " +
                                                     std::to_string(emptyTo_);
    note(emptyFrom_, which + ": never written (all zero bytes)", "dropped");
    emptyFrom_ = emptyTo_ = 0;
}

// Besides answering, this enters the name when it is the first of its kind, so it must be called
// once for each named record and in file order. `first` is set only when the answer is true.
bool LedgerCheck::repeats(const unsigned char* bytes, std::uint64_t number,
                          std::uint64_t& first) {
    const std::uint64_t hash = LedgerField::nameHash(bytes);
    // A name that RepeatedNames rules out is neither looked up nor stored, which keeps the table
    // small.
    if (!repeated_.mayRepeat(hash)) return false;
    const std::size_t mask = seen_.size() - 1;
    // Probing goes slot by slot and wraps round through the mask. It ends because at least half of
    // the slots are free, and the name bytes decide between names with equal hashes.
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Seen& slot = seen_[at];
        if (slot.record == 0) break;
        if (slot.hash == hash && std::memcmp(slot.name.data(), bytes, PlayerRecord::kNameSize) == 0) {
            first = slot.record;
            return true;
        }
    }
    // The first record of its name. The table is kept half empty at most:
    // it holds the names of the hashes held, and now and then two names
    // share one.
    if ((held_ + 1) * 2 > seen_.size()) {
        // After the swap `old` has the former slots and seen_ is empty at twice the size. Each
        // name is placed anew, since the wider mask can give it another slot. With 16 slots the
        // ninth name brings this on, as 9 * 2 is more than 16.
        std::vector<Seen> old(seen_.size() * 2);
        old.swap(seen_);
        for (const Seen& kept : old)
            if (kept.record != 0) place(kept);
    }
    Seen fresh;
    fresh.record = number;
    fresh.hash = hash;
    std::memcpy(fresh.name.data(), bytes, PlayerRecord::kNameSize);
    place(fresh);
    ++held_;
    return false;
}

// Neither looks for an equal name nor counts held_: the caller must know that the name is new and
// that a slot is free.
void LedgerCheck::place(const Seen& seen) {
    const std::size_t mask = seen_.size() - 1;
    std::size_t at = static_cast<std::size_t>(seen.hash) & mask;
    while (seen_[at].record != 0) at = (at + 1) & mask;
    seen_[at] = seen;
}

void LedgerCheck::addRecord(const unsigned char* bytes) {
    const std::uint64_t number = ++records_;
    if (allZero(bytes)) {
        if (emptyFrom_ == 0) emptyFrom_ = number;
        emptyTo_ = number;
        return;
    }
    // Closed before this record can make a finding of its own, so that findings stay in file
    // order.
    closeEmptyRun();
    if (LedgerField::isBlank(textAt(bytes, 0, PlayerRecord::kNameSize))) {
        note(number, recordText(number) + ": no name", "dropped");
        return;
    }
    std::uint64_t first = 0;
    // A first record claims its name whatever its other fields hold, so a later one is dropped
    // even if the first needs mending.
    if (repeats(bytes, number, first)) {
        note(number,
             recordText(number) + ": " +
                 LedgerField::shown(textAt(bytes, 0, PlayerRecord::kNameSize)) +
                 ", the same name as " + recordText(first) +
                 ", which is the only one the door uses",
             "dropped");
        return;
    }
    // The plays are little-endian, so in the test below the top bit of their second byte is the
    // sign.
    const bool goodDate =
        LedgerField::isCalendarDate(textAt(bytes, kDateAt, PlayerRecord::kDateSize));
    // Most records have nothing wrong: their fields are weighed where they
    // lie, and only a record with a fault is decoded.
    if (goodDate && (bytes[kPlaysAt + 1] & 0x80) == 0 &&
        AccountRule::held(accountAt(bytes))) {
        keep(bytes, PlayerRecord::kSize);
        return;
    }
    PlayerRecord record =
        PlayerRecord::decode(std::span<const unsigned char, PlayerRecord::kSize>(bytes, PlayerRecord::kSize));
    bool mended = false;
    const std::string where = recordText(number);
    const std::string name = LedgerField::shown(record.name);
    const std::string broke = "set to 0 (the door restarts a broke account at 250)";
    const std::string fault = accountFault(record.account);
    if (!fault.empty()) {
        note(number, where + ": " + name + "'s account " + fault, broke);
        record.account = 0;
        mended = true;
    }
    if (!goodDate) {
        note(number,
             where + ": " + name + "'s date \"" + LedgerField::shown(record.date) +
                 "\" is no calendar date",
             "set to today, " + today_ + ", with no plays counted today");
        record.date = today_;
        // This also settles a negative count in the same record, which then gets no finding of its
        // own.
        record.playsToday = 0;
        mended = true;
    } else if (record.playsToday < 0) {
        note(number,
             where + ": " + name + "'s plays today are negative (" +
                 std::to_string(record.playsToday) + ")",
             "set to 0");
        record.playsToday = 0;
        mended = true;
    }
    // A record with nothing to mend keeps its bytes exactly, padding included.
    if (mended) {
        const PlayerRecord::Bytes mendedBytes = record.encode();
        keep(mendedBytes.data(), mendedBytes.size());
    } else {
        keep(bytes, PlayerRecord::kSize);
    }
}

void LedgerCheck::finish(std::uint64_t tailBytes) {
    // A zero run at the end of the file is reported ahead of the torn record that follows it.
    closeEmptyRun();
    flush();
    if (tailBytes == 0) return;
    // Seven whole records and a tail of 12 bytes give 7 * 50 + 12 = 362 bytes, reported as a torn
    // record 8.
    const std::uint64_t size = records_ * PlayerRecord::kSize + tailBytes;
    note(records_ + 1,
         recordText(records_ + 1) + ": torn, only " + std::to_string(tailBytes) + " of its " +
             std::to_string(PlayerRecord::kSize) + " bytes (the file's " + std::to_string(size) +
             " bytes are no whole number of records)",
         "cut off");
}

}  // namespace rattlebone
