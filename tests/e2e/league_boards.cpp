/*
 * Builds a small league on disk under one scratch root and drives it by running the league
 * commands as separate processes there. The object holds little more than the root path: the state
 * lies in the boards' files, so even const methods change it, and a rewritten league file counts
 * from the next command on. Standings move in a fixed order: a member sends, its attached files
 * are carried to the hub, the hub tosses, its files are carried back, and the member tosses them
 * in. The readers at the end turn what a board then holds into values a test can compare.
 */
#include "league_boards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace rattlebone::testing {
namespace fs = std::filesystem;

namespace {

// The hub must stay first: the constructor writes the member league files from index 1 on.
const std::vector<LeagueBoard> kBoards = {{"hub", "21:1/100", "The Test League"},
                                          {"alpha", "21:1/101", "Alpha BBS"},
                                          {"beta", "21:1/102", "Beta Board"}};

// A file that cannot be opened gives an empty string, not an error, so a missing file and an empty
// one look the same to callers.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Net and node as four hex digits each, the zone left out: "21:1/101" gives "00010065". An address
// that does not parse leaves the zeros, hence "00000000".
std::string LeagueBoards::attachBase(const std::string& address) {
    int zone = 0, net = 0, node = 0;
    std::sscanf(address.c_str(), "%d:%d/%d", &zone, &net, &node);
    char base[16];
    std::snprintf(base, sizeof base, "%04x%04x", net, node);
    return base;
}

// The keys come first, since both kinds of league file name them. Paths in a league file are
// relative to its own directory, so a key in the root's keys directory is "../keys/alpha.key"
// there.
LeagueBoards::LeagueBoards() : root_(scratch_.path()) {
    for (const LeagueBoard& board : kBoards) {
        fs::create_directories(root_ / board.name / "outbound");
        fs::create_directories(root_ / board.name / "inbound");
    }
    fs::create_directories(root_ / "keys");
    for (const char* member : {"alpha", "beta"}) {
        const CommandResult made =
            runCommand(root_, {"league", "key", "keys/" + std::string(member) + ".key"});
        EXPECT_EQ(made.end, ProcessEnd::exited(0)) << made.err;
    }
    scratch_.write("hub/league.cfg",
                   "# the league's hub\n"
                   "role hub\naddress 21:1/100\nname The Test League\n"
                   "member 21:1/101 ../keys/alpha.key\nmember 21:1/102 ../keys/beta.key\n"
                   "outbound outbound\ninbound inbound\nstate state\nbulletin league.ans\n");
    for (std::size_t i = 1; i < kBoards.size(); ++i) {
        const LeagueBoard& board = kBoards[i];
        scratch_.write(board.name + "/league.cfg",
                       "role member\naddress " + board.address + "\nname " + board.title +
                           "\nledger crapuser.dat\nhub 21:1/100 ../keys/" + board.name +
                           ".key\noutbound outbound\ninbound inbound\nstate state\n"
                           "bulletin league.ans\ntop 10\n");
        // Each member starts with an empty ledger file, the one its league file names.
        writeLedger(board.name, {});
    }
}

std::string LeagueBoards::file(const std::string& board, const std::string& name) const {
    return slurp(root_ / board / name);
}

void LeagueBoards::writeLedger(const std::string& board,
                               const std::vector<LedgerEntry>& entries) const {
    std::string bytes;
    for (const LedgerEntry& entry : entries) bytes += ledgerBytes(entry);
    scratch_.write(board + "/crapuser.dat", bytes);
}

void LeagueBoards::setLine(const std::string& board, const std::string& keyword,
                           const std::string& value) const {
    std::string config = file(board, "league.cfg");
    // The newline and the space around the keyword make it match only at the start of a line and
    // as a whole word: "outbound" finds its own line, not the value in it. The file's first line
    // has no newline before it and cannot be changed this way. A keyword that is not there fails
    // the test and leaves the file as it was.
    const std::size_t at = config.find("\n" + keyword + " ");
    ASSERT_NE(at, std::string::npos) << keyword;
    const std::size_t end = config.find('\n', at + 1);
    config.replace(at + 1, end - at - 1, keyword + " " + value);
    scratch_.write(board + "/league.cfg", config);
}

// From here on carry finds nothing for this board, as it looks in the directories under the root.
void LeagueBoards::mailVia(const std::string& board, const fs::path& outbound,
                           const fs::path& inbound) const {
    setLine(board, "outbound", outbound.string());
    setLine(board, "inbound", inbound.string());
}

CommandResult LeagueBoards::league(const std::string& command, const std::string& board,
                                   const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments = {"league", command, board + "/league.cfg"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runCommand(root_, arguments, std::chrono::seconds(30));
}

std::vector<std::string> LeagueBoards::carry(const std::string& from, const std::string& to) const {
    std::string address;
    for (const LeagueBoard& board : kBoards)
        if (board.name == to) address = board.address;
    std::vector<std::string> moved;
    // One attach file may exist per flavour, and all that exist are emptied in this order.
    for (const char* flavour : {".flo", ".hlo", ".clo", ".dlo", ".ilo"}) {
        const fs::path attach = root_ / from / "outbound" / (attachBase(address) + flavour);
        if (!fs::exists(attach)) continue;
        std::istringstream lines(slurp(attach));
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.substr(0, 1), "^") << "an attach line that does not delete: " << line;
            const fs::path sent = line.substr(1);
            // The path after "^" is used as it stands, from the test's own working directory.
            fs::rename(sent, root_ / to / "inbound" / sent.filename());
            moved.push_back(sent.filename().string());
        }
        // Without this a second carry would try to move files already gone, and the rename would
        // throw.
        fs::remove(attach);
    }
    return moved;
}

// Only the boards in `members` send, but alpha and beta both take the hub's league. The hub tosses
// once, after every sender's packets have arrived.
void LeagueBoards::roundTrip(const std::vector<std::string>& members) const {
    for (const std::string& member : members) {
        const CommandResult sent = league("send", member);
        ASSERT_EQ(sent.end, ProcessEnd::exited(0)) << sent.err;
        carry(member, "hub");
    }
    const CommandResult tossed = league("toss", "hub");
    ASSERT_EQ(tossed.end, ProcessEnd::exited(0)) << tossed.err;
    for (const char* member : {"alpha", "beta"}) {
        carry("hub", member);
        const CommandResult taken = league("toss", member);
        ASSERT_EQ(taken.end, ProcessEnd::exited(0)) << taken.err;
    }
}

std::string LeagueBoards::leagueJson(const std::string& board) const {
    const CommandResult shown = league("show", board, {"--json"});
    EXPECT_EQ(shown.end, ProcessEnd::exited(0)) << shown.err;
    return shown.out;
}

std::vector<std::string> LeagueBoards::leagueRows(const std::string& board) const {
    std::vector<std::string> rows;
    // With exceptions off, output that is not JSON becomes a discarded value, and the rows come
    // back empty.
    const nlohmann::json league = nlohmann::json::parse(leagueJson(board), nullptr, false);
    if (!league.is_object()) return rows;
    std::map<std::string, std::string> boardAt;
    for (const auto& board : league["boards"])
        boardAt[board["address"].get<std::string>()] = board["board"].get<std::string>();
    // Accounts lose their fraction: 1200.5 shows as 1200. A player whose address is not among the
    // boards gets an empty board name, as in "NAME@=1200".
    for (const auto& player : league["players"])
        rows.push_back(player["name"].get<std::string>() + "@" +
                       boardAt[player["address"].get<std::string>()] + "=" +
                       std::to_string(static_cast<long long>(player["account"].get<double>())));
    return rows;
}

std::string LeagueBoards::log(const std::string& board) const {
    return file(board, "state/league.log");
}

std::vector<std::string> LeagueBoards::badPackets(const std::string& board) const {
    std::vector<std::string> names;
    const fs::path bad = root_ / board / "state" / "bad";
    if (!fs::exists(bad)) return names;
    for (const auto& entry : fs::directory_iterator(bad)) names.push_back(entry.path().filename());
    // Directory order is unspecified, so the names are sorted to compare the same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace rattlebone::testing
