/*
 * Wraps a table's JSON in a signed text packet and opens such packets again. Receiving takes two
 * steps: envelope reads the addresses, by which a caller can choose the key, and decode then
 * checks the signature with that key before it parses any JSON. Both go through split, which alone
 * knows how the lines are laid out. Failures come back as an empty result with the reason in
 * `why`.
 */
#include "standings/league_packet.h"

namespace rattlebone {
namespace {

constexpr std::string_view kHeader = "RATTLEBONE LEAGUE 1 FROM ";
constexpr std::string_view kTo = " TO ";
constexpr std::string_view kMac = "MAC ";

// The packet's first line with its line end, the MAC's digits, and the
// rest after the MAC line.
struct Parts {
    // All three are views into the packet given to split, so they must not outlive it.
    std::string_view first;
    std::string_view mac;
    std::string_view body;
};

std::optional<Parts> split(std::string_view packet, std::string& why) {
    const std::size_t firstEnd = packet.find('\n');
    if (firstEnd == std::string_view::npos || packet.substr(0, kHeader.size()) != kHeader) {
        why = "it does not begin \"RATTLEBONE LEAGUE 1 FROM\"";
        return std::nullopt;
    }
    Parts parts;
    parts.first = packet.substr(0, firstEnd + 1);
    std::string_view rest = packet.substr(firstEnd + 1);
    const std::size_t macEnd = rest.find('\n');
    // The line end must stand right after the digits, at 4 + 64 = 68, so a line ending in CR LF is
    // refused. Whether the 64 characters are hexadecimal is left to LeagueKey::verifies.
    if (macEnd == std::string_view::npos || rest.substr(0, kMac.size()) != kMac ||
        macEnd != kMac.size() + LeagueKey::kMacDigits) {
        why = "its second line is not \"MAC\" and 64 hexadecimal digits";
        return std::nullopt;
    }
    parts.mac = rest.substr(kMac.size(), LeagueKey::kMacDigits);
    parts.body = rest.substr(macEnd + 1);
    return parts;
}

// The line end is part of the line and so is signed with it.
std::string firstLine(const FtnAddress& from, const FtnAddress& to) {
    return std::string(kHeader) + from.text() + std::string(kTo) + to.text() + "\n";
}

}  // namespace

std::string LeaguePacket::encode(const LeagueTable& table, const LeagueKey& key) {
    return encode(table.json(), table.from, table.to, key);
}

std::string LeaguePacket::encode(std::string_view json, const FtnAddress& from,
                                 const FtnAddress& to, const LeagueKey& key) {
    const std::string first = firstLine(from, to);
    std::string packet;
    // The 2 is for the line ends after the MAC and after the JSON; `first` already has its own.
    packet.reserve(first.size() + kMac.size() + LeagueKey::kMacDigits + json.size() + 2);
    packet = first;
    packet += json;
    packet += '\n';
    // Signed while the packet is still only the first line and the body, since the MAC cannot
    // cover itself. The MAC line is put between them afterwards, and decode must join the same two
    // pieces to get the same bytes.
    const std::string mac = key.sign(packet);
    packet.insert(first.size(), std::string(kMac) + mac + "\n");
    return packet;
}

// No signature is checked here, so the addresses are only what the packet claims until decode has
// succeeded.
std::optional<LeaguePacket::Envelope> LeaguePacket::envelope(std::string_view packet,
                                                             std::string& why) {
    auto parts = split(packet, why);
    if (!parts) return std::nullopt;
    std::string_view named = parts->first.substr(kHeader.size());
    named.remove_suffix(1);
    const std::size_t to = named.find(kTo);
    auto from = FtnAddress::parse(named.substr(0, to));
    // Without this test a missing " TO " would add to npos and wrap round to a small position
    // inside the text.
    auto target = to == std::string_view::npos ? std::nullopt
                                               : FtnAddress::parse(named.substr(to + kTo.size()));
    if (!from || !target) {
        why = "its first line does not name two FTN addresses, FROM and TO";
        return std::nullopt;
    }
    return Envelope{*from, *target};
}

std::optional<LeagueTable> LeaguePacket::decode(std::string_view packet, const LeagueKey& key,
                                                std::string& why) {
    auto parts = split(packet, why);
    auto addresses = parts ? envelope(packet, why) : std::nullopt;
    if (!addresses) return std::nullopt;
    // Rebuilds what encode signed: the first line, then everything after the MAC line, with the
    // closing line end.
    std::string message(parts->first);
    message += parts->body;
    if (!key.verifies(parts->mac, message)) {
        why =
            "its checksum is wrong: it was changed on the way, cut short, or signed with "
            "another key";
        return std::nullopt;
    }
    auto table = LeagueTable::fromJson(parts->body, why);
    if (!table) {
        why = "its table is malformed: " + why;
        return std::nullopt;
    }
    // The key vouches for the bytes, not for agreement between the two senders named in them, so
    // that is compared separately.
    if (table->from != addresses->from) {
        why = "its table is from " + table->from.text() + ", not " + addresses->from.text();
        return std::nullopt;
    }
    // The receiver comes from the first line, which the signature covers. One JSON text can
    // therefore serve packets to many boards.
    table->to = addresses->to;
    return table;
}

// fileKey is used rather than text, whose '/' would split the name into directories.
std::string LeaguePacket::fileName(const FtnAddress& from, const FtnAddress& to,
                                   std::uint64_t sequence) {
    return from.fileKey() + "-" + to.fileKey() + "-" + std::to_string(sequence) +
           std::string(kExtension);
}

}  // namespace rattlebone
