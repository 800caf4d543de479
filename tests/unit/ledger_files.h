#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ledger/player_record.h"

// Ledgers written and read back byte for byte, for the tests of the ledger
// and of what is built from it.
namespace rattlebone::testing::ledger {

// A name as the ledger holds it: blank-padded to 30 characters.
inline std::string padded(std::string name) {
    name.resize(PlayerRecord::kNameSize, ' ');
    return name;
}

inline PlayerRecord rec(const std::string& name, const std::string& date, std::int16_t plays,
                        double account) {
    return PlayerRecord{padded(name), date, plays, account};
}

inline std::string bytesOf(const std::vector<PlayerRecord>& records) {
    std::string out;
    for (const PlayerRecord& r : records) {
        PlayerRecord::Bytes b = r.encode();
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return out;
}

inline void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The whole records in the bytes of a ledger.
inline std::vector<PlayerRecord> recordsIn(const std::string& bytes) {
    std::vector<PlayerRecord> out;
    for (std::size_t at = 0; at + PlayerRecord::kSize <= bytes.size(); at += PlayerRecord::kSize) {
        PlayerRecord::Bytes b{};
        for (std::size_t i = 0; i < PlayerRecord::kSize; ++i)
            b[i] = static_cast<unsigned char>(bytes[at + i]);
        out.push_back(PlayerRecord::decode(b));
    }
    return out;
}

}  // namespace rattlebone::testing::ledger
