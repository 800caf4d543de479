#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_service.h"
#include "standings/league_table.h"
#include "standings/replacement_set.h"
#include "standings/standings.h"

namespace rattlebone {

// The standings for the board's web site: one self-contained HTML5 page
// (UTF-8, inline style only: no script, no font, image or sheet fetched)
// with the board's name, the date, the top ten as a table and the ANSI
// score bulletin painted in its colours; and the same standings as JSON
// for a board's own pages. A board in a league shows the league's top
// places too, each player with the board it plays on. Every text from the
// ledger, the configuration or another board's packet is code page 437
// turned into Unicode, and escaped in the page, so that a player's name is
// only ever text.
class StandingsPage {
  public:
    // The league's places a page shows where the league file says none.
    static constexpr std::size_t kLeaguePlaces = 10;

    // Where the page goes, and the name it bears.
    struct Target {
        std::string file;       // the page; "" writes none
        std::string boardName;  // CP437, as configuration line 1 holds it
        // A page the door keeps beside the bulletins (--web) is an extra: one
        // that cannot be written fails nothing else.
        bool extra = false;
        // The newest league this board has, if it is in one, and how many
        // of its places the page shows (the league file's "top").
        std::optional<LeagueTable> league = std::nullopt;
        std::size_t leaguePlaces = kLeaguePlaces;
    };

    // The page, for the ANSI bulletin's bytes `ansiBulletin`, with the top
    // `places` of `league` after the board's own when there is one.
    static std::string html(const Standings& standings, std::string_view ansiBulletin,
                            const LeagueTable* league = nullptr,
                            std::size_t places = kLeaguePlaces);
    // {"board", "date", "players": [{"place", "name", "account", "lastPlay"}]}
    // and, with a league, "league": {"name", "month", "made", "boards":
    // [{"address", "board", "players"}], "players": [{"place", "name",
    // "board", "address", "account", "lastPlay"}]} of its top `places`.
    static std::string json(const Standings& standings, const LeagueTable* league = nullptr,
                            std::size_t places = kLeaguePlaces);
    // The JSON file beside a page: the page's name with ".json" for its
    // extension (added where it has none).
    static std::string jsonPathFor(const std::string& pageFile);

    // Writes the new page and its JSON file into `files`, to be put in
    // place whole; a failure is raised like any other file failure, or for
    // an extra kept in the set's failures.
    static void write(ReplacementSet& files, const Target& target, const Standings& standings,
                      std::string_view ansiBulletin);

    // The page and its JSON file of the ledger open at `ledgerHandle`, made
    // up on the clock's date, the bulletins left alone: for the sysop's
    // ledger tool, which holds the ledger's lock around it.
    static void writeFromLedger(FileService& files, Clock& clock, int ledgerHandle,
                                const Target& target);
};

}  // namespace rattlebone
