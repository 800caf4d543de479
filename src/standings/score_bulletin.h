#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/top_players.h"
#include "platform/clock.h"
#include "platform/file_service.h"
#include "standings/replacement_set.h"
#include "standings/standings.h"
#include "standings/standings_page.h"

namespace rattlebone {

// The score bulletins a BBS shows its callers: the ten players with the
// largest accounts, rewritten after every stored play. The bulletin file is
// an ANSI screen in code page 437, framed and coloured like the game board;
// the score file is the same list as plain text. Both end their lines with
// CR LF.
//
// The BBS sends the files to callers as they are, to terminals of every
// kind, so a name (or a date) from the ledger is written in them with no
// byte a terminal takes as a control (see terminalText).
class ScoreBulletin {
  public:
    static constexpr std::size_t kPlaces = TopPlayers::kPlaces;
    using Standing = TopPlayers::Standing;

    ScoreBulletin(FileService& files, Clock& clock) : files_(files), clock_(clock) {}

    // Reads the ledger through its open handle (the players TopPlayers
    // finds) and writes the new bulletins, and the web page (with its JSON
    // file) when one is named, into `files`, to be put in place by the
    // caller. An empty path is left alone; a failure is raised like any
    // other file failure.
    void prepare(ReplacementSet& files, int ledgerHandle, const std::string& bulletinFile,
                 const std::string& scoreFile, const StandingsPage::Target& webPage = {});
    // The same, with the new files put in place at once, each replaced
    // whole: for a caller that holds the ledger's lock around it.
    void publish(int ledgerHandle, const std::string& bulletinFile, const std::string& scoreFile,
                 const StandingsPage::Target& webPage = {});

    // The two files' contents for a list made up on the date `asOf`.
    static std::string ansiText(const std::vector<Standing>& standings, const std::string& asOf);
    static std::string plainText(const std::vector<Standing>& standings, const std::string& asOf);
    // A text from the ledger (CP437) as the bulletins write it: one byte
    // for each, none that a terminal takes as a control. Control bytes and
    // DEL become "?". The letters and signs at 0x80-0x9F (Ç ü é ... ¢ £ ¥
    // ₧ ƒ) become their plain ASCII letters (C u e ... c L Y P f): a
    // terminal that is not CP437 takes those bytes as the C1 controls (in
    // ISO 8859 with 8-bit controls, 0x9B is CSI, the start of an escape
    // sequence), and on a UTF-8 terminal they are what would make a C1
    // control of the byte before. 0xFF, CP437's no-break space and telnet's
    // IAC, becomes a blank.
    static std::string terminalText(std::string_view cp437);
    // The same list as a value, for the web page.
    static Standings standingsOf(const std::vector<Standing>& standings, const std::string& asOf,
                                 const std::string& boardName);

  private:
    FileService& files_;
    Clock& clock_;
};

}  // namespace rattlebone
