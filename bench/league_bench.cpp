// The league's figures: the size of a member's packet for 100 to 100,000
// players (the most a packet carries), and a toss at the hub of one packet
// from each of 100 boards of 1,000 players each (the league of 100,000
// players built, kept and sent back to all 100), then a member's toss of
// the league that comes back. Each toss is timed with the files in the
// page cache, in this process, with the files a real toss writes (fsync
// and rename each). Targets: a 1,000-player packet under 128 KiB; the hub's
// toss of 100 boards under 30 s; the league packet within the packets' bound (32 MiB).

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench_support.h"
#include "platform/posix_clock.h"
#include "platform/posix_file_service.h"
#include "standings/league_config.h"
#include "standings/league_key.h"
#include "standings/league_packet.h"
#include "standings/league_table.h"
#include "support/scratch_directory.h"
#include "tools/league_toss.h"

using namespace rattlebone;
using namespace rattlebone::bench;

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text, bool secret = false) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the whole text can be read back by the next statement.
    std::ofstream(path, std::ios::binary) << text;
    if (secret) ::chmod(path.c_str(), 0600);
}

std::string dateToday(PosixClock& clock) {
    return clock.dateText();
}

// A member board's standings of `players` players, names of full length.
LeagueTable standings(int board, std::size_t players, const std::string& month,
                      const std::string& date) {
    LeagueTable table;
    // The parse result is dereferenced unchecked, so `board` must give a well-formed address:
    // boards 0 to 99 become 21:1/1000 to 21:1/1099, clear of the hub's 21:1/100.
    table.from = *FtnAddress::parse("21:1/" + std::to_string(1000 + board));
    table.to = *FtnAddress::parse("21:1/100");
    table.board = "Board number " + std::to_string(board) + " of the league";
    table.month = month;
    // Adding the board number gives each board its own sequence, which also goes into the packet's
    // file name.
    table.sequence = 20260101000000 + static_cast<std::uint64_t>(board);
    table.made = "2026-12-29 05:00:00";
    for (std::size_t i = 0; i < players; ++i) {
        char name[64];
        // The name comes to exactly 30 characters while `i` stays below 1,000,000 and `board`
        // below 10,000; the index and board together keep it unique across the league.
        std::snprintf(name, sizeof name, "PLAYER %06zu OF BOARD %04d AB", i, board);
        // 7919 shares no factor with 100,000, so the amounts are scattered yet distinct for up to
        // 100,000 players, from 1000 to 25999.75. Player 1 gets 1000 + 7919 / 4 = 2979.75. The
        // board plays no part, so player 1 of every board holds the same amount.
        table.players.push_back(
            {name, 1000.0 + static_cast<double>((i * 7919) % 100000) / 4, date, "", {}});
    }
    return table;
}

double peakMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. It is the high-water mark of the whole process and never
    // falls, so a later figure includes the peak of all earlier work.
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

}  // namespace

int main() {
    testing::ScratchDirectory dir("rattlebone-bench");
    PosixFileService files;
    PosixClock clock;
    const std::string date = dateToday(clock);
    // Taken from the same date the players carry, so a table's month and its players' dates agree.
    const std::string month = LeagueTable::monthOf(date);
    writeFile(dir / "one.key", LeagueKey::freshText(), true);
    const LeagueKey one = LeagueKey::read(files, (dir / "one.key").string());

    Table sizes({"players", "packet bytes", "bytes a player", "target"});
    for (std::size_t players : {100u, 1000u, 10000u, 100000u}) {
        const std::string packet = LeaguePacket::encode(standings(1, players, month, date), one);
        // Only the 1,000-player packet is held to 128 KiB (131,072 bytes); the other sizes are
        // checked against the packet bound alone.
        const bool met = players != 1000 || packet.size() < 128 * 1024;
        sizes.add({std::to_string(players), std::to_string(packet.size()),
                   fixed(static_cast<double>(packet.size()) / static_cast<double>(players), 1),
                   players == 1000
                       ? verdict(met)
                       : (packet.size() <= LeaguePacket::kMaxBytes ? "fits" : "MISSED")});
    }
    sizes.print("A member's packet (30-character names)");

    // The hub of 100 boards.
    constexpr int kBoards = 100;
    constexpr std::size_t kPlayers = 1000;
    fs::create_directories(dir / "hub/in");
    fs::create_directories(dir / "hub/out");
    std::string config =
        "role hub\naddress 21:1/100\nname Bench League\noutbound out\n"
        "inbound in\nstate state\nbulletin league.ans\n";
    // Each board has its own key, which must be on disk before it is read back, and its packet is
    // encoded with that same key. Board 0 adds the line "member 21:1/1000 key0".
    for (int board = 0; board < kBoards; ++board) {
        const std::string key = "key" + std::to_string(board);
        writeFile(dir / "hub" / key, LeagueKey::freshText(), true);
        config += "member 21:1/" + std::to_string(1000 + board) + " " + key + "\n";
        const LeagueKey shared = LeagueKey::read(files, (dir / "hub" / key).string());
        const LeagueTable table = standings(board, kPlayers, month, date);
        writeFile(dir / "hub/in" / LeaguePacket::fileName(table.from, table.to, table.sequence),
                  LeaguePacket::encode(table, shared));
    }
    // Written only after the loop, since each board appends its member line to the text.
    writeFile(dir / "hub/league.cfg", config);
    const LeagueConfig hub = LeagueConfig::read(files, (dir / "hub/league.cfg").string());
    // The clock starts once the keys, packets and configuration are ready, so only the toss is
    // timed.
    double start = now();
    LeagueToss::Outcome outcome = LeagueToss(files, clock, hub, [](const std::string& line) {
                                      // rfind from position 0 matches only at the start of the
                                      // line, so just the lines beginning with "refused" are
                                      // shown.
                                      if (line.rfind("refused", 0) == 0) std::cerr << line << "\n";
                                  }).run();
    const double hubSeconds = now() - start;
    std::uintmax_t leagueBytes = 0;
    fs::path leaguePacket;
    for (const auto& entry : fs::directory_iterator(dir / "hub/state/out")) {
        // Each entry overwrites the last, so the size reported is that of whichever file the
        // iteration yields last; directory order is unspecified.
        leagueBytes = entry.file_size();
        leaguePacket = entry.path();
    }

    // A member takes the league back.
    fs::create_directories(dir / "member/in");
    fs::create_directories(dir / "member/out");
    // The member plays board 0, address 21:1/1000, so it needs the key the hub lists for that
    // address.
    fs::copy_file(dir / "hub/key0", dir / "member/key0");
    ::chmod((dir / "member/key0").c_str(), 0600);
    writeFile(dir / "member/league.cfg",
              "role member\naddress 21:1/1000\nname Board 0\nledger crapuser.dat\n"
              "hub 21:1/100 key0\noutbound out\ninbound in\nstate state\nbulletin league.ans\n");
    // The hub's output holds packets for the other boards too. The dashes on both sides of the
    // address make it match whole, so a longer number cannot pass for 1000.
    for (const auto& entry : fs::directory_iterator(dir / "hub/state/out"))
        if (entry.path().filename().string().find("-21.1.1000.0-") != std::string::npos)
            fs::copy_file(entry.path(), dir / "member/in" / entry.path().filename());
    const LeagueConfig member = LeagueConfig::read(files, (dir / "member/league.cfg").string());
    start = now();
    LeagueToss::Outcome taken = LeagueToss(files, clock, member, [](const std::string&) {}).run();
    const double memberSeconds = now() - start;

    Table toss({"toss", "boards", "players", "kept", "sent", "seconds", "peak RSS MiB", "target"});
    // Speed alone does not meet the target: all 100 packets must be kept as well, so one refusal
    // shows as a miss.
    toss.add({"hub", std::to_string(kBoards), std::to_string(kBoards * kPlayers),
              std::to_string(outcome.kept), std::to_string(outcome.sent), fixed(hubSeconds, 2),
              fixed(peakMiB(), 1), verdict(hubSeconds < 30 && outcome.kept == kBoards)});
    // This peak comes after the hub's toss in the same process, so it can't be lower than the
    // hub's figure.
    toss.add({"member", "1 league", std::to_string(kBoards * kPlayers), std::to_string(taken.kept),
              "-", fixed(memberSeconds, 2), fixed(peakMiB(), 1), verdict(taken.kept == 1)});
    toss.print("Tosses (the hub's league packet: " + std::to_string(leagueBytes) + " bytes, " +
               verdict(leagueBytes <= LeaguePacket::kMaxBytes) + " against the " +
               std::to_string(LeaguePacket::kMaxBytes / (1024 * 1024)) + " MiB bound)");
    return 0;
}
