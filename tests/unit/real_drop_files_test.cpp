// Drop files as boards in use write them, built byte by byte: a PCBOARD
// port stored as a binary number, a CALLINFO port without "COM", the alias
// line of a 52-line DOOR.SYS, DOOR32 handles that are the door's own
// standard streams, and RBBS ports that end in 0 without being COM0.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "text/text.h"
#include "unit/drop_file_rig.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

const std::string kName = "JANE CALLER              ";

TEST(RealDropFiles, PcBoardPortIsADigitOrABinaryNumber) {
    auto onCom = [](const std::string& port, std::uint16_t control, std::uint16_t status) {
        return remote(kName, " 45", port, "38400", "38400", kEight, control, status, Ansi::kOn);
    };
    Fields local = localCall(kName, " 45", "NO");
    local.lineSettings = kEight;
    local.lineFeed = true;
    local.ansi = Ansi::kOn;
    runCases({
        {"binary 1", "PCBOARD", PcBoardRecord().port('\x01').bytes(), "NO",
         onCom("COM1", kCom1Control, kCom1Status)},
        {"binary 2 in a 144-byte file", "PCBOARD", PcBoardRecord(144).port('\x02').bytes(), "NO",
         onCom("COM2", kCom2Control, kCom2Status)},
        {"binary 9", "PCBOARD", PcBoardRecord().port('\x09').bytes(), "NO",
         onCom("COM9", kCom2Control, kCom2Status)},
        {"digit 1", "PCBOARD", PcBoardRecord().port('1').bytes(), "NO",
         onCom("COM1", kCom1Control, kCom1Status)},
        {"binary 0 is local", "PCBOARD", PcBoardRecord().port('\0').bytes(), "NO", local},
        {"digit 0 is local", "PCBOARD", PcBoardRecord().port('0').bytes(), "NO", local},
    });
}

TEST(RealDropFiles, PcBoardPortPastTheEndOfAShortFileIsNoPort) {
    // The record's zero bytes beyond the file are no binary port 0: a file
    // cut short is not taken for a local call.
    DropFileRig rig;
    writeFile(rig.rt, "DROP.FIL", PcBoardRecord().bytes().substr(0, 120));
    EXPECT_EQ(rig.failureOf("PCBOARD"), 0);
    EXPECT_FALSE(rig.context().local);
    EXPECT_EQ(rig.context().comPort, std::string("COM\0", 4));
}

TEST(RealDropFiles, CallInfoPortIsComNOrABareNumber) {
    auto onCom = [](const std::string& port, std::uint16_t control, std::uint16_t status) {
        return remote("JANE CALLER", "45", port, "38400", "38400", kEight, control, status,
                      Ansi::kOn);
    };
    auto callInfo = [](const std::string& port) {
        return joinLines(withLines(callInfo40(), {{29, port}}), "\r\n");
    };
    runCases({
        {"bare 1", "WILDCAT", callInfo("1"), "NO", onCom("COM1", kCom1Control, kCom1Status)},
        {"bare 2, padded", "WILDCAT", callInfo(" 2 "), "NO",
         onCom("COM2", kCom2Control, kCom2Status)},
        {"bare 12", "WILDCAT", callInfo("12"), "NO", onCom("COM12", kCom2Control, kCom2Status)},
        {"COM1", "WILDCAT", callInfo("COM1"), "NO", onCom("COM1", kCom1Control, kCom1Status)},
    });
}

TEST(RealDropFiles, RbbsComZeroIsLocalButComTenIsAPort) {
    auto dorInfo = [](const std::string& port) {
        return joinLines(dorInfo13(port, "9600 BAUD,N,8,1"), "\r\n");
    };
    Fields remoteNoRegisters =
        remote("JANE CALLER", "45", "COM10", "9600", "9600", kEight, 0, 0, Ansi::kOn);
    remoteNoRegisters.bbsName = "RATTLE BBS";
    Fields com20 = remoteNoRegisters;
    com20.comPort = "COM20";
    Fields local = localCall("JANE CALLER", "45", "NO");
    local.comPort = "COM0";
    local.bbsName = "RATTLE BBS";
    local.ansi = Ansi::kOn;
    runCases({
        {"COM10", "RBBS", dorInfo("COM10"), "NO", remoteNoRegisters},
        {"COM20", "RBBS", dorInfo("COM20"), "NO", com20},
        {"COM0", "RBBS", dorInfo("COM0"), "NO", local},
    });
}

TEST(RealDropFiles, Door32HandlesOneAndTwoAreNeverTheCallersLine) {
    // Under a BBS that runs the door on standard I/O, descriptors 1 and 2
    // are a live socket or terminal too; a handle naming one of them is the
    // door's standard input and output (or, with comm type 0, a local
    // mark), never a line of its own.
    for (const char* handle : {"1", "2"}) {
        for (const char* commType : {"2", "0"}) {
            SCOPED_TRACE(std::string("comm type ") + commType + ", handle " + handle);
            DropFileRig rig;
            rig.rt.line().liveDescriptors = {0, 1, 2};
            writeFile(rig.rt, "DROP.FIL",
                      joinLines(withLines(door32Sys(), {{1, commType}, {2, handle}}), "\r\n"));
            rig.read("DOOR32", "NO");
            EXPECT_EQ(rig.context().local, std::string(commType) == "0");
            EXPECT_EQ(rig.context().comPort, rig.context().local ? "" : "STDIO");
        }
    }
}

TEST(RealDropFiles, TheBoardDecidesWhichNameKnowsTheCaller) {
    struct Case {
        const char* name;
        BbsSoftware bbs;
        std::string line5;
        std::vector<std::string> file;
        bool realNames;
        std::string caller;
    };
    using B = BbsSoftware;
    const std::vector<std::string> doorSys = withLines(doorSys52(), {{36, "ROLLO"}});
    const std::vector<std::string> dorInfo = dorInfo13("COM1", "9600 BAUD,N,8,1");
    const std::vector<Case> cases = {
        // Line 10, as the kind is published, and as Synchronet writes the
        // name it gives every drop file (its line 36 is a short chat handle).
        {"DOOR.SYS, generic", B::kGeneric, "DOOR.SYS", doorSys, false, "JANE CALLER"},
        {"DOOR.SYS, synchronet", B::kSynchronet, "DOOR.SYS", doorSys, false, "JANE CALLER"},
        {"DOOR.SYS, synchronet, real names", B::kSynchronet, "DOOR.SYS", doorSys, true,
         "JANE CALLER"},
        // The alias of line 36 where the board keeps it there.
        {"DOOR.SYS, enigma", B::kEnigma, "DOOR.SYS", doorSys, false, "ROLLO"},
        {"DOOR.SYS, wwiv", B::kWwiv, "DOOR.SYS", doorSys, false, "ROLLO"},
        {"DOOR.SYS, mystic", B::kMystic, "DOOR.SYS", doorSys, false, "ROLLO"},
        {"DOOR.SYS, enigma, alias padded", B::kEnigma, "DOOR.SYS",
         withLines(doorSys, {{36, " ROLLO  "}}), false, "ROLLO"},
        {"DOOR.SYS, enigma, no alias", B::kEnigma, "DOOR.SYS", withLines(doorSys, {{36, ""}}),
         false, "JANE CALLER"},
        {"DOOR.SYS, enigma, blank alias", B::kEnigma, "DOOR.SYS",
         withLines(doorSys, {{36, "   "}}), false, "JANE CALLER"},
        {"DOOR.SYS of 31 lines, wwiv", B::kWwiv, "DOOR.SYS", firstLines(doorSys, 31), false,
         "JANE CALLER"},
        {"DOOR.SYS, enigma, real names", B::kEnigma, "DOOR.SYS", doorSys, true, "JANE CALLER"},
        {"DOOR.SYS, generic, no line 10", B::kGeneric, "DOOR.SYS",
         withLines(doorSys, {{10, ""}}), false, "ROLLO"},
        // DOOR32.SYS: the handle, or the real name when asked for.
        {"DOOR32.SYS, generic", B::kGeneric, "DOOR32", door32Sys(), false, "JANEC"},
        {"DOOR32.SYS, synchronet", B::kSynchronet, "DOOR32", door32Sys(), false, "JANEC"},
        {"DOOR32.SYS, real names", B::kWwiv, "DOOR32", door32Sys(), true, "Jane Caller"},
        {"DOOR32.SYS, real names, none in the file", B::kGeneric, "DOOR32",
         withLines(door32Sys(), {{6, ""}}), true, "JANEC"},
        // DORINFO1.DEF: first and last name; ENiGMA repeats one word.
        {"DORINFO1.DEF, generic", B::kGeneric, "RBBS", dorInfo, false, "JANE CALLER"},
        {"DORINFO1.DEF, enigma, one word twice", B::kEnigma, "RBBS",
         withLines(dorInfo, {{7, "ROLLO"}, {8, "ROLLO"}}), false, "ROLLO"},
        {"DORINFO1.DEF, generic, one word twice", B::kGeneric, "RBBS",
         withLines(dorInfo, {{7, "ROLLO"}, {8, "ROLLO"}}), false, "ROLLO ROLLO"},
        {"DORINFO1.DEF, enigma, two words", B::kEnigma, "RBBS", dorInfo, false, "JANE CALLER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropFileRig rig;
        rig.bbs = c.bbs;
        rig.realNames = c.realNames;
        writeFile(rig.rt, "DROP.FIL", joinLines(c.file, "\r\n"));
        rig.read(c.line5, "NO");
        EXPECT_EQ(Text::trimTrailingBlanks(rig.context().callerName), c.caller);
    }
}

TEST(RealDropFiles, WwivWritesTheTimeLeftInSeconds) {
    const std::pair<const char*, std::string> cases[] = {
        {"15180", "253"}, {"59", "0"}, {"60", "1"}, {"", ""}, {"45 minutes", "45 minutes"}};
    for (const auto& [written, minutes] : cases) {
        for (BbsSoftware bbs : {BbsSoftware::kWwiv, BbsSoftware::kGeneric}) {
            SCOPED_TRACE(std::string(written) + (bbs == BbsSoftware::kWwiv ? ", wwiv" : ""));
            DropFileRig rig;
            rig.bbs = bbs;
            writeFile(rig.rt, "DROP.FIL", joinLines(withLines(door32Sys(), {{9, written}}), "\r\n"));
            rig.read("DOOR32", "NO");
            EXPECT_EQ(rig.context().minutesLeft, bbs == BbsSoftware::kWwiv ? minutes : written);
        }
    }
    // PCBOARD.SYS's 16-bit field likewise.
    const std::pair<std::int16_t, std::string> record[] = {{596, " 9"}, {-60, " 0"}, {45, " 0"}};
    for (const auto& [written, minutes] : record) {
        SCOPED_TRACE(written);
        DropFileRig rig;
        rig.bbs = BbsSoftware::kWwiv;
        writeFile(rig.rt, "DROP.FIL", PcBoardRecord().minutes(written).bytes());
        rig.read("PCBOARD", "NO");
        EXPECT_EQ(rig.context().minutesLeft, minutes);
    }
}

TEST(RealDropFiles, NulPaddingIsNoPartOfAName) {
    // A name field filled out with NUL bytes, as a C string in a fixed
    // record field: the name is the same without them.
    std::string name = std::string("TEST CALLER") + std::string(14, '\0');
    DropFileRig rig;
    writeFile(rig.rt, "DROP.FIL", PcBoardRecord().text(84, name).bytes());
    rig.read("PCBOARD", "NO");
    EXPECT_EQ(rig.context().callerName, "TEST CALLER");
}

TEST(RealDropFiles, TheAliasKeysTheLedgerAndTheBulletins) {
    // One caller, ROLLO to a board that keeps the alias on line 36, JANE
    // CALLER by her real name: her play is ROLLO's in the ledger and in the
    // public bulletins, unless the sysop keeps real names.
    for (bool realNames : {false, true}) {
        SCOPED_TRACE(realNames ? "--real-names" : "alias");
        ScriptedRuntime rt("door.cfg");
        writeFile(rt, "door.cfg",
                  joinLines({"RATTLE BBS", "JOHN SYSOP", "", "DOOR.SYS", "DOOR.SYS", "RATLBONE.BBS",
                             "RATLBONE.SCR", "3", "NO"},
                            "\r\n"));
        writeFile(rt, "DOOR.SYS", joinLines(withLines(doorSys52(), {{36, "ROLLO"}}), "\r\n"));
        std::string bar;  // the sysop's status bar as the call starts
        rt.whenSent("Do you want ANSI? (y/n): ", [&rt, &bar] {
            bar = rt.screenRow(24);
            rt.callerSends("n\r\rq\r");
        });
        CallOptions options;
        options.bbs = BbsSoftware::kEnigma;
        options.realNames = realNames;
        DoorCall call(rt, options);
        ASSERT_EQ(call.run(), ExitStatus::kOrderly);
        const std::string shown = realNames ? "JANE CALLER" : "ROLLO";
        const std::string hidden = realNames ? "ROLLO" : "JANE CALLER";
        EXPECT_EQ(rt.fileBytes("crapuser.dat").substr(0, 30), Text::padRight(shown, 30));
        for (const char* bulletin : {"RATLBONE.BBS", "RATLBONE.SCR"}) {
            SCOPED_TRACE(bulletin);
            const std::string bytes = rt.fileBytes(bulletin);
            EXPECT_NE(bytes.find(shown), std::string::npos);
            EXPECT_EQ(bytes.find(hidden), std::string::npos);
        }
        EXPECT_NE(bar.find(shown), std::string::npos) << bar;
        EXPECT_EQ(bar.find(hidden), std::string::npos) << bar;
    }
}

}  // namespace
}  // namespace rattlebone::testing
