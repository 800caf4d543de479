#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_service.h"
#include "standings/league_config.h"
#include "standings/league_table.h"

namespace rattlebone {

// What a board keeps of its league, in the league file's state directory:
//   sequence              the number of this board's last packet
//   out/                  packets made and waiting for the mailer
//   bad/                  packets refused (unless the league file names another folder)
//   YYYY-MM/league.json   the month's league table (the hub's own, or the one it sent)
//   YYYY-MM/Z.N.F.P.json  at the hub, each member's newest standings of the month
//   league.log            a line for each packet made, kept or refused
// A month's files stay when the next month begins: its league is kept as
// it last stood.
class LeagueState {
  public:
    LeagueState(FileService& files, Clock& clock, const LeagueConfig& config)
        : files_(files), clock_(clock), config_(config) {}
    ~LeagueState();
    LeagueState(const LeagueState&) = delete;
    LeagueState& operator=(const LeagueState&) = delete;

    // Takes the league's lock (STATE/league.lck), so that one send or toss
    // at a time changes the state, waiting up to `seconds`: false when it
    // stayed held. Held until this is destroyed.
    bool lock(double seconds, Where where = Where::current());

    // Makes the state directory and its folders where they are missing.
    void prepare(Where where = Where::current());

    // The clock's month, "YYYY-MM".
    std::string thisMonth();
    // The clock's date and time, "YYYY-MM-DD HH:MM:SS".
    std::string now();
    // The next number for a packet of this board's: one past the last, or
    // the clock's YYYYMMDDHHMMSS when that is larger (so the numbers still
    // rise when the state directory is lost), kept before it is used.
    std::uint64_t nextSequence(Where where = Where::current());

    std::string outFolder() const { return config_.state + "/out"; }
    std::string lockFile() const { return config_.state + "/league.lck"; }
    // The number a file of the state holds (0 when there is none), and a
    // number kept in one, replaced whole.
    std::uint64_t numberIn(const std::string& path, Where where = Where::current());
    void keepNumber(const std::string& path, std::uint64_t number, Where where = Where::current());
    // The folder of a month's files, made when `make` and it is missing.
    std::string monthFolder(const std::string& month, bool make, Where where = Where::current());
    std::string leagueFile(const std::string& month) {
        return config_.state + "/" + month + "/league.json";
    }

    // The table kept at `path`, or none when there is no such file. A kept
    // file that does not read back is a failure: the board's own state is
    // damaged.
    std::optional<LeagueTable> kept(const std::string& path, Where where = Where::current());
    void keep(const std::string& path, const LeagueTable& table, Where where = Where::current());
    // The newest month this board has a league of, and that league.
    std::optional<std::string> newestMonth(Where where = Where::current());
    std::optional<LeagueTable> newestLeague(Where where = Where::current());

    // Appends "YYYY-MM-DD HH:MM:SS WHAT" to the league's log.
    void log(const std::string& what, Where where = Where::current());

  private:
    FileService& files_;
    Clock& clock_;
    const LeagueConfig& config_;
    int lockHandle_ = -1;
};

}  // namespace rattlebone
