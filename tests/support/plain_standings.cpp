#include "support/plain_standings.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace rattlebone::testing {
namespace {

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
    using Standing = TopPlayers::Standing;
    std::vector<Standing> list;
    std::set<std::string> seen;
    for (const PlayerRecord& record : records) {
        if (!seen.insert(record.name).second) continue;
        // A damaged account counts as none, as it does at check-in.
        const double account = std::isfinite(record.account) ? record.account : 0;
        list.push_back({shown(record.name), account, shown(record.date)});
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Standing& a, const Standing& b) { return a.account > b.account; });
    if (list.size() > TopPlayers::kPlaces) list.resize(TopPlayers::kPlaces);
    return list;
}

}  // namespace rattlebone::testing
