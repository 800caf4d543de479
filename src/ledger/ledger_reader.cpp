/*
 * Reads the ledger in chunks of whole records and hands each chunk to a callback. A survey comes
 * first: its passes gather the repeated names, and the first of them also measures the file. The
 * check then makes one more pass, using the names that the survey found. Each pass opens the file
 * anew and takes no lock of its own. The chunks of a pass share one buffer, so a callback must
 * copy what it wants to keep.
 */
#include "ledger/ledger_reader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "ledger/ledger_field.h"
#include "platform/file_guard.h"

namespace rattlebone {
namespace {

constexpr std::size_t kRecordSize = PlayerRecord::kSize;

bool allZero(const unsigned char* bytes) {
    return std::all_of(bytes, bytes + kRecordSize, [](unsigned char b) { return b == 0; });
}

}  // namespace

void LedgerReader::forEachRow(std::uint64_t first, std::span<const unsigned char> chunk,
                              const RowSink& take) {
    constexpr std::size_t kSize = PlayerRecord::kSize;
    // Bytes that make no whole record are passed over. A record's number follows from its
    // position, so one skipped for its blank name still uses its number: in a chunk that begins at
    // 2049, the third record is 2051 whatever the first two hold.
    for (std::size_t i = 0; (i + 1) * kSize <= chunk.size(); ++i) {
        const unsigned char* bytes = chunk.data() + i * kSize;
        if (LedgerField::isBlank(
                std::string_view(reinterpret_cast<const char*>(bytes), PlayerRecord::kNameSize)))
            continue;
        take(LedgerRow{first + i,
                       PlayerRecord::decode(std::span<const unsigned char, kSize>(bytes, kSize))});
    }
}

LedgerExtent LedgerReader::readAll(const ChunkSink& take) {
    LedgerExtent extent;
    FileGuard ledger(files_, files_.openRecordFile(ledgerName_, kRecordSize));
    std::vector<unsigned char> buffer(kChunk * kRecordSize);
    std::uint64_t first = 1;
    for (;;) {
        const std::uint64_t got = files_.readRecords(ledger.handle(), first, kChunk, buffer);
        if (got > 0) take(first, std::span<const unsigned char>(buffer.data(), got * kRecordSize));
        first += got;
        // A short read marks the end. A ledger of 5000 records comes as 2048, 2048 and 904; one of
        // exactly 4096 takes a third read, which brings 0.
        if (got < kChunk) break;
    }
    extent.records = first - 1;
    // The bytes past the last whole record: a torn record's (none when
    // the file grew while it was read).
    const std::uint64_t size = files_.length(ledger.handle());
    const std::uint64_t whole = extent.records * kRecordSize;
    if (size > whole) {
        std::array<unsigned char, kRecordSize> torn{};
        // The size is taken after the reading, so the file can have grown by whole records since;
        // the cap keeps the tail shorter than one record even then.
        const std::uint64_t tail = std::min<std::uint64_t>(size - whole, kRecordSize - 1);
        if (files_.readRecord(ledger.handle(), first, torn))
            extent.tail.assign(reinterpret_cast<const char*>(torn.data()), tail);
    }
    return extent;
}

LedgerSurvey LedgerReader::survey(const ChunkSink& take) {
    std::uint64_t records = 0;
    {
        // This opening only measures the file and ends before the passes begin. RepeatedNames
        // needs the record count first, because its passes() bounds the loop below.
        FileGuard ledger(files_, files_.openRecordFile(ledgerName_, kRecordSize));
        records = files_.length(ledger.handle()) / kRecordSize;
    }
    LedgerSurvey survey;
    survey.repeated = RepeatedNames(records);
    RepeatedNames& repeated = survey.repeated;
    for (std::size_t pass = 0; pass < repeated.passes(); ++pass) {
        repeated.startPass(pass);
        const LedgerExtent extent = readAll([&](std::uint64_t first,
                                                std::span<const unsigned char> chunk) {
            for (std::size_t at = 0; at < chunk.size(); at += kRecordSize) {
                const unsigned char* bytes = chunk.data() + at;
                const std::string_view name(reinterpret_cast<const char*>(bytes),
                                            PlayerRecord::kNameSize);
                // Counted in the first pass only, or each later pass would add the same records
                // again. A record of zero bytes throughout is left out, so a zeroed stretch cannot
                // tip the share of misshapen dates; one with a blank name but other bytes still
                // counts.
                if (pass == 0 && !allZero(bytes)) {
                    ++survey.written;
                    if (!LedgerField::hasDateShape(
                            std::string_view(name.data() + PlayerRecord::kNameSize,
                                             PlayerRecord::kDateSize)))
                        ++survey.misshapen;
                }
                // Blank names belong to no player, so empty records are not gathered as repeats of
                // each other.
                if (!LedgerField::isBlank(name)) repeated.add(bytes);
            }
            if (pass == 0 && take) take(first, chunk);
        });
        if (pass == 0) survey.extent = extent;
    }
    repeated.finish();
    return survey;
}

std::uint64_t LedgerReader::check(const LedgerSurvey& survey, const std::string& today,
                                  const LedgerCheck::FindingSink& findings,
                                  const LedgerCheck::ByteSink& mended, const ChunkSink& take) {
    LedgerCheck check(today, survey.repeated, findings, mended);
    const LedgerExtent extent =
        readAll([&](std::uint64_t first, std::span<const unsigned char> chunk) {
            check.add(chunk);
            if (take) take(first, chunk);
        });
    // A torn tail is never part of a chunk, so the check learns its length here, once every whole
    // record has been added.
    check.finish(extent.tail.size());
    return check.findings();
}

}  // namespace rattlebone
