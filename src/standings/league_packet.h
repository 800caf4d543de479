#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "standings/ftn_address.h"
#include "standings/league_key.h"
#include "standings/league_table.h"

namespace rattlebone {

// A league packet as it travels between boards: a file of three parts,
//   RATTLEBONE LEAGUE 1 FROM 21:1/101 TO 21:1/100\n
//   MAC <64 hexadecimal digits>\n
//   <the table's JSON>\n
// where the MAC is crypto_auth, with the key the sender shares with the
// board it sends to, of the first line and everything after the second.
// The addresses stand in the first line so that the key is found before
// any of the JSON is read; the JSON's "from" must be the same.
class LeaguePacket {
  public:
    // The most bytes a packet may have. A table at its bounds (kMaxPlayers
    // players with 30-character names in three-byte glyphs, kMaxBoards
    // boards with 80-character names) comes to about 23 MiB.
    static constexpr std::uint64_t kMaxBytes = 32 * 1024 * 1024;
    // The name a packet file ends in.
    static constexpr std::string_view kExtension = ".rbl";

    // Who a packet is from and to, as its first line says.
    struct Envelope {
        FtnAddress from;
        FtnAddress to;
    };

    static std::string encode(const LeagueTable& table, const LeagueKey& key);
    // The same for a table's JSON made once for many boards.
    static std::string encode(std::string_view json, const FtnAddress& from, const FtnAddress& to,
                              const LeagueKey& key);
    // The first line's addresses, or none (why in `why`).
    static std::optional<Envelope> envelope(std::string_view packet, std::string& why);
    // The table a packet signed with `key` carries, its `to` from the first
    // line, or none (why in `why`): a bad signature, or a table that is
    // malformed or not from the sender the first line names.
    static std::optional<LeagueTable> decode(std::string_view packet, const LeagueKey& key,
                                             std::string& why);
    // The packet file's name for a sender's numbered send to one board,
    // unique to the three: "21.1.101.0-21.1.100.0-20261229051200.rbl".
    static std::string fileName(const FtnAddress& from, const FtnAddress& to,
                                std::uint64_t sequence);
};

}  // namespace rattlebone
