#include "ledger/top_players.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "ledger/account_rule.h"
#include "ledger/ledger_field.h"
#include "ledger/player_record.h"

namespace rattlebone {
namespace {

// Records read at once.
constexpr std::uint64_t kChunk = 512;

// Where the fields lie in a record's bytes.
constexpr std::size_t kDateAt = PlayerRecord::kNameSize;
constexpr std::size_t kPlaysAt = 40;
constexpr std::size_t kAccountAt = 42;

std::uint64_t load(const unsigned char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A hash of the 30 bytes of a name (four overlapping words), its high
// bits (which CandidateHeap looks at) mixed from all of them: cheap, as
// every record's name is hashed.
std::uint64_t nameHash(const unsigned char* name) {
    const std::uint64_t h = load(name) ^ std::rotl(load(name + 8), 21) ^
                            std::rotl(load(name + 16), 42) ^
                            std::rotl(load(name + PlayerRecord::kNameSize - 8), 11);
    return h * 0x9E3779B97F4A7C15ull;
}

// The account in the order: a damaged one counts as none, as the tool's
// check has it (see AccountRule::ranked).
double rankedAccount(const unsigned char* bytes) {
    // Little-endian on the disk: one load on a little-endian machine.
    std::uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, bytes + kAccountAt, sizeof bits);
    } else {
        for (std::size_t i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(bytes[kAccountAt + i]) << (8 * i);
    }
    return AccountRule::ranked(std::bit_cast<double>(bits));
}

Candidate candidateOf(const TopPlayers::Rank& rank, std::uint64_t hash,
                      const unsigned char* bytes) {
    Candidate candidate;
    candidate.number = rank.number;
    candidate.account = rank.account;
    candidate.nameHash = hash;
    std::memcpy(candidate.name.data(), bytes, PlayerRecord::kNameSize);
    std::memcpy(candidate.date.data(), bytes + kDateAt, PlayerRecord::kDateSize);
    candidate.plays = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bytes[kPlaysAt] | (bytes[kPlaysAt + 1] << 8)));
    return candidate;
}

}  // namespace

std::string TopPlayers::shown(std::string_view field) {
    std::string text(field);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return text;
}

std::vector<TopPlayers::Standing> TopPlayers::read(int ledgerHandle) {
    std::vector<Standing> list;
    rank(ledgerHandle, kPlaces, [&](const Candidate& place) {
        list.push_back({shown(std::string_view(reinterpret_cast<const char*>(place.name.data()),
                                               place.name.size())),
                        place.account,
                        shown(std::string_view(reinterpret_cast<const char*>(place.date.data()),
                                               place.date.size()))});
    });
    return list;
}

void TopPlayers::rank(int ledgerHandle, std::uint64_t places,
                      const std::function<void(const Candidate&)>& take) {
    const std::uint64_t count = files_.length(ledgerHandle) / PlayerRecord::kSize;
    std::uint64_t given = 0;
    std::optional<Rank> ceiling;
    while (given < places) {
        std::optional<Rank> floor;
        pass(ledgerHandle, count, ceiling, floor);
        for (const Candidate& candidate : heap_.ranked()) {
            if (given == places) break;
            if (floor && !ranksAbove({candidate.account, candidate.number}, *floor)) break;
            take(candidate);
            ++given;
        }
        // Nothing dropped: every first record of a name is weighed.
        if (!floor) break;
        // The next pass looks only below the places settled.
        ceiling = floor;
    }
}

void TopPlayers::pass(int ledgerHandle, std::uint64_t count, const std::optional<Rank>& ceiling,
                      std::optional<Rank>& floor) {
    heap_.clear();
    std::vector<unsigned char> buffer(kChunk * PlayerRecord::kSize);
    Scan scan;
    scan.limited = ceiling.has_value();
    scan.ceiling = ceiling.value_or(Rank{0, 0});
    for (std::uint64_t end = count; end > 0;) {
        const std::uint64_t first = end > kChunk ? end - kChunk + 1 : 1;
        // Fewer come back when the file was cut short meanwhile.
        const std::uint64_t got = files_.readRecords(ledgerHandle, first, end - first + 1, buffer);
        const unsigned char* records = buffer.data();
        for (std::uint64_t i = got; i > 0;) {
            // Nearly every record of a large ledger has a smaller account
            // than every candidate and bears no candidate's name: it is
            // only dropped (and being below a candidate, it is below the
            // ceiling too). A tight loop passes over those.
            if (scan.full) {
                const double lowest = scan.worst.account;
                const std::uint64_t before = i;
                while (i > 0) {
                    const unsigned char* bytes = records + (i - 1) * PlayerRecord::kSize;
                    if (!(rankedAccount(bytes) < lowest) || heap_.mayHold(nameHash(bytes))) break;
                    --i;
                }
                if (i != before) scan.dropped = true;
                if (i == 0) break;
            }
            --i;
            const unsigned char* bytes = records + i * PlayerRecord::kSize;
            const std::uint64_t hash = nameHash(bytes);
            const Rank rank{rankedAccount(bytes), first + i};
            if (!heap_.mayHold(hash)) {
                if (scan.limited && ranksAbove(rank, scan.ceiling)) continue;
                if (scan.full && !ranksAbove(rank, scan.worst)) {
                    scan.dropped = true;
                    continue;
                }
            }
            takeIn(scan, rank, hash, bytes);
        }
        end = first - 1;
    }
    floor = scan.dropped ? std::optional<Rank>(scan.bound) : std::nullopt;
}

void TopPlayers::takeIn(Scan& scan, const Rank& rank, std::uint64_t hash,
                        const unsigned char* bytes) {
    // A candidate of this name is a later record: no first record. This one
    // takes its place, if it is a candidate at all (a run of records of one
    // name, such as a tail of zero bytes, passes through one slot).
    const std::optional<std::size_t> later = heap_.findName(hash, bytes);
    if (scan.limited && ranksAbove(rank, scan.ceiling)) {
        if (later) heap_.remove(*later);
        scan.full = heap_.full();
        return;
    }
    if (later) {
        heap_.replace(*later, candidateOf(rank, hash, bytes));
    } else if (!heap_.full()) {
        heap_.insert(candidateOf(rank, hash, bytes));
    } else if (ranksAbove(rank, scan.worst)) {
        heap_.replaceWorst(candidateOf(rank, hash, bytes));
        scan.dropped = true;
    } else {
        scan.dropped = true;
    }
    scan.full = heap_.full();
    if (!scan.full) return;
    // A record is dropped for want of room only while the heap is full,
    // ranking no higher than the lowest candidate of its moment: none
    // ranks above `bound`, the highest that lowest candidate has been.
    scan.worst = {heap_.worst().account, heap_.worst().number};
    if (!scan.dropped || ranksAbove(scan.worst, scan.bound)) scan.bound = scan.worst;
}

}  // namespace rattlebone
