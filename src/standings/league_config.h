#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_service.h"
#include "standings/ftn_address.h"

namespace rattlebone {

// A board's part in a league, from its league file: lines of a keyword and
// its value, `#` to the end of a line a comment, blank lines ignored.
//   role member | hub
//   address ZONE:NET/NODE[.POINT]     this board's address
//   name TEXT                         the board's name (the league's at the hub)
//   ledger FILE                       a member's ledger, whose standings it sends
//   hub ADDRESS KEYFILE               a member's hub, and the key they share
//   member ADDRESS KEYFILE            the hub's members, a line each
//   outbound DIRECTORY                the mailer's outbound for this address's zone
//   inbound DIRECTORY                 the mailer's secure inbound
//   state DIRECTORY                   where the league is kept
//   bad DIRECTORY                     bad packets (default: STATE/bad)
//   log FILE                          the league's log (default: STATE/league.log)
//   bulletin FILE                     the ANSI league bulletin (none by default)
//   top N                             the bulletin's places (default 10, at most 100)
//   flavour normal|hold|crash|direct|immediate
//                                     how packets wait in the outbound (default:
//                                     normal at a member, hold at the hub, whose
//                                     members poll it)
// A relative path is taken from the league file's directory. Texts are
// code page 437, as the door's configuration is.
struct LeagueConfig {
    enum class Role { kMember, kHub };
    struct Peer {
        FtnAddress address;
        std::string keyFile;
    };

    static constexpr std::size_t kMostPlaces = 100;

    Role role = Role::kMember;
    FtnAddress address;
    std::string name;
    std::string ledger;
    Peer hub;
    std::vector<Peer> members;
    std::string outbound;
    std::string inbound;
    std::string state;
    std::string bad;
    std::string log;
    std::string bulletin;
    std::size_t top = 10;
    std::string flavour;  // the BSO flavour's letter: f, h, c, d or i
    std::string path;     // the league file

    // Reads the league file; a malformed one is a failure naming the line
    // and what it should hold.
    static LeagueConfig read(FileService& files, const std::string& path,
                             Where where = Where::current());

    // The member at `address` (the hub's), if any.
    const Peer* memberAt(const FtnAddress& address) const;
    bool isHub() const { return role == Role::kHub; }

  private:
    static LeagueConfig readFrom(FileService& files, const std::string& path, Where where);
};

}  // namespace rattlebone
