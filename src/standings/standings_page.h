#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_service.h"
#include "standings/replacement_set.h"
#include "standings/standings.h"

namespace rattlebone {

// The standings for the board's web site: one self-contained HTML5 page
// (UTF-8, inline style only: no script, no font, image or sheet fetched)
// with the board's name, the date, the top ten as a table and the ANSI
// score bulletin painted in its colours; and the same standings as JSON
// for a board's own pages. Every text from the ledger or the configuration
// is code page 437 turned into Unicode, and escaped in the page, so that a
// player's name is only ever text.
class StandingsPage {
  public:
    // Where the page goes, and the name it bears.
    struct Target {
        std::string file;       // the page; "" writes none
        std::string boardName;  // CP437, as configuration line 1 holds it
        // A page the door keeps beside the bulletins (--web) is an extra: one
        // that cannot be written fails nothing else.
        bool extra = false;
    };

    // The page, for the ANSI bulletin's bytes `ansiBulletin`.
    static std::string html(const Standings& standings, std::string_view ansiBulletin);
    // {"board", "date", "players": [{"place", "name", "account", "lastPlay"}]}.
    static std::string json(const Standings& standings);
    // The JSON file beside a page: the page's name with ".json" for its
    // extension (added where it has none).
    static std::string jsonPathFor(const std::string& pageFile);

    // Writes the new page and its JSON file into `files`, to be put in
    // place whole; a failure is raised like any other file failure, or for
    // an extra kept in the set's failures.
    static void write(ReplacementSet& files, const std::string& pageFile,
                      const Standings& standings, std::string_view ansiBulletin,
                      ReplacementSet::Need need = ReplacementSet::Need::kRequired);

    // The page and its JSON file of the ledger open at `ledgerHandle`, made
    // up on the clock's date, the bulletins left alone: for the sysop's
    // ledger tool, which holds the ledger's lock around it.
    static void writeFromLedger(FileService& files, Clock& clock, int ledgerHandle,
                                const Target& target);
};

}  // namespace rattlebone
