#pragma once

#include <cstddef>
#include <string>

#include "standings/league_table.h"

namespace rattlebone {

// The league's bulletin for a board's callers: the top places of the
// league's table, each player with the board it plays on, framed and
// coloured like the score bulletin (an ANSI screen in code page 437, lines
// ending CR LF), every text from a packet written with no byte a terminal
// takes as a control.
class LeagueBulletin {
  public:
    static std::string ansiText(const LeagueTable& league, std::size_t places);
    // "December 2026" for "2026-12".
    static std::string monthName(const std::string& month);
};

}  // namespace rattlebone
