// Nodes of one board in processes of their own on one ledger at once: no
// record lost, none made twice, and every account what its node's caller
// was last shown, a player that every node plays at once included.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game_rig.h"
#include "ledger_files.h"

namespace rattlebone::testing {
namespace {

using ledger::bytesOf;
using ledger::padded;
using ledger::rec;

constexpr const char* kToday = "06-15-1992";  // the scripted clock's date

// Waits until every node has reached this point of the round.
void allCheckedIn(const ScriptedRuntime& rt, int round, int node, int nodes) {
    auto mark = [&](int n) {
        return rt.path("round" + std::to_string(round) + "-" + std::to_string(n));
    };
    std::ofstream(mark(node)) << "";
    for (int n = 0; n < nodes; ++n) {
        for (int waited = 0; !std::filesystem::exists(mark(n)); ++waited) {
            if (waited > 10000) throw std::runtime_error("a node did not come");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

TEST(PlayerLedger, ConcurrentNodesLoseNoRecord) {
    constexpr int kNodes = 6;
    constexpr int kNewPlayers = 12;
    constexpr int kRounds = 8;
    constexpr double kShared = 500;  // SHARED's account before the nodes start
    GameRig rig;
    rig.rt.realSleeps = true;
    std::vector<PlayerRecord> seeded;
    for (int n = 0; n < kNodes; ++n)
        seeded.push_back(rec("REGULAR " + std::to_string(n), kToday, 0, 1000 + n));
    seeded.push_back(rec("SHARED", kToday, 0, kShared));
    ledger::write(rig.rt.path("crapuser.dat"), bytesOf(seeded));

    std::vector<pid_t> children;
    for (int n = 0; n < kNodes; ++n) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid != 0) {
            children.push_back(pid);
            continue;
        }
        // A node: its own call on the same door directory.
        int status = 0;
        try {
            CallParts node(rig.rt);
            node.context.playsPerDay = "1000";
            PlayerLedger& ledger = node.ledger;
            // Check several new players in before storing any of them, so
            // that they were all given the same record number.
            std::vector<PlayerRecord> pending;
            for (int p = 0; p < kNewPlayers; ++p) {
                node.context.callerName =
                    "NODE " + std::to_string(n) + " PLAYER " + std::to_string(p);
                ledger.checkIn();
                ledger.record().account = n * 100 + p;
                pending.push_back(ledger.record());
                if (p % 3 == 2) {
                    for (const PlayerRecord& r : pending) {
                        ledger.record() = r;
                        ledger.store();
                    }
                    pending.clear();
                }
            }
            // The node's regular caller wins round + 1 in each round. Every
            // node plays SHARED in every round too, winning n + 1 a play:
            // all of them check it in before any stores it.
            CallParts sharing(rig.rt);
            sharing.context.playsPerDay = "1000";
            for (int round = 0; round < kRounds; ++round) {
                node.context.callerName = "REGULAR " + std::to_string(n);
                ledger.checkIn();
                ledger.record().account += round + 1;
                ledger.store();
                sharing.context.callerName = "SHARED";
                sharing.ledger.checkIn();
                sharing.ledger.record().account += n + 1;
                allCheckedIn(rig.rt, round, n, kNodes);
                sharing.ledger.store();
            }
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::string bytes = rig.rt.fileBytes("crapuser.dat");
    EXPECT_EQ(bytes.size() % 50, 0u);
    std::map<std::string, std::vector<PlayerRecord>> byName;
    for (const PlayerRecord& r : ledger::recordsIn(bytes)) byName[r.name].push_back(r);
    EXPECT_EQ(byName.size(), static_cast<std::size_t>(kNodes * (kNewPlayers + 1) + 1));
    EXPECT_EQ(bytes.size(), 50u * (kNodes * (kNewPlayers + 1) + 1));
    double sharedWins = 0;
    for (int n = 0; n < kNodes; ++n) {
        const auto& regular = byName[padded("REGULAR " + std::to_string(n))];
        ASSERT_EQ(regular.size(), 1u);
        EXPECT_EQ(regular[0].playsToday, kRounds);
        // 1 + 2 + ... + kRounds won over the rounds.
        EXPECT_EQ(regular[0].account, 1000 + n + kRounds * (kRounds + 1) / 2);
        for (int p = 0; p < kNewPlayers; ++p) {
            const auto& player =
                byName[padded("NODE " + std::to_string(n) + " PLAYER " + std::to_string(p))];
            ASSERT_EQ(player.size(), 1u);
            EXPECT_EQ(player[0].account, n * 100 + p);
            EXPECT_EQ(player[0].date, kToday);
        }
        sharedWins += kRounds * (n + 1);
    }
    const auto& shared = byName[padded("SHARED")];
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].playsToday, kNodes * kRounds);
    EXPECT_EQ(shared[0].account, kShared + sharedWins);
}

}  // namespace
}  // namespace rattlebone::testing
