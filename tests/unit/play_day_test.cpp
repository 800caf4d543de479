// The day's plays follow the calendar, not the order of the date texts: a
// year's end is a new day, a stored date a day ahead (another node's clock)
// is today, and one further ahead (a clock once set wrong) starts the day
// afresh.

#include "ledger/play_day.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "call/call_ended.h"
#include "game_rig.h"
#include "ledger_files.h"

namespace rattlebone::testing {
namespace {

TEST(PlayDay, ReadsOnlyDatesOfTheCalendar) {
    struct Case {
        const char* text;
        bool date;
    };
    const Case cases[] = {
        {"06-15-1992", true},  {"02-29-1992", true},  {"02-29-2000", true},  {"12-31-9999", true},
        {"02-29-1900", false}, {"02-30-1992", false}, {"13-01-1992", false}, {"00-10-1992", false},
        {"06-00-1992", false}, {"06-15-92", false},   {"06/15/1992", false}, {"06-15-1992 ", false},
        {" 6-15-1992", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlayDay::parse(c.text).has_value(), c.date);
    }
    // A date field never written.
    EXPECT_FALSE(PlayDay::parse(std::string(10, '\0')));
    EXPECT_EQ(PlayDay::parse("01-01-2027")->number() - PlayDay::parse("12-31-2026")->number(), 1);
    EXPECT_EQ(PlayDay::parse("03-01-1992")->number() - PlayDay::parse("02-28-1992")->number(), 2);
    EXPECT_EQ(PlayDay::parse("01-01-1970")->number(), 0);
}

TEST(PlayDay, SameDayWithinOneDayAhead) {
    struct Case {
        const char* stored;
        const char* today;
        bool same;
    };
    const Case cases[] = {
        {"06-15-1992", "06-15-1992", true},  {"06-14-1992", "06-15-1992", false},
        {"12-31-2026", "01-01-2027", false},  // before it in the calendar, after it as text
        {"01-01-2027", "12-31-2026", true},   // a day ahead across the year's end
        {"06-16-1992", "06-15-1992", true},  {"06-17-1992", "06-15-1992", false},
        {"06-15-1993", "06-15-1992", false}, {"06-15-1991", "06-15-1992", false},
        {"damaged!!!", "06-15-1992", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " on " + c.today);
        EXPECT_EQ(PlayDay::sameDay(c.stored, c.today), c.same);
    }
}

// Through a check-in and a store, with the clock on the day given and an
// allowance of three plays.
TEST(PlayDay, CheckInCountsTheDaysPlaysByTheCalendar) {
    struct Case {
        const char* what;
        int month, day, year;  // the clock
        const char* stored;
        std::int16_t plays;
        bool admitted;
        std::int16_t playsAfter;
        const char* dateAfter;
    };
    const Case cases[] = {
        {"the year's end is a new day", 1, 1, 1993, "12-31-1992", 3, true, 1, "01-01-1993"},
        {"another node's clock a day ahead over the year's end", 12, 31, 1992, "01-01-1993", 3,
         false, 0, ""},
        {"a day ahead counts on, stored with today's date", 12, 31, 1992, "01-01-1993", 1, true, 2,
         "12-31-1992"},
        {"a clock set a year ahead once", 6, 15, 1992, "06-15-1993", 3, true, 1, "06-15-1992"},
        {"two days ahead", 6, 15, 1992, "06-17-1992", 3, true, 1, "06-15-1992"},
        {"the same day", 6, 15, 1992, "06-15-1992", 2, true, 3, "06-15-1992"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRig rig;
        rig.rt.scriptedClock().setStart(c.month, c.day, c.year, 12, 0, 0);
        const std::string before = ledger::bytesOf({ledger::rec("SYSOP", c.stored, c.plays, 90)});
        ledger::write(rig.rt.path("crapuser.dat"), before);
        std::optional<ExitStatus> refused;
        try {
            rig.parts.admission.checkIn();
            rig.parts.ledger.store();
        } catch (const CallEnded& e) {
            refused = e.status;
        }
        EXPECT_EQ(!refused, c.admitted);
        if (!c.admitted) {
            EXPECT_EQ(rig.rt.fileBytes("crapuser.dat"), before);
            continue;
        }
        EXPECT_EQ(rig.rt.fileBytes("crapuser.dat"),
                  ledger::bytesOf({ledger::rec("SYSOP", c.dateAfter, c.playsAfter, 90)}));
    }
}

// A record a node with a fast clock dated a day ahead: today's play counts
// on it, and the next day starts afresh rather than with today's plays.
TEST(PlayDay, ADayAheadIsUsedUpWithTodayNotTwice) {
    const std::string before = ledger::bytesOf({ledger::rec("SYSOP", "01-01-1993", 2, 90)});
    std::string stored;
    {
        GameRig today;
        today.rt.scriptedClock().setStart(12, 31, 1992, 23, 0, 0);
        ledger::write(today.rt.path("crapuser.dat"), before);
        today.parts.admission.checkIn();
        today.parts.ledger.store();
        stored = today.rt.fileBytes("crapuser.dat");
        EXPECT_EQ(stored, ledger::bytesOf({ledger::rec("SYSOP", "12-31-1992", 3, 90)}));
    }
    GameRig tomorrow;
    tomorrow.rt.scriptedClock().setStart(1, 1, 1993, 9, 0, 0);
    ledger::write(tomorrow.rt.path("crapuser.dat"), stored);
    tomorrow.parts.admission.checkIn();
    EXPECT_EQ(tomorrow.parts.ledger.record().playsToday, 1);
}

}  // namespace
}  // namespace rattlebone::testing
