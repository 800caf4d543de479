#pragma once

#include <span>
#include <vector>

#include "ledger/player_record.h"
#include "ledger/top_players.h"

namespace rattlebone::testing {

// The score bulletins' players read the plain way, as a reference for the
// door's one-pass reading: every record decoded, a name counted by its
// first record, a stable sort by account, the first ten kept.
std::vector<TopPlayers::Standing> plainStandings(std::span<const PlayerRecord> records);
// The same ranking to any depth.
std::vector<TopPlayers::Standing> plainRanking(std::span<const PlayerRecord> records,
                                               std::size_t places);

}  // namespace rattlebone::testing
