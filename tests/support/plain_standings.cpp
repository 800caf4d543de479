/*
 * Ranks players by account with simple full passes: repeated names are dropped, the rest sorted
 * and the list cut to length.
 */
#include "support/plain_standings.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace rattlebone::testing {
namespace {

// Trailing blanks and zero bytes go first; zero bytes left inside the text then become '?' like
// other control characters.
std::string shown(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return text;
}

}  // namespace

std::vector<TopPlayers::Standing> plainStandings(std::span<const PlayerRecord> records) {
    return plainRanking(records, TopPlayers::kPlaces);
}

std::vector<TopPlayers::Standing> plainRanking(std::span<const PlayerRecord> records,
                                               std::size_t places) {
    using Standing = TopPlayers::Standing;
    std::vector<Standing> list;
    std::set<std::string> seen;
    for (const PlayerRecord& record : records) {
        // Names are compared as stored, before shown() trims them, so "Ann" and "Ann " count as
        // two players.
        if (!seen.insert(record.name).second) continue;
        // An account the door does not play with as it is (no number, an
        // infinity, below 0, or 1E+16 and more) counts as none.
        const double account =
            record.account >= 0 && record.account < 1e16 ? record.account : 0;
        list.push_back({shown(record.name), account, shown(record.date)});
    }
    // Stability matters for ties: equal accounts stay in record order.
    std::stable_sort(list.begin(), list.end(),
                     [](const Standing& a, const Standing& b) { return a.account > b.account; });
    // Cut only when longer, since resize would otherwise pad with empty places.
    if (list.size() > places) list.resize(places);
    return list;
}

}  // namespace rattlebone::testing
