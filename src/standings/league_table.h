#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standings/ftn_address.h"

namespace rattlebone {

// What one league packet carries, and what a board keeps of the league: a
// member board's standings for a month (every player of its ledger who
// played in the month, not the change since the last packet, so a packet
// lost or sent twice does no harm), or the hub's league table for a month
// (every member's players, each with the board it plays on).
//
// Texts are code page 437 bytes, as the ledger holds them; in JSON they
// are Unicode, each byte as its glyph. The JSON object:
//   {"kind": "standings" | "league", "from": "21:1/101", "board": NAME,
//    "month": "YYYY-MM", "sequence": N, "made": "YYYY-MM-DD HH:MM:SS",
//    "boards": [{"address", "board", "sequence", "players"}],   (league only)
//    "players": [{"name", "account", "lastPlay", "address"}]}
// where a player's "address" (in the league only) is its board's, whose
// name is in "boards", and "board" at the top is the member board's name
// or the league's. The board a table is sent to is the packet's to name.
struct LeagueTable {
    enum class Kind { kStandings, kLeague };

    struct Player {
        std::string name;      // 1 to 30 bytes, upper case as the ledger keeps it
        double account = 0;    // finite
        std::string lastPlay;  // MM-DD-YYYY
        std::string board;     // the board's name (league only; from its "boards")
        FtnAddress address;    // the board's address (league only)

        bool operator==(const Player&) const = default;
    };
    // A member board as the league counts it.
    struct Board {
        FtnAddress address;
        std::string name;
        std::uint64_t sequence = 0;  // of the standings the league was built from
        std::size_t players = 0;

        bool operator==(const Board&) const = default;
    };

    // The most players one table carries, and the longest names.
    static constexpr std::size_t kMaxPlayers = 100000;
    static constexpr std::size_t kMaxBoards = 10000;
    static constexpr std::size_t kMaxBoardName = 80;

    Kind kind = Kind::kStandings;
    FtnAddress from;
    FtnAddress to;  // in the packet's first line, not in the JSON
    std::string board;
    std::string month;  // YYYY-MM
    std::uint64_t sequence = 0;
    std::string made;
    std::vector<Board> boards;
    std::vector<Player> players;  // in the league's order, the largest account first

    bool operator==(const LeagueTable&) const = default;

    std::string json() const;
    // The table a JSON text holds, or none with why in `why`: every field
    // there and of its type, every text within its bounds and in code page
    // 437, at most kMaxPlayers players.
    static std::optional<LeagueTable> fromJson(std::string_view text, std::string& why);

    // The league's order: the larger account first; of equal ones, the
    // board's address, then the name.
    static bool ranksAbove(const Player& a, const Player& b);
    // "YYYY-MM" of a date "MM-DD-YYYY", "" when it is none.
    static std::string monthOf(const std::string& date);
    // The month before "YYYY-MM".
    static std::string monthBefore(const std::string& month);
    static bool isMonth(std::string_view text);
};

}  // namespace rattlebone
