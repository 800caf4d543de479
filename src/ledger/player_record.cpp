/*
 * Turns a player's record into its disk bytes and back, both directions sharing one set of field
 * offsets. Numbers are split and joined by shifts, so the host's byte order never reaches the
 * file.
 */
#include "ledger/player_record.h"

#include <bit>

namespace rattlebone {
namespace {

constexpr std::size_t kNameAt = 0;
constexpr std::size_t kDateAt = 30;
constexpr std::size_t kPlaysAt = 40;
constexpr std::size_t kAccountAt = 42;

void putText(PlayerRecord::Bytes& out, std::size_t at, std::size_t size, const std::string& text) {
    for (std::size_t i = 0; i < size; ++i)
        out[at + i] = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
}

std::string getText(std::span<const unsigned char, PlayerRecord::kSize> in, std::size_t at,
                    std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(in[at + i]);
    return text;
}

}  // namespace

PlayerRecord::Bytes PlayerRecord::encode() const {
    Bytes out{};
    putText(out, kNameAt, kNameSize, name);
    putText(out, kDateAt, kDateSize, date);
    // Made unsigned before the shift so that a negative count keeps its bit pattern: 258 is stored
    // as 02 01, -1 as FF FF.
    auto plays = static_cast<std::uint16_t>(playsToday);
    out[kPlaysAt] = static_cast<unsigned char>(plays & 0xFF);
    out[kPlaysAt + 1] = static_cast<unsigned char>(plays >> 8);
    auto bits = std::bit_cast<std::uint64_t>(account);
    for (std::size_t i = 0; i < 8; ++i)
        out[kAccountAt + i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFF);
    return out;
}

PlayerRecord PlayerRecord::decode(std::span<const unsigned char, kSize> in) {
    PlayerRecord record;
    // The padding stays on, so a decoded name is 30 characters long and equals only a name padded
    // alike.
    record.name = getText(in, kNameAt, kNameSize);
    record.date = getText(in, kDateAt, kDateSize);
    auto plays = static_cast<std::uint16_t>(in[kPlaysAt] | (in[kPlaysAt + 1] << 8));
    record.playsToday = static_cast<std::int16_t>(plays);
    std::uint64_t bits = 0;
    // Widened to 64 bits first, since shifting an int by 32 or more is undefined.
    for (std::size_t i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(in[kAccountAt + i]) << (8 * i);
    record.account = std::bit_cast<double>(bits);
    return record;
}

}  // namespace rattlebone
