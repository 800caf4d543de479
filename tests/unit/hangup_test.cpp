// The caller hanging up, and the BBS ending the door with a signal, at every
// kind of wait of a whole remote call on the scripted machine, the waits the
// end-to-end suite cannot reach on demand included (the last set's bet and
// the wait between point rolls need chosen dice).

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "door/door_call.h"
#include "game_rig.h"
#include "ledger/player_record.h"
#include "support/scripted_runtime.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using dropfiles::doorSys52;
using dropfiles::joinLines;
using dropfiles::withLines;
using dropfiles::writeFile;

std::string recordBytes(const std::string& name, const std::string& date, std::int16_t plays,
                        double account) {
    PlayerRecord::Bytes bytes = PlayerRecord{name, date, plays, account}.encode();
    return {bytes.begin(), bytes.end()};
}

// A remote call of JANE CALLER (line 10) on COM1, no graphics, with a
// ledger holding her and another player.
struct RemoteCallRig {
    RemoteCallRig() {
        writeFile(rt, "door.cfg",
                  joinLines({"RATTLE BBS", "JOHN SYSOP", "", "DOOR.SYS", "DOOR.SYS", "RATLBONE.BBS",
                             "RATLBONE.SCR", "3", "NO"},
                            "\r\n"));
        writeFile(rt, "DOOR.SYS",
                  joinLines(withLines(doorSys52(), {{2, "2400"}, {20, "NG"}}), "\r\n"));
        const std::string today = rt.clock().dateText();
        ledger =
            recordBytes("OTHER PLAYER", today, 2, 1234.5) + recordBytes("JANE CALLER", today, 1, 500);
        writeFile(rt, "crapuser.dat", ledger);
        rt.setCarrier(true);
    }

    ScriptedRuntime rt{"door.cfg"};
    std::string ledger;
};

struct WaitPoint {
    const char* name;
    // Scripts the call up to the wait and arranges for `fault` to happen
    // there.
    std::function<void(ScriptedRuntime&, std::function<void()> fault)> arrange;
    // After a bet has been taken the play counts, stored with this account
    // (the sets decided before the fault); before one, the ledger is left
    // as it was.
    std::optional<double> storedAccount = std::nullopt;
};

const WaitPoint kWaitPoints[] = {
    {"AnsiQuestion",
     [](ScriptedRuntime& rt, std::function<void()> fault) {
         rt.whenSent("Do you want ANSI? (y/n): ", fault);
     }},
    {"TitlePause",
     [](ScriptedRuntime& rt, std::function<void()> fault) {
         rt.callerSends("n\r");
         rt.whenSent("A door of dice and daring", fault);
     }},
    {"PressEnter",
     [](ScriptedRuntime& rt, std::function<void()> fault) {
         rt.callerSends("n\r");
         rt.whenSent("to continue <--", fault);
     }},
    {"Bet",
     [](ScriptedRuntime& rt, std::function<void()> fault) {
         rt.callerSends("n\r\r");
         rt.whenSent("> to Quit: ", fault);
     }},
    {"LastBet",
     [](ScriptedRuntime& rt, std::function<void()> fault) {
         std::string keys = "n\r\r";
         // 24 sets won on a come-out 7: a bet of 1, then ENTER at the result.
         for (int set = 1; set <= 24; ++set) {
             keys += "1\r\r";
             for (float v : {oddsValue(1), dieValue(3), dieValue(4)})
                 rt.scriptedRandom().values.push_back(v);
         }
         rt.callerSends(keys);
         rt.whenSent("Enter bet (must be half of your account): ", fault);
     },
     524},
    {"BetweenPointRolls",
     [](ScriptedRuntime& rt, std::function<void()> fault) {
         for (float v : {oddsValue(5), dieValue(2), dieValue(2)})
             rt.scriptedRandom().values.push_back(v);
         rt.callerSends("n\r\r10\r");
         rt.whenSent("Point:  4", fault);
     },
     500},
    {"Chat",
     [](ScriptedRuntime& rt, std::function<void()> fault) {
         rt.callerSends("n\r\r");
         rt.whenSent("> to Quit: ", [&rt] { rt.pressF(7, rt.scriptedClock().elapsed); });
         rt.whenScreenShows("Sysop, press ESC to exit.", fault);
     }},
    {"Shell",
     [](ScriptedRuntime& rt, std::function<void()> fault) {
         rt.callerSends("n\r\r");
         rt.whenSent("> to Quit: ", [&rt] { rt.pressAltD(8, rt.scriptedClock().elapsed); });
         rt.onShell = fault;
     }},
};

struct Fault {
    const char* name;
    std::function<void(ScriptedRuntime&)> apply;
    ExitStatus status;
};

const Fault kFaults[] = {
    {"CarrierDrops", [](ScriptedRuntime& rt) { rt.setCarrier(false); }, ExitStatus::kCarrierLost},
    {"Sighup", [](ScriptedRuntime& rt) { rt.signalAt(SIGHUP, rt.scriptedClock().elapsed); },
     ExitStatus::kCarrierLost},
    {"Sigterm", [](ScriptedRuntime& rt) { rt.signalAt(SIGTERM, rt.scriptedClock().elapsed); },
     ExitStatus::kTerminated},
    {"Sigint", [](ScriptedRuntime& rt) { rt.signalAt(SIGINT, rt.scriptedClock().elapsed); },
     ExitStatus::kTerminated},
};

TEST(HangUpInProcess, EveryWaitEndsThroughTheRightPathAndABegunPlayCounts) {
    for (const WaitPoint& point : kWaitPoints) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(point.name) + " / " + fault.name);
            RemoteCallRig rig;
            ScriptedRuntime& rt = rig.rt;
            bool faulted = false;
            double faultAt = 0;
            point.arrange(rt, [&] {
                faulted = true;
                faultAt = rt.scriptedClock().elapsed;
                fault.apply(rt);
            });
            DoorCall call(rt);
            EXPECT_EQ(call.run(), fault.status) << rt.screenText();
            ASSERT_TRUE(faulted) << rt.screenText();
            // The door noticed at its next poll point: no further wait for
            // a key, no counted pause run to its end.
            EXPECT_LT(rt.scriptedClock().elapsed - faultAt, 1.0);

            const bool carrierLost = fault.status == ExitStatus::kCarrierLost;
            // "RATTLE BBS" has 10 characters: the line starts at column 20.
            if (carrierLost) {
                EXPECT_EQ(rt.screenRow(5),
                          std::string(19, ' ') + "Carrier Dropped - Returning to RATTLE BBS");
            }
            EXPECT_EQ(rt.screenContains("Carrier Dropped"), carrierLost);
            EXPECT_EQ(rt.line().sent.find("Now Returning to BBS"), std::string::npos);
            const std::string today = rt.clock().dateText();
            EXPECT_EQ(rt.fileBytes("crapuser.dat"),
                      point.storedAccount
                          ? recordBytes("OTHER PLAYER", today, 2, 1234.5) +
                                recordBytes("JANE CALLER", today, 2, *point.storedAccount)
                          : rig.ledger);
            EXPECT_FALSE(std::filesystem::exists(rt.path("door.ERR")));
            // Every file closed, the line too, and DTR raised on COM1.
            EXPECT_EQ(rt.files().openCount(), 0);
            EXPECT_FALSE(rt.line().isOpen());
            ASSERT_FALSE(rt.ports().writes.empty());
            EXPECT_EQ(rt.ports().writes.back().first, 0x3FC);
            EXPECT_EQ(rt.ports().writes.back().second & 0x01, 0x01);
        }
    }
}

}  // namespace
}  // namespace rattlebone::testing
