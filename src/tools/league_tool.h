#pragma once

#include <string>
#include <vector>

namespace rattlebone {

// `rattlebone league SUBCOMMAND ...`: a board's part in a league across
// boards, run by the sysop or a timer, with no call.
//   key FILE          a new key to share between the hub and one member
//   send LEAGUEFILE   a member's standings to the hub, through the mailer
//   toss LEAGUEFILE   the packets in the secure inbound taken (and at the
//                     hub the league sent back to every member)
//   show LEAGUEFILE [--json]   the newest league this board has
// Statuses as the ledger tool's: 0 done, 64 a bad command line, 74 a file
// that could not be read or written (the league file among them), 75 the
// league's lock, or a board's outbound, stayed busy.
class LeagueTool {
  public:
    static int run(const std::vector<std::string>& arguments);
    static std::string helpText();
};

}  // namespace rattlebone
