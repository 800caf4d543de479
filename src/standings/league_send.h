#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_service.h"
#include "standings/league_config.h"
#include "standings/league_key.h"
#include "standings/league_state.h"
#include "standings/league_table.h"

namespace rattlebone {

// Sends league packets through the mailer: each packet is written whole
// into the state's out/ folder and attached for its board in the mailer's
// outbound, which sends it at the next session and deletes it.
class LeagueSend {
  public:
    LeagueSend(FileService& files, Clock& clock, const LeagueConfig& config)
        : files_(files), clock_(clock), config_(config), state_(files, clock, config) {}

    // What one packet came to.
    struct Sent {
        std::string month;
        std::uint64_t sequence = 0;
        std::size_t players = 0;
        std::uint64_t bytes = 0;
        std::string file;   // the packet, "" when it was not attached
        bool busy = false;  // the board's outbound was busy: nothing sent
    };

    // A member's standings from its ledger, for this month and, while the
    // ledger still holds them (before the month's first call starts a new
    // ledger), last month's too, each to the hub. Each line of the result
    // says what was sent.
    std::vector<Sent> sendStandings(Where where = Where::current());
    // The member board's standings of a month, read from the ledger at
    // `path`: every player whose last play is in the month, the largest
    // account first.
    static LeagueTable standingsOf(FileService& files, const LeagueConfig& config,
                                   const std::string& month, std::uint64_t sequence,
                                   const std::string& made, Where where = Where::current());

    // Signs `table` with `key`, writes it into out/ (made by the state's
    // prepare) and attaches it for `to`; a table with no sequence or time
    // yet is given the next number and the time now.
    Sent queue(LeagueTable table, const FtnAddress& to, const LeagueKey& key,
               Where where = Where::current());
    // The same for a table numbered and timed already, whose JSON is made
    // once for the many boards it goes to.
    Sent queueJson(std::string_view json, const LeagueTable& table, const FtnAddress& to,
                   const LeagueKey& key, Where where = Where::current());

    LeagueState& state() { return state_; }

    // The sysop's line for a packet sent.
    static std::string describe(const Sent& sent, const FtnAddress& to);

  private:
    FileService& files_;
    Clock& clock_;
    const LeagueConfig& config_;
    LeagueState state_;
};

}  // namespace rattlebone
