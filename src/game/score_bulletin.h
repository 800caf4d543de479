#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "game/player_record.h"
#include "game/standings.h"
#include "game/standings_page.h"
#include "platform/clock.h"
#include "platform/file_service.h"

namespace rattlebone {

// The score bulletins a BBS shows its callers: the ten players with the
// largest accounts, rewritten after every stored play. The bulletin file is
// an ANSI screen in code page 437, framed and coloured like the game board;
// the score file is the same list as plain text. Both end their lines with
// CR LF.
class ScoreBulletin {
  public:
    static constexpr std::size_t kPlaces = 10;

    // One line of the list, as shown.
    struct Standing {
        std::string name;  // trailing blanks removed
        double account = 0;
        std::string date;  // of the last play, MM-DD-YYYY
    };

    ScoreBulletin(FileService& files, Clock& clock) : files_(files), clock_(clock) {}

    // Reads the ledger through its open handle and rewrites both files, each
    // replaced whole, and the web page (with its JSON file) when one is
    // named. An empty path is left alone; a failure is raised like any
    // other file failure.
    void publish(int ledgerHandle, const std::string& bulletinFile, const std::string& scoreFile,
                 const StandingsPage::Target& webPage = {});

    // The players in order: largest account first, equal accounts in the
    // ledger's order; a name that appears in several records counts once,
    // by its first record (the one a check-in finds). At most kPlaces.
    static std::vector<Standing> standings(std::span<const PlayerRecord> records);

    // The two files' contents for a list made up on the date `asOf`.
    static std::string ansiText(const std::vector<Standing>& standings, const std::string& asOf);
    static std::string plainText(const std::vector<Standing>& standings, const std::string& asOf);
    // The same list as a value, for the web page.
    static Standings standingsOf(const std::vector<Standing>& standings, const std::string& asOf,
                                 const std::string& boardName);

  private:
    std::vector<PlayerRecord> readLedger(int ledgerHandle);

    FileService& files_;
    Clock& clock_;
};

}  // namespace rattlebone
