#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_service.h"
#include "standings/league_config.h"
#include "standings/league_send.h"
#include "standings/league_table.h"

namespace rattlebone {

// `rattlebone league toss`: takes the league packets the mailer put in the
// secure inbound. At the hub each member's newest standings of a month are
// kept (by their numbers), the month's league table is built again from
// every member's, and sent to every member; at a member the hub's newest
// table of each month is kept. Then the league bulletin is written from the
// newest month's league.
//
// A packet is refused when it is too large, malformed, from an address the
// league file does not list, signed with another key or changed on the
// way, addressed to another board, for a month to come, or not newer than
// the one kept: it is moved to the bad-packet folder whole, with one line
// in the league's log saying why, and nothing of it is used.
class LeagueToss {
  public:
    using Say = std::function<void(const std::string&)>;

    LeagueToss(FileService& files, Clock& clock, const LeagueConfig& config, Say say)
        : files_(files), config_(config), send_(files, clock, config), say_(std::move(say)) {}

    struct Outcome {
        std::size_t kept = 0;
        std::size_t refused = 0;
        std::size_t sent = 0;  // league packets queued for members
        std::size_t busy = 0;  // members whose outbound was busy
    };
    Outcome run(Where where = Where::current());

    // The hub's league of `month`, from every member's kept standings.
    LeagueTable buildLeague(const std::string& month, Where where = Where::current());

  private:
    struct Arrival {
        std::string file;  // the packet's path in the inbound
        std::string name;  // its file name
        LeagueTable table;
    };
    // The packet's table, or none when it was refused (and moved aside).
    std::optional<Arrival> read(const std::string& name, Where where);
    void refuse(const std::string& path, const std::string& name, const std::string& why,
                Where where);
    // The kept file an arrival replaces.
    std::string keptPath(const LeagueTable& table, Where where);
    bool moveAside(const std::string& from, const std::string& to, Where where);
    // The hub's league of a month that changed, built, numbered and kept.
    LeagueTable buildAndKeep(const std::string& month, Where where);
    // Queues `league` for every member it has not been queued for (a mark
    // file of the month keeps the number last queued for each).
    void sendLeague(const LeagueTable& league, Outcome& outcome, Where where);
    void writeBulletin(const LeagueTable& league, Where where);

    FileService& files_;
    const LeagueConfig& config_;
    LeagueSend send_;
    Say say_;
};

}  // namespace rattlebone
