#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace rattlebone {

// One player's entry in the ledger, in memory. On disk it is a fixed
// 50-byte record, written and read field by field so that the file is the
// same whatever machine wrote it:
//
//   bytes  0-29  name, one byte per character, blank-padded
//   bytes 30-39  date of the last play, MM-DD-YYYY
//   bytes 40-41  plays begun on that date, signed 16-bit little-endian
//   bytes 42-49  account, IEEE 754 double little-endian
struct PlayerRecord {
    static constexpr std::size_t kSize = 50;
    static constexpr std::size_t kNameSize = 30;
    static constexpr std::size_t kDateSize = 10;
    using Bytes = std::array<unsigned char, kSize>;

    // At program start every byte of the record is zero.
    std::string name = std::string(kNameSize, '\0');
    std::string date = std::string(kDateSize, '\0');
    std::int16_t playsToday = 0;
    double account = 0;

    // The record's 50 bytes. A name or date of another length is cut or
    // blank-padded to its field.
    Bytes encode() const;
    // The record held in 50 bytes.
    static PlayerRecord decode(std::span<const unsigned char, kSize> bytes);

    bool operator==(const PlayerRecord&) const = default;
};

}  // namespace rattlebone
