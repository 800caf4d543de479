#include "standings/league_packet.h"

namespace rattlebone {
namespace {

constexpr std::string_view kHeader = "RATTLEBONE LEAGUE 1 FROM ";
constexpr std::string_view kMac = "MAC ";

// The packet's first line, with its line end, and the rest after the MAC
// line; false when the packet is not in three parts.
struct Parts {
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
    if (macEnd == std::string_view::npos || rest.substr(0, kMac.size()) != kMac ||
        macEnd != kMac.size() + LeagueKey::kMacDigits) {
        why = "its second line is not \"MAC\" and 64 hexadecimal digits";
        return std::nullopt;
    }
    parts.mac = rest.substr(kMac.size(), LeagueKey::kMacDigits);
    parts.body = rest.substr(macEnd + 1);
    return parts;
}

std::string signedPart(const Parts& parts) {
    std::string message(parts.first);
    message += parts.body;
    return message;
}

}  // namespace

std::string LeaguePacket::encode(const LeagueTable& table, const LeagueKey& key) {
    Parts parts;
    const std::string first = std::string(kHeader) + table.from.text() + "\n";
    const std::string body = table.json() + "\n";
    parts.first = first;
    parts.body = body;
    return first + std::string(kMac) + key.sign(signedPart(parts)) + "\n" + body;
}

std::optional<FtnAddress> LeaguePacket::sender(std::string_view packet, std::string& why) {
    auto parts = split(packet, why);
    if (!parts) return std::nullopt;
    std::string_view named = parts->first.substr(kHeader.size());
    named.remove_suffix(1);
    auto address = FtnAddress::parse(named);
    if (!address) why = "its first line names no FTN address";
    return address;
}

std::optional<LeagueTable> LeaguePacket::decode(std::string_view packet, const LeagueKey& key,
                                                std::string& why) {
    auto parts = split(packet, why);
    auto from = parts ? sender(packet, why) : std::nullopt;
    if (!from) return std::nullopt;
    if (!key.verifies(parts->mac, signedPart(*parts))) {
        why = "its checksum is wrong: it was changed on the way, cut short, or signed with "
              "another key";
        return std::nullopt;
    }
    auto table = LeagueTable::fromJson(parts->body, why);
    if (!table) {
        why = "its table is malformed: " + why;
        return std::nullopt;
    }
    if (table->from != *from) {
        why = "its table is from " + table->from.text() + ", not " + from->text();
        return std::nullopt;
    }
    return table;
}

std::string LeaguePacket::fileName(const FtnAddress& from, const FtnAddress& to,
                                   std::uint64_t sequence) {
    return from.fileKey() + "-" + to.fileKey() + "-" + std::to_string(sequence) +
           std::string(kExtension);
}

}  // namespace rattlebone
