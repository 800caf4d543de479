// The bulletins and the web page are made from a reading of the ledger taken
// without its lock, and put in place under it only while the ledger is
// still the file that was read: another node's new month landing in between
// never leaves last month's standings as the new month's.

#include "standings/bulletin_publisher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "game_rig.h"
#include "support/forwarding_files.h"

namespace rattlebone::testing {
namespace {

// The door's files, with a step of another node's run just before the
// first new file is started.
class BeforeReplacing final : public ForwardingFiles {
  public:
    BeforeReplacing(FileService& inner, std::function<void()> step)
        : ForwardingFiles(inner), step_(std::move(step)) {}

    int openReplacement(const std::string& p, Where w) override {
        runStep();
        return inner().openReplacement(p, w);
    }
    void replaceFile(const std::string& p, std::string_view c, Where w) override {
        runStep();
        inner().replaceFile(p, c, w);
    }

  private:
    void runStep() {
        if (step_) std::exchange(step_, {})();
    }
    std::function<void()> step_;
};

void keepStandings(CallParts& node) {
    node.config.bulletinFile = "RATLBONE.BBS";
    node.config.scoreFile = "RATLBONE.SCR";
    node.webPage.file = "standings.html";
}

const char* const kStandings[] = {"RATLBONE.BBS", "RATLBONE.SCR", "standings.html",
                                  "standings.json"};

TEST(BulletinPublisher, LastMonthsStandingsNeverStandForTheNewMonth) {
    enum class Between { kNothing, kNewMonth, kNewMonthAndAPlay };
    struct Case {
        const char* what;
        Between between;    // what the other node does between the reading and the renames
        const char* shown;  // the player the files then show; nullptr: left as they were
    };
    const Case cases[] = {
        {"nothing", Between::kNothing, "SYSOP"},
        {"a new month", Between::kNewMonth, nullptr},
        {"a new month and a play in it", Between::kNewMonthAndAPlay, "NEWCOMER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRig rig;  // 06-15-1992
        keepStandings(rig.parts);
        // The other node on the same directory, already in July.
        ScriptedRuntime july("LOCAL", rig.rt.directory());
        july.scriptedClock().setStart(7, 1, 1992, 0, 1, 2);
        CallParts other(july);
        keepStandings(other);
        other.context.callerName = "Newcomer";
        other.context.playsPerDay = "3";
        // What an earlier play of June left.
        for (const char* file : kStandings) std::ofstream(rig.rt.path(file)) << "june\r\n";

        BeforeReplacing files(rig.rt.fileService(), [&] {
            if (c.between == Between::kNothing) return;
            other.ledger.purgeIfNewMonth();
            if (c.between != Between::kNewMonthAndAPlay) return;
            ASSERT_TRUE(other.ledger.checkIn());
            other.ledger.store();
        });
        rig.rt.routeFiles(&files);
        ASSERT_TRUE(rig.parts.ledger.checkIn());
        rig.parts.ledger.store();
        rig.rt.routeFiles(nullptr);

        if (c.between != Between::kNothing) {
            // The month kept is as the purge found it.
            EXPECT_EQ(rig.rt.fileBytes("RATLBONE-1992-06.BBS"), "june\r\n");
            EXPECT_EQ(rig.rt.fileBytes("RATLBONE-1992-06.SCR"), "june\r\n");
        }
        for (const char* file : kStandings) {
            SCOPED_TRACE(file);
            const bool bulletin = std::string(file).starts_with("RATLBONE");
            const std::string bytes = rig.rt.fileBytes(file);
            if (c.shown != nullptr) {
                EXPECT_NE(bytes.find(c.shown), std::string::npos) << bytes;
                EXPECT_EQ(bytes.find(c.shown == std::string("SYSOP") ? "NEWCOMER" : "SYSOP"),
                          std::string::npos);
            } else if (bulletin) {
                // Kept with the month, and not written again from it.
                EXPECT_FALSE(std::filesystem::exists(rig.rt.path(file)));
            } else {
                EXPECT_EQ(bytes, "june\r\n");
            }
        }
        // No new file is left behind unused.
        for (const auto& entry : std::filesystem::directory_iterator(rig.rt.directory()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

}  // namespace
}  // namespace rattlebone::testing
