/*
 * Checks how a remote call reads and writes its modem registers: sensing the carrier, ending the
 * call when it has gone, and raising DTR on the way out. Apart from the last, each test builds a
 * fresh LinkRig, sets the scripted registers, calls the link or the exit, and then compares the
 * logged port reads and writes, the screen and the line. A call that ends does so by throwing
 * CallEnded, which the tests turn into an exit status to compare. The last test runs a whole local
 * DoorCall and expects no traffic on port or line.
 */
#include "call/serial_link.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "call/call_ended.h"
#include "call/door_exit.h"
#include "door/door_call.h"
#include "support/scripted_runtime.h"

namespace rattlebone::testing {
namespace {

using PortWrite = std::pair<std::uint16_t, std::uint8_t>;

// A remote call's line on COM1 with the carrier-lost path wired to exitDoor.
struct LinkRig {
    LinkRig() {
        call.bbsName = "RATTLE BBS";
        call.comPort = "COM1";
        call.modemControlPort = 0x3FC;
        call.modemStatusPort = 0x3FE;
        rt.line().open("COM1:2400,N,8,1,CS,DS,CD");
        // Drops whatever opening the line may have logged, so that a test's list of reads starts
        // with its own.
        rt.ports().reads.clear();
    }
    // The exit status when checkCarrier ends the call, none when it returns.
    std::optional<ExitStatus> check() {
        // Ending a call is an exception, not a return value, so the catch is the only way to see
        // the status.
        try {
            link.checkCarrier();
        } catch (const CallEnded& ended) {
            return ended.status;
        }
        return std::nullopt;
    }

    ScriptedRuntime rt{"door.cfg"};
    CallContext call;
    // exit and link refer to each other, and members are built in the order declared, so exit gets
    // its reference before link exists. DoorExit's constructor must therefore not use the link
    // yet.
    DoorExit exit{rt, link};
    SerialLink link{rt, call, exit};
};

TEST(CheckCarrier, BitSevenOfTheModemStatusIsTheCarrier) {
    struct Case {
        std::uint8_t status;
        bool present;
    };
    // 128 is bit 7 alone and 127 is every bit but that one. 0xB0 and 0x30 differ in bit 7 only, so
    // the other status bits cannot be what decides.
    for (const Case& c : {Case{128, true}, Case{0xB0, true}, Case{255, true}, Case{127, false},
                          Case{0x30, false}, Case{0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        LinkRig rig;
        rig.rt.ports().registers[0x3FE] = c.status;
        std::optional<ExitStatus> ended = rig.check();
        // Only the first read is fixed here, because ending the call goes on to read the control
        // port as well. With the carrier present the list must hold this one read.
        EXPECT_EQ(rig.rt.ports().reads.front(), 0x3FE);
        if (c.present) {
            EXPECT_EQ(ended, std::nullopt);
            EXPECT_EQ(rig.rt.ports().reads, std::vector<std::uint16_t>{0x3FE});
            EXPECT_TRUE(rig.rt.line().isOpen());
        } else {
            EXPECT_EQ(ended, ExitStatus::kCarrierLost);
        }
    }
}

TEST(CheckCarrier, LostCarrierScreenIsCentredOnRowFive) {
    struct Case {
        std::string bbsName;
        int column;
    };
    // The fixed text is 31 characters, so DOS makes 34 and starts at (80 - 34) / 2 + 1 = 24. With
    // 47 letters the message is 78 long and starts at 2; from 80 characters on it stays at column
    // 1.
    const std::vector<Case> cases = {{"DOS", 24},
                                     {"RATTLE BBS", 20},
                                     {std::string(47, 'B'), 2},
                                     {std::string(49, 'B'), 1},
                                     {std::string(60, 'B'), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bbsName.size());
        LinkRig rig;
        rig.call.bbsName = c.bbsName;
        rig.rt.console().setWindow(1, 23);  // as the status bar leaves it
        rig.rt.console().printLine("left over from the game");
        // A file left open on purpose: ending the call has to close it, which openCount shows
        // below.
        rig.rt.fileService().openAppend("open.txt");
        rig.rt.ports().registers[0x3FE] = 0x30;
        // 0x0A has bit 0, DTR, down, so the single write of 0x0B expected below shows that the
        // lost-carrier path raises it.
        rig.rt.ports().registers[0x3FC] = 0x0A;
        EXPECT_EQ(rig.check(), ExitStatus::kCarrierLost);
        const std::string message = "Carrier Dropped - Returning to " + c.bbsName;
        const std::string row = rig.rt.console().rowText(5);
        EXPECT_EQ(row.substr(0, static_cast<std::size_t>(c.column - 1)),
                  std::string(static_cast<std::size_t>(c.column - 1), ' '));
        // 81 - column is the room left on the row. The 60-letter name gives 91 characters, of
        // which 80 are compared here.
        EXPECT_EQ(row.substr(static_cast<std::size_t>(c.column - 1), message.size()),
                  message.substr(0, std::min<std::size_t>(message.size(), 81 - c.column)));
        EXPECT_EQ(rig.rt.console().cell(5, c.column).fg, 12);
        EXPECT_EQ(rig.rt.console().cell(5, c.column).bg, 0);
        EXPECT_FALSE(rig.rt.screenContains("left over"));
        for (int r = 1; r <= 4; ++r) EXPECT_EQ(rig.rt.screenRow(r), "");
        EXPECT_EQ(rig.rt.fileService().openCount(), 0);
        EXPECT_FALSE(rig.rt.line().isOpen());
        EXPECT_EQ(rig.rt.ports().writes, std::vector<PortWrite>{PortWrite(0x3FC, 0x0B)});
        EXPECT_TRUE(rig.rt.line().sent.empty());  // the notice is the sysop's alone
    }
}

TEST(CheckCarrier, LongNameWrapsFromTheFirstColumn) {
    LinkRig rig;
    rig.call.bbsName = std::string(60, 'B');
    rig.rt.ports().registers[0x3FE] = 0;
    EXPECT_EQ(rig.check(), ExitStatus::kCarrierLost);
    // 31 characters of text and 49 letters fill the 80 columns; the other 11 of the 60 go to row
    // 6.
    EXPECT_EQ(rig.rt.screenRow(5), "Carrier Dropped - Returning to " + std::string(49, 'B'));
    EXPECT_EQ(rig.rt.screenRow(6), std::string(11, 'B'));
}

TEST(CheckCarrier, PortWithoutRegistersOrLocalCallReadsNothing) {
    for (bool local : {false, true}) {
        SCOPED_TRACE(local ? "local call" : "RBBS COM3");
        LinkRig rig;
        // The local case keeps the rig's COM1 register addresses, so it is the local flag alone
        // that must stop the reads.
        rig.call.local = local;
        if (!local) {
            rig.call.comPort = "COM3";
            rig.call.modemControlPort = 0;
            rig.call.modemStatusPort = 0;
        }
        // With the carrier set as gone, a return without an exit status shows that it was not
        // consulted.
        rig.rt.setCarrier(false);
        EXPECT_EQ(rig.check(), std::nullopt);
        EXPECT_TRUE(rig.rt.ports().reads.empty());
        EXPECT_TRUE(rig.rt.ports().writes.empty());
    }
}

TEST(RaiseDtr, SetsBitZeroAndKeepsTheOthers) {
    struct Case {
        std::uint16_t port;
        std::uint8_t before, after;
    };
    // The second case has DTR up already and is still expected to write 0x0B back. 0xF2 becoming
    // 0xF3 shows that the high bits survive.
    for (const Case& c : {Case{0x3FC, 0x0A, 0x0B}, Case{0x3FC, 0x0B, 0x0B}, Case{0x2FC, 0x00, 0x01},
                          Case{0x2FC, 0xF2, 0xF3}}) {
        SCOPED_TRACE(static_cast<int>(c.before));
        LinkRig rig;
        rig.call.modemControlPort = c.port;
        rig.rt.ports().registers[c.port] = c.before;
        rig.link.raiseDtr();
        // One read followed by one write: the old value has to be fetched first, or the other bits
        // would be lost.
        EXPECT_EQ(rig.rt.ports().reads, std::vector<std::uint16_t>{c.port});
        EXPECT_EQ(rig.rt.ports().writes, std::vector<PortWrite>{PortWrite(c.port, c.after)});
    }
}

TEST(RaiseDtr, PortZeroIsNeverTouched) {
    LinkRig rig;
    rig.call.modemControlPort = 0;
    rig.link.raiseDtr();
    EXPECT_TRUE(rig.rt.ports().reads.empty());
    EXPECT_TRUE(rig.rt.ports().writes.empty());
}

TEST(RaiseDtr, ExitDoorClosesTheLineAndLeavesDtrUp) {
    LinkRig rig;
    rig.rt.ports().registers[0x3FC] = 0x0A;
    try {
        // exitDoor must not return; the line after it is reached only if it does.
        rig.exit.exitDoor(ExitStatus::kOrderly);
        ADD_FAILURE() << "exitDoor returned";
    } catch (const CallEnded& ended) {
        EXPECT_EQ(ended.status, ExitStatus::kOrderly);
    }
    EXPECT_FALSE(rig.rt.line().isOpen());
    // An orderly end raises DTR just as a lost carrier does, here from 0x0A to 0x0B.
    EXPECT_EQ(rig.rt.ports().writes, std::vector<PortWrite>{PortWrite(0x3FC, 0x0B)});
}

TEST(LocalCall, TouchesNoPortAndOpensNoLine) {
    ScriptedRuntime rt("local");
    rt.setCarrier(false);
    // Answers no to the ANSI question, presses ENTER at the title and quits at the first bet.
    rt.typeLocal("n\r\rq\r");
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    EXPECT_TRUE(rt.ports().reads.empty());
    EXPECT_TRUE(rt.ports().writes.empty());
    EXPECT_TRUE(rt.line().openStrings.empty());
    EXPECT_TRUE(rt.line().sent.empty());
}

}  // namespace
}  // namespace rattlebone::testing
