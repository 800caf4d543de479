#pragma once

// What the end-to-end tests of the league share: a hub and member boards,
// each a directory with its league file, its mailer's outbound and secure
// inbound and its state, the keys they share, and the `rattlebone league`
// commands run there. `carry` stands in for the mailer (the binkd tests
// run the real one): the files a board's outbound attaches for another go
// to that board's inbound, and are gone at the sender, as "^" says.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "call_helpers.h"
#include "support/command_run.h"
#include "support/scratch_directory.h"

namespace rattlebone::testing {

struct LeagueBoard {
    std::string name;     // the directory's name: "hub", "alpha", "beta"
    std::string address;  // "21:1/100"
    std::string title;    // the board's name in its league file
};

class LeagueBoards {
  public:
    // The hub (21:1/100, "The Test League") and members alpha (21:1/101,
    // "Alpha BBS") and beta (21:1/102, "Beta Board").
    LeagueBoards();

    std::filesystem::path dir(const std::string& board) const { return root_ / board; }
    std::string file(const std::string& board, const std::string& name) const;
    void writeLedger(const std::string& board, const std::vector<LedgerEntry>& entries) const;
    // Points the board's league file at a real mailer's outbound and
    // secure inbound, in place of the board's own directories.
    // Gives the keyword's line of the board's league file a new value.
    void setLine(const std::string& board, const std::string& keyword,
                 const std::string& value) const;
    void mailVia(const std::string& board, const std::filesystem::path& outbound,
                 const std::filesystem::path& inbound) const;

    // `rattlebone league COMMAND BOARD/league.cfg [EXTRA...]`, run in the root.
    CommandResult league(const std::string& command, const std::string& board,
                         const std::vector<std::string>& extra = {}) const;
    // The mailer's part: every file `from` attaches for `to`, moved to `to`'s
    // inbound; the names moved.
    std::vector<std::string> carry(const std::string& from, const std::string& to) const;
    // send, carry to the hub, toss there, carry back and toss at each member.
    void roundTrip(const std::vector<std::string>& members) const;

    // The newest league a board shows (`league show --json`), and its
    // players as "NAME@BOARD=ACCOUNT" in order.
    std::string leagueJson(const std::string& board) const;
    std::vector<std::string> leagueRows(const std::string& board) const;
    // The board's league log and bad-packet folder.
    std::string log(const std::string& board) const;
    std::vector<std::string> badPackets(const std::string& board) const;

    const std::filesystem::path& root() const { return root_; }
    static std::string attachBase(const std::string& address);

  private:
    ScratchDirectory scratch_{"rattlebone-league"};
    std::filesystem::path root_;
};

}  // namespace rattlebone::testing
