// The ledger's 50-byte record with arbitrary bytes, as a damaged or hostile
// crapuser.dat would hold them: every whole record decodes, and encoding it
// again gives back exactly the same bytes (names, dates, plays and every bit
// of the account, NaN payloads included).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/fuzz_support.h"
#include "ledger/player_record.h"

using namespace rattlebone;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + PlayerRecord::kSize <= size; at += PlayerRecord::kSize) {
        std::span<const unsigned char, PlayerRecord::kSize> bytes(data + at, PlayerRecord::kSize);
        PlayerRecord record = PlayerRecord::decode(bytes);
        fuzzing::require(record.name.size() == PlayerRecord::kNameSize, "name field size");
        fuzzing::require(record.date.size() == PlayerRecord::kDateSize, "date field size");
        PlayerRecord::Bytes again = record.encode();
        fuzzing::require(std::memcmp(again.data(), bytes.data(), PlayerRecord::kSize) == 0,
                         "a record does not encode back to its own bytes");
    }
    return 0;
}
