// A damaged crapuser.dat under a whole LOCAL call: a torn last record,
// records of garbage, a file of nothing but garbage. The call plays through
// and the store touches no record but the caller's.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "door/door_call.h"
#include "ledger/player_record.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

std::string record(const std::string& name, const std::string& date, std::int16_t plays,
                   double account) {
    PlayerRecord::Bytes bytes = PlayerRecord{name, date, plays, account}.encode();
    return {bytes.begin(), bytes.end()};
}

std::string garbage(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Record n's 50 bytes.
std::string recordAt(const std::string& file, std::size_t n) {
    return file.substr((n - 1) * PlayerRecord::kSize, PlayerRecord::kSize);
}

struct DamagedLedger {
    const char* name;
    std::function<std::string(const std::string& today)> file;
    // The ledger after the call, given the one before.
    std::function<void(const std::string& before, const std::string& after,
                       const std::string& today)>
        expect;
};

const std::string kSysop = "SYSOP";

const DamagedLedger kLedgers[] = {
    {"TornTailAfterTheCaller",
     [](const std::string& today) {
         return record(kSysop, today, 1, 300) + record("OTHER", today, 1, 40) + "torn record";
     },
     [](const std::string& before, const std::string& after, const std::string& today) {
         // The caller's record is updated in place; the rest, torn tail
         // included, is as it was.
         ASSERT_EQ(after.size(), before.size());
         EXPECT_EQ(recordAt(after, 1), record(kSysop, today, 2, 300));
         EXPECT_EQ(after.substr(50), before.substr(50));
     }},
    {"TornTailNewCaller",
     [](const std::string& today) {
         return record("OTHER", today, 1, 40) + record("ANOTHER", today, 3, 9) +
                std::string(17, '\xff');
     },
     [](const std::string& before, const std::string& after, const std::string& today) {
         // The new record goes after the last whole one, over the tail.
         ASSERT_EQ(after.size(), 150u);
         EXPECT_EQ(after.substr(0, 100), before.substr(0, 100));
         EXPECT_EQ(recordAt(after, 3), record(kSysop, today, 1, 250));
     }},
    {"GarbageRecordsAroundTheCaller",
     [](const std::string& today) {
         // The caller's own record holds a NaN account and a negative play
         // count; the record before it is garbage.
         return record("OTHER", today, 1, 40) + garbage(50, 7) +
                record(kSysop, today, -5, std::numeric_limits<double>::quiet_NaN()) +
                garbage(50, 8);
     },
     [](const std::string& before, const std::string& after, const std::string& today) {
         ASSERT_EQ(after.size(), before.size());
         EXPECT_EQ(after.substr(0, 100), before.substr(0, 100));
         EXPECT_EQ(after.substr(150), before.substr(150));
         // A damaged account restarts like a broke one.
         EXPECT_EQ(recordAt(after, 3), record(kSysop, today, -4, 250));
     }},
    {"NothingButGarbage", [](const std::string&) { return garbage(1000, 9); },
     [](const std::string& before, const std::string& after, const std::string& today) {
         // Record 1's date is no date, so no new month has begun: the ledger
         // is kept and the caller joins it after its whole records.
         EXPECT_EQ(after, before + record(kSysop, today, 1, 250));
     }},
};

TEST(DamagedLedger, TheCallPlaysAndTheStoreTouchesOnlyTheCallersRecord) {
    for (const DamagedLedger& ledger : kLedgers) {
        SCOPED_TRACE(ledger.name);
        ScriptedRuntime rt("LOCAL");
        const std::string today = rt.clock().dateText();
        const std::string before = ledger.file(today);
        {
            std::ofstream out(rt.path("crapuser.dat"), std::ios::binary);
            out << before;
        }
        rt.typeLocal("y\r\rq\r");  // ANSI, the title, quit at the first bet
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly) << rt.screenText();
        EXPECT_TRUE(rt.screenContains("Now Returning to BBS")) << rt.screenText();
        std::ifstream in(rt.path("crapuser.dat"), std::ios::binary);
        const std::string after{std::istreambuf_iterator<char>(in), {}};
        ledger.expect(before, after, today);
    }
}

}  // namespace
}  // namespace rattlebone::testing
