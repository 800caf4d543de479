#include "ledger/ledger_reader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ledger/ledger_field.h"
#include "platform/file_guard.h"

namespace rattlebone {
namespace {

// Records read at once.
constexpr std::uint64_t kChunk = 512;
constexpr std::size_t kRecordSize = PlayerRecord::kSize;

// The bytes past the last of `records` whole records of a file of `size`
// bytes: a torn record's (none when the file grew while it was read).
std::uint64_t tailOf(std::uint64_t size, std::uint64_t records) {
    const std::uint64_t whole = records * kRecordSize;
    return size > whole ? std::min<std::uint64_t>(size - whole, kRecordSize - 1) : 0;
}

}  // namespace

LedgerContents LedgerReader::read(const std::string& today, bool mending) {
    LedgerContents contents;
    FileGuard ledger(files_, files_.openRecordFile(ledgerName_, kRecordSize));
    const std::uint64_t size = files_.length(ledger.handle());
    LedgerCheck check(today, mending);
    std::vector<unsigned char> buffer(kChunk * kRecordSize);
    for (std::uint64_t first = 1;;) {
        const std::uint64_t got = files_.readRecords(ledger.handle(), first, kChunk, buffer);
        check.add(std::span<const unsigned char>(buffer.data(), got * kRecordSize));
        for (std::uint64_t i = 0; i < got; ++i) {
            PlayerRecord record = PlayerRecord::decode(std::span<const unsigned char, kRecordSize>(
                buffer.data() + i * kRecordSize, kRecordSize));
            if (!LedgerField::isBlank(record.name))
                contents.players.push_back({first + i, std::move(record)});
        }
        first += got;
        if (got < kChunk) break;
    }
    check.finish(tailOf(size, check.records()));
    contents.records = check.records();
    contents.findings = check.findings();
    contents.mended = check.mended();
    return contents;
}

std::string LedgerReader::bytesWithout(const std::string& name,
                                       std::vector<std::uint64_t>& dropped) {
    FileGuard ledger(files_, files_.openRecordFile(ledgerName_, kRecordSize));
    std::string kept;
    std::vector<unsigned char> buffer(kChunk * kRecordSize);
    std::uint64_t first = 1;
    for (;;) {
        const std::uint64_t got = files_.readRecords(ledger.handle(), first, kChunk, buffer);
        for (std::uint64_t i = 0; i < got; ++i) {
            const char* bytes = reinterpret_cast<const char*>(buffer.data() + i * kRecordSize);
            if (std::string_view(bytes, PlayerRecord::kNameSize) == name)
                dropped.push_back(first + i);
            else
                kept.append(bytes, kRecordSize);
        }
        first += got;
        if (got < kChunk) break;
    }
    std::array<unsigned char, kRecordSize> torn{};
    const std::uint64_t tail = tailOf(files_.length(ledger.handle()), first - 1);
    if (tail > 0 && files_.readRecord(ledger.handle(), first, torn))
        kept.append(reinterpret_cast<const char*>(torn.data()), tail);
    return kept;
}

}  // namespace rattlebone
