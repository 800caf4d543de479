/*
 * Takes league packets from the mailer's inbound, keeps the acceptable ones by month and moves the
 * others to the bad-packet folder. run() works in stages: read() checks each file, the arrivals
 * are sorted and compared with what is kept, and only then is a league built or sent. A hub merges
 * its members' standings and queues the result for each member; a member keeps the hub's league as
 * it came. Sequence numbers tie the stages together: they decide which packet is newer and which
 * member still lacks a league.
 */
#include "tools/league_toss.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "standings/league_bulletin.h"
#include "standings/league_key.h"
#include "standings/league_packet.h"
#include "text/log_field.h"
#include "text/text.h"

namespace rattlebone {
namespace {

bool isPacketName(const std::string& name) {
    // Both sides are put in capitals, so the case of the extension does not matter; a name that is
    // the extension alone is no packet.
    const std::string_view extension = LeaguePacket::kExtension;
    return name.size() > extension.size() &&
           Text::upperCase(name.substr(name.size() - extension.size())) ==
               Text::upperCase(extension);
}

}  // namespace

LeagueToss::Outcome LeagueToss::run(Where where) {
    LeagueState& state = send_.state();
    state.prepare(where);
    Outcome outcome;
    std::vector<Arrival> arrivals;
    const std::vector<std::string> names =
        whileDoing("read the mailer's inbound", config_.inbound,
                   [&] { return files_.namesIn(config_.inbound, where); });
    for (const std::string& name : names) {
        // Other files in the inbound are left where they are and are not counted.
        if (!isPacketName(name)) continue;
        // An empty result has already been moved aside and logged by read(); only the count is
        // left to do.
        auto arrival = read(name, where);
        if (arrival)
            arrivals.push_back(std::move(*arrival));
        else
            ++outcome.refused;
    }
    // Each sender's packets in the order they were made, whatever order the
    // mailer brought them in.
    std::stable_sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) {
        // If packets 5 and 4 of one sender and month are listed in that order, sorting lets 4 be
        // kept and then replaced by 5. Unsorted, 5 would be kept first and 4 refused as old.
        if (a.table.from != b.table.from) return a.table.from < b.table.from;
        if (a.table.month != b.table.month) return a.table.month < b.table.month;
        return a.table.sequence < b.table.sequence;
    });
    // The leagues of this toss, by month: those built or kept now, and the
    // newest one, read only where it is not among them.
    std::map<std::string, LeagueTable> leagues;
    // A set, so that a month is built once however many packets arrived for it.
    std::set<std::string> changed;
    for (Arrival& arrival : arrivals) {
        const LeagueTable& table = arrival.table;
        const std::string kept = keptPath(table, where);
        auto before = state.kept(kept, where);
        // An equal number is a repeat and is refused too: with packet 7 kept, 6 and 7 are moved
        // aside and 8 replaces it.
        if (before && before->sequence >= table.sequence) {
            refuse(arrival.file, arrival.name,
                   "packet " + std::to_string(table.sequence) + " of " + table.from.text() +
                       " for " + table.month + " is not newer than packet " +
                       std::to_string(before->sequence) + ", which is kept",
                   where);
            ++outcome.refused;
            continue;
        }
        // Kept before the packet is removed: a stop between the two leaves a repeat in the
        // inbound, where the opposite order would lose the standings.
        state.keep(kept, table, where);
        files_.remove(arrival.file, where);
        state.log("league-kept file=" + LogField::quoted(arrival.name) +
                      " from=" + table.from.text() + " month=" + table.month +
                      " sequence=" + std::to_string(table.sequence) +
                      " players=" + std::to_string(table.players.size()),
                  where);
        say_("kept " + arrival.name + ": " +
             (config_.isHub() ? "the standings of " : "the league from ") + table.from.text() +
             " for " + table.month + ", packet " + std::to_string(table.sequence) + ", " +
             std::to_string(table.players.size()) +
             (table.players.size() == 1 ? " player" : " players"));
        ++outcome.kept;
        changed.insert(table.month);
        // Moved only now, because `table` refers to the same object and the lines above still read
        // it. A later packet for the month has a higher sequence and rightly takes the place of
        // this one.
        if (!config_.isHub()) leagues[table.month] = std::move(arrival.table);
    }
    // Building waits until all arrivals are kept, so packets from three members for one month make
    // one new league, not three.
    if (config_.isHub())
        for (const std::string& month : changed) leagues[month] = buildAndKeep(month, where);
    // Asked after the keeping and building above, so that a month which gained its league in this
    // toss is taken into account.
    const std::optional<std::string> newest = state.newestMonth(where);
    if (newest && leagues.count(*newest) == 0)
        if (auto league = state.kept(state.leagueFile(*newest), where))
            leagues.emplace(*newest, std::move(*league));
    if (config_.isHub()) {
        // The newest league goes again to a member it has not reached (its
        // outbound was busy at the last toss).
        std::set<std::string> months = changed;
        // Adding the newest month is harmless when nothing changed: sendLeague() passes over the
        // members whose mark shows they have it.
        if (newest) months.insert(*newest);
        for (const std::string& month : months)
            if (leagues.count(month) != 0) sendLeague(leagues.at(month), outcome, where);
    }
    // The bulletin shows the newest month even when this toss changed only an older one.
    if (newest && leagues.count(*newest) != 0) writeBulletin(leagues.at(*newest), where);
    return outcome;
}

// Checks one file from the outside in: size, envelope, sender, then the contents. Each failure
// goes through refuse(), so an empty result means the file has already left the inbound.
std::optional<LeagueToss::Arrival> LeagueToss::read(const std::string& name, Where where) {
    const std::string path = config_.inbound + "/" + name;
    std::string bytes;
    std::uint64_t size = 0;
    if (!files_.readWhole(path, LeaguePacket::kMaxBytes, bytes, size, where)) {
        refuse(path, name,
               "it is too large: " + std::to_string(size) + " bytes, and a packet has at most " +
                   std::to_string(LeaguePacket::kMaxBytes),
               where);
        return std::nullopt;
    }
    std::string why;
    // The envelope is read ahead of the table because its sender decides which key file decode()
    // is given.
    auto envelope = LeaguePacket::envelope(bytes, why);
    if (!envelope) {
        refuse(path, name, "it is malformed: " + why, where);
        return std::nullopt;
    }
    const FtnAddress* from = &envelope->from;
    std::string keyFile;
    if (config_.isHub()) {
        // A hub has one key file for each member, looked up by the sender's address; a member
        // board knows a single sender, the hub.
        const LeagueConfig::Peer* member = config_.memberAt(*from);
        if (member == nullptr) {
            refuse(path, name, "it is from " + from->text() + ", which is no member of the league",
                   where);
            return std::nullopt;
        }
        keyFile = member->keyFile;
    } else {
        if (*from != config_.hub.address) {
            refuse(
                path, name,
                "it is from " + from->text() + ", not from the hub " + config_.hub.address.text(),
                where);
            return std::nullopt;
        }
        keyFile = config_.hub.keyFile;
    }
    auto table = LeaguePacket::decode(bytes, LeagueKey::read(files_, keyFile, where), why);
    // Holds the first fault found. The test for a missing table must stay first, since the others
    // look inside it. Months are compared as text, which relies on their text order being their
    // order in time.
    std::string fault;
    if (!table)
        fault = why;
    else if (table->to != config_.address)
        fault = "it is addressed to " + table->to.text() + ", not to this board " +
                config_.address.text();
    else if (table->kind !=
             (config_.isHub() ? LeagueTable::Kind::kStandings : LeagueTable::Kind::kLeague))
        fault = config_.isHub() ? "it is a league table, and the hub takes members' standings"
                                : "it is a board's standings, and a member takes the hub's league";
    else if (table->month > send_.state().thisMonth())
        fault = "it is for " + table->month + ", a month that has not begun here";
    if (!fault.empty()) {
        refuse(path, name, fault, where);
        return std::nullopt;
    }
    return Arrival{path, name, std::move(*table)};
}

void LeagueToss::refuse(const std::string& path, const std::string& name, const std::string& why,
                        Where where) {
    // Moved whole under its own name, or the name with a number when the
    // folder has one of that name already: a bad packet is never lost.
    std::string aside = config_.bad + "/" + name;
    // Tries the plain name, then NAME.1, NAME.2 and so on; with NAME and NAME.1 taken, the packet
    // becomes NAME.2. The loop ends when a move succeeds, or by an exception.
    for (int n = 1; !moveAside(path, aside, where); ++n)
        aside = config_.bad + "/" + name + "." + std::to_string(n);
    // Logged after the move, so that the line names the place where the packet really is.
    send_.state().log("league-refused file=" + LogField::quoted(name) +
                          " why=" + LogField::quoted(why) +
                          " moved=" + LogField::quoted(files_.shownPath(aside)),
                      where);
    say_("refused " + name + ": " + why + "; moved to " + files_.shownPath(aside));
}

// False means that the name is taken and the packet has not moved, so the caller can try another;
// any other failure is thrown.
bool LeagueToss::moveAside(const std::string& from, const std::string& to, Where where) {
    try {
        return files_.renameIfFree(from, to, where);
    } catch (const DoorFailure& failure) {
        // A bad-packet folder on another file system: a copy, then the
        // packet removed once the copy is whole.
        if (failure.error != EXDEV) throw;
    }
    // The copy keeps to the same rule as the rename: a file already there is not overwritten, and
    // the packet stays in the inbound.
    if (!files_.copyIfFree(from, to, where)) return false;
    files_.remove(from, where);
    return true;
}

std::string LeagueToss::keptPath(const LeagueTable& table, Where where) {
    const std::string folder = send_.state().monthFolder(table.month, true, where);
    // A hub has a file for each member in the month's folder, so one board's standings never
    // replace another's; a member board has the one league.
    return config_.isHub() ? folder + "/" + table.from.fileKey() + ".json"
                           : folder + "/league.json";
}

// Merges the kept standings of the members now in the league file; a board no longer listed is
// left out even if its file remains. The sequence and date are left to buildAndKeep().
LeagueTable LeagueToss::buildLeague(const std::string& month, Where where) {
    LeagueState& state = send_.state();
    LeagueTable league;
    league.kind = LeagueTable::Kind::kLeague;
    league.from = config_.address;
    league.to = config_.address;  // the hub's own copy; each member's names it
    league.board = config_.name;
    league.month = month;
    const std::string folder = state.monthFolder(month, false, where);
    for (const LeagueConfig::Peer& member : config_.members) {
        auto standings = state.kept(folder + "/" + member.address.fileKey() + ".json", where);
        if (!standings) continue;
        // The player count is the board's own, taken before the cut below, so it may be more than
        // the league goes on to list.
        league.boards.push_back(
            {member.address, standings->board, standings->sequence, standings->players.size()});
        for (LeagueTable::Player player : standings->players) {
            player.board = standings->board;
            player.address = member.address;
            league.players.push_back(std::move(player));
        }
    }
    // Sorted before the cut, so that the players dropped are the lowest ranked of all the boards
    // together.
    std::sort(league.players.begin(), league.players.end(), LeagueTable::ranksAbove);
    if (league.players.size() > LeagueTable::kMaxPlayers)
        league.players.resize(LeagueTable::kMaxPlayers);
    return league;
}

LeagueTable LeagueToss::buildAndKeep(const std::string& month, Where where) {
    LeagueState& state = send_.state();
    LeagueTable league = buildLeague(month, where);
    // Each build takes a new number, by which members tell it from the league they have and
    // sendLeague() sees that it has still to go out.
    league.sequence = state.nextSequence(where);
    league.made = state.now();
    state.keep(state.leagueFile(month), league, where);
    return league;
}

void LeagueToss::sendLeague(const LeagueTable& league, Outcome& outcome, Where where) {
    LeagueState& state = send_.state();
    const std::string json = league.json();
    for (const LeagueConfig::Peer& member : config_.members) {
        const std::string mark =
            state.monthFolder(league.month, true, where) + "/" + member.address.fileKey() + ".sent";
        // The mark holds the sequence last queued for this member: with 12 in it, league 12 is
        // skipped and league 13 goes out.
        if (state.numberIn(mark, where) >= league.sequence) continue;
        const LeagueSend::Sent sent = send_.queueJson(
            json, league, member.address, LeagueKey::read(files_, member.keyFile, where), where);
        say_(LeagueSend::describe(sent, member.address));
        // No mark is written for a busy outbound, so the next toss tries this member again.
        if (sent.busy) {
            ++outcome.busy;
            continue;
        }
        // Written after the packet is queued: a stop in between means it is sent twice, and the
        // member refuses the repeat by its sequence, where the opposite order could leave the
        // member without it.
        state.keepNumber(mark, league.sequence, where);
        ++outcome.sent;
    }
}

void LeagueToss::writeBulletin(const LeagueTable& league, Where where) {
    // A bulletin is optional: with no path in the league file, nothing is written.
    if (config_.bulletin.empty()) return;
    whileDoing("write the league bulletin", config_.bulletin, [&] {
        files_.replaceFile(config_.bulletin, LeagueBulletin::ansiText(league, config_.top), where);
    });
}

}  // namespace rattlebone
