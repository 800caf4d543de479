// The ledger's files under the built door: a bulletin name that would
// replace the ledger is refused at start-up, the first call of a month keeps
// last month's files under dated names, and a ledger named in upper case is
// the ledger.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

TEST(LedgerFiles, ABulletinNamedAsTheLedgerIsRefusedAndTheLedgerKept) {
    RemoteDoor call;
    call.directory().write("door.cfg",
                           "TEST BBS\r\nJOHN SYSOP\r\n\r\nDOOR.SYS\r\nDOOR.SYS\r\nCRAPUSER.DAT\r\n"
                           "RATLBONE.SCR\r\n3\r\nNO\r\n");
    call.door.captureStandardError();
    call.start();
    call.line.send("n\r\rq\r");
    EXPECT_EQ(call.door.waitExit(5s), ProcessEnd::exited(1)) << call.console.dump();
    EXPECT_EQ(call.door.standardError(),
              "rattlebone: cannot write the score bulletin CRAPUSER.DAT: line 6 of the "
              "configuration door.cfg names the ledger, crapuser.dat, and the bulletin would "
              "replace it: give line 6 another file name\n");
    EXPECT_TRUE(call.console.contains("Bad file name specified: CRAPUSER.DAT"))
        << call.console.dump();
    EXPECT_EQ(call.ledger(), call.ledgerBefore);
    EXPECT_FALSE(call.directory().exists("RATLBONE.SCR"));
    const std::string failureLog = call.directory().read("door.ERR");
    EXPECT_TRUE(failureLog.starts_with("Rattlebone ERROR 64 at line ")) << failureLog;
    EXPECT_EQ(failureLog.find("\r\n"), failureLog.size() - 2) << failureLog;
}

TEST(LedgerFiles, TheFirstCallOfAMonthKeepsLastMonthsFiles) {
    const std::string january =
        ledgerOf({{"OTHER PLAYER", "01-31-2000", 2, 1234.5}, {"JANE CALLER", "01-15-2000", 1, 9}});
    RemoteDoor call(doorSysFor(), january);
    call.directory().write("RATLBONE.BBS", "january's standings\r\n");
    call.directory().write("RATLBONE.SCR", "january's standings, plain\r\n");
    call.start();
    ASSERT_TRUE(call.lineShows("Do you want ANSI?")) << call.line.dump();
    // The month is kept before the first question.
    EXPECT_EQ(call.directory().read("crapuser-2000-01.dat"), january);
    EXPECT_FALSE(call.directory().exists("crapuser.dat"));
    call.line.send("n\r\rq\r");
    EXPECT_EQ(call.door.waitExit(5s), ProcessEnd::exited(0)) << call.line.dump();

    EXPECT_EQ(call.directory().read("crapuser-2000-01.dat"), january);
    EXPECT_EQ(call.directory().read("RATLBONE-2000-01.BBS"), "january's standings\r\n");
    EXPECT_EQ(call.directory().read("RATLBONE-2000-01.SCR"), "january's standings, plain\r\n");
    // The new month's ledger holds the caller alone, started again.
    EXPECT_EQ(call.ledger(), ledgerOf({{"JANE CALLER", todayText(), 1, 250}}));
    EXPECT_NE(call.directory().read("RATLBONE.SCR").find("JANE CALLER"), std::string::npos);
    const std::string log = call.directory().read("door.ERR");
    // One line, at this call's time of day.
    const std::string said = "Rattlebone NEW MONTH on " + todayText() + " at ";
    const std::string kept =
        ": last month's ledger kept as crapuser-2000-01.dat, the score bulletins as "
        "RATLBONE-2000-01.BBS and RATLBONE-2000-01.SCR\r\n";
    EXPECT_TRUE(log.starts_with(said) && log.ends_with(kept) &&
                log.size() == said.size() + 8 + kept.size())
        << log;
}

TEST(LedgerFiles, AnUpperCaseLedgerIsTheLedger) {
    RemoteDoor call(doorSysFor(), "");
    const std::string before = twoPlayerLedger();
    call.directory().write("CRAPUSER.DAT", before);
    call.start();
    call.line.send("n\r\rq\r");
    EXPECT_EQ(call.door.waitExit(5s), ProcessEnd::exited(0)) << call.line.dump();
    // The caller's second play of the day is counted in it.
    EXPECT_EQ(
        call.directory().read("CRAPUSER.DAT"),
        ledgerOf({{"OTHER PLAYER", todayText(), 2, 1234.5}, {"JANE CALLER", todayText(), 2, 500}}));
    EXPECT_FALSE(call.directory().exists("crapuser.dat"));
}

}  // namespace
}  // namespace rattlebone::testing
