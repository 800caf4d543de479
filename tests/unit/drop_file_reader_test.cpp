/*
 * Feeds drop files of five kinds to the reader and checks the call fields it leaves or the failure
 * code it raises. The sound shapes stand in tables, one row for each variation, with the locked
 * speed of the configuration given beside the file's bytes. DOOR32 has its own loop, because its
 * outcome also depends on which descriptors are live, and those must be set before the read. The
 * remaining tests cover an unknown kind, oversized files, failures, and the fields already taken
 * when a read fails. The tests that make their own rig make a fresh one for each read, so no row
 * sees another's files or fields.
 */
#include "door/drop_file_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/door_failure.h"
#include "unit/drop_file_rig.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

// A row gives its name, the kind, the file's bytes, the locked speed and the fields wanted. For
// DOOR.SYS a locked speed changes the port's speed only: a caller at 2400 on a port locked at
// 19200 keeps 2400 as the caller's speed.
TEST(DoorSysReader, ReadsEveryShape) {
    // The caller is the name of line 10, whatever the file's length (the
    // boards that keep an alias on line 36: BoardLayout).
    const std::string nul(3, '\0');
    std::string mixed = "COM2:\r\n2400\n8\r";
    for (int n = 4; n <= 52; ++n) mixed += doorSys52().at(n - 1) + (n % 2 ? "\n" : "\r\n");
    runCases({
        {"52-line telnet node, CR LF", "DOOR.SYS", joinLines(doorSys52(), "\r\n"), "NO",
         remote("JANE CALLER", "45", "COM1", "115200", "115200", kEight, kCom1Control, kCom1Status,
                Ansi::kOn)},
        {"local node", "door.sys",
         joinLines(withLines(doorSys52(), {{1, "COM0:"}, {2, "0"}, {10, "SYSOP"}}), "\r\n"), "NO",
         localCall("SYSOP", "45", "NO")},
        {"31-line file, LF, seven bits, no graphics, locked speed", "Door.Sys",
         joinLines(withLines(firstLines(doorSys52(), 31),
                             {{1, "COM2:"}, {2, "2400"}, {3, "7"}, {20, "NG"}}),
                   "\n"),
         "19200",
         remote("JANE CALLER", "45", "COM2", "2400", "19200", kSeven, kCom2Control, kCom2Status,
                Ansi::kOff)},
        {"mixed line ends", "DOOR.SYS", mixed, "no",
         remote("JANE CALLER", "45", "COM2", "2400", "2400", kEight, kCom2Control, kCom2Status,
                Ansi::kOn)},
        {"fields padded with blanks and NULs", "DOOR.SYS",
         joinLines(withLines(doorSys52(), {{1, "COM1:  " + nul},
                                           {2, "38400 " + nul},
                                           {3, "7" + nul},
                                           {19, " 30 "},
                                           {20, "GR" + nul}}),
                   "\r\n"),
         "NO",
         remote("JANE CALLER", "30", "COM1", "38400", "38400", kSeven, kCom1Control, kCom1Status,
                Ansi::kOn)},
        {"local marker padded with NULs", "DOOR.SYS",
         joinLines(withLines(doorSys52(), {{1, "COM0:" + nul}}), "\r\n"), "NO",
         localCall("JANE CALLER", "45", "NO")},
        {"COM0 without the colon is remote on the COM2 registers", "DOOR.SYS",
         joinLines(withLines(doorSys52(), {{1, "COM0"}}), "\r\n"), "NO",
         remote("JANE CALLER", "45", "COM0", "115200", "115200", kEight, kCom2Control, kCom2Status,
                Ansi::kOn)},
        {"graphics 7E switches nothing", "DOOR.SYS",
         joinLines(withLines(doorSys52(), {{20, "7E"}}), "\r\n"), "NO",
         remote("JANE CALLER", "45", "COM1", "115200", "115200", kEight, kCom1Control, kCom1Status,
                Ansi::kUnchanged)},
        {"a file of four lines leaves the rest empty", "DOOR.SYS", "COM1:\r\n9600\r\n8\r\n1\r\n",
         "NO",
         remote("", "", "COM1", "9600", "9600", kEight, kCom1Control, kCom1Status,
                Ansi::kUnchanged)},
    });
}

TEST(WildcatReader, ReadsEveryShape) {
    // The kind matches in either case, but the words inside the file do not: "Local" is a remote
    // call and "color" leaves ANSI unchanged. Trailing blanks and NULs are dropped before the
    // compare, so "COLOR  " still turns ANSI on.
    runCases({
        {"CALLINFO with speed code 6, 40 lines", "WILDCAT", joinLines(callInfo40(), "\r\n"), "NO",
         remote("JANE CALLER", "45", "COM1", "38400", "38400", kEight, kCom1Control, kCom1Status,
                Ansi::kOn)},
        {"code 1 is 300, seven bits, MONO, locked speed", "wildcat",
         joinLines(withLines(callInfo40(), {{2, "1"}, {6, "MONO"}, {27, "7"}, {29, "COM2"}}), "\n"),
         "2400",
         remote("JANE CALLER", "45", "COM2", "300", "2400", kSeven, kCom2Control, kCom2Status,
                Ansi::kOff)},
        {"empty speed line is code 0", "WILDCAT",
         joinLines(withLines(callInfo40(), {{2, ""}}), "\r\n"), "NO",
         remote("JANE CALLER", "45", "COM1", "2400", "2400", kEight, kCom1Control, kCom1Status,
                Ansi::kOn)},
        {"code 3", "WILDCAT", joinLines(withLines(callInfo40(), {{2, "3"}}), "\r\n"), "NO",
         remote("JANE CALLER", "45", "COM1", "9600", "9600", kEight, kCom1Control, kCom1Status,
                Ansi::kOn)},
        {"code 4", "WILDCAT", joinLines(withLines(callInfo40(), {{2, "4"}}), "\r\n"), "NO",
         remote("JANE CALLER", "45", "COM1", "19200", "19200", kEight, kCom1Control, kCom1Status,
                Ansi::kOn)},
        {"LOCAL marker", "WILDCAT", joinLines(withLines(callInfo40(), {{28, "LOCAL"}}), "\r\n"),
         "NO", localCall("JANE CALLER", "45", "NO")},
        {"Local is not local; color switches nothing", "WILDCAT",
         joinLines(withLines(callInfo40(), {{28, "Local"}, {6, "color"}, {2, "2"}}), "\r\n"), "NO",
         remote("JANE CALLER", "45", "COM1", "1200", "1200", kEight, kCom1Control, kCom1Status,
                Ansi::kUnchanged)},
        {"padded port, marker and graphics lines", "WILDCAT",
         joinLines(withLines(callInfo40(),
                             {{29, std::string("COM1 \0", 6)}, {6, "COLOR  "}, {28, "REMOTE "}}),
                   "\r\n"),
         "NO",
         remote("JANE CALLER", "45", "COM1", "38400", "38400", kEight, kCom1Control, kCom1Status,
                Ansi::kOn)},
    });
}

// The record is read by offset, so a tail after byte 128 changes nothing. The name keeps its
// blanks to the full 25 characters, and the minutes carry a sign place: 45 becomes " 45", 0
// becomes " 0" and -5 stays "-5".
TEST(PcBoardReader, ReadsEveryShape) {
    // The graphics byte sets two things at once: Y is eight bits with ANSI, N eight bits without,
    // 7 seven bits without, and X leaves the settings empty and ANSI unchanged. Port digit 1 takes
    // the COM1 registers, while 2 and 3 both take those of COM2.
    runCases({
        {"128-byte record, locked 38400 port", "PCBOARD", PcBoardRecord().bytes(), "NO",
         remote("JANE CALLER              ", " 45", "COM1", "38400", "38400", kEight, kCom1Control,
                kCom1Status, Ansi::kOn)},
        {"144 bytes, 9600 padded with a NUL, seven bits, minutes 0", "pcboard",
         PcBoardRecord(144)
             .speed(std::string("9600\0", 5))
             .graphics('7')
             .minutes(0)
             .port('2')
             .text(128, "NEWER BOARD TAIL")
             .bytes(),
         "NO",
         remote("JANE CALLER              ", " 0", "COM2", "9600", "9600", kSeven, kCom2Control,
                kCom2Status, Ansi::kOff)},
        {"148 bytes, blank-led 57600, port digit 3, negative minutes", "PCBOARD",
         PcBoardRecord(148).speed("57600").graphics('N').minutes(-5).port('3').bytes(), "19200",
         remote("JANE CALLER              ", "-5", "COM3", "57600", "19200", kEight, kCom2Control,
                kCom2Status, Ansi::kOff)},
        {"blank padding on both sides", "PCBOARD", PcBoardRecord().speed(" 2400").bytes(), "NO",
         remote("JANE CALLER              ", " 45", "COM1", "2400", "2400", kEight, kCom1Control,
                kCom1Status, Ansi::kOn)},
        {"other graphics byte leaves settings and ANSI", "PCBOARD",
         PcBoardRecord().graphics('X').speed("300  ").bytes(), "NO",
         remote("JANE CALLER              ", " 45", "COM1", "300", "300", "", kCom1Control,
                kCom1Status, Ansi::kUnchanged)},
        {"port digit 0 is local whatever the speed field holds", "PCBOARD",
         PcBoardRecord().port('0').speed("ABCDE").bytes(), "NO",
         [] {
             // Speed "ABCDE" would fail a remote call. Digit 0 makes the call local before the
             // speed is judged, yet the name and minutes are still taken from the record.
             Fields f = localCall("JANE CALLER              ", " 45", "NO");
             f.lineSettings = kEight;  // settings, ANSI and the line feed come first
             f.lineFeed = true;
             f.ansi = Ansi::kOn;
             return f;
         }()},
    });
}

TEST(RbbsReader, ReadsEveryShape) {
    auto rbbs = [](const std::string& port, const std::string& speed, const std::string& portSpeed,
                   const std::string& settings, std::uint16_t control, std::uint16_t status) {
        Fields f = remote("JANE CALLER", "45", port, speed, portSpeed, settings, control, status,
                          Ansi::kOn);
        f.bbsName = "RATTLE BBS";
        return f;
    };
    // A locked speed replaces both speeds here: 2400 under a lock of 19200 wants 19200 twice,
    // where DOOR.SYS keeps 2400 for the caller. COM3 wants 0 for both registers, unlike digit 3 of
    // PCBOARD.SYS, which gets those of COM2.
    runCases({
        {"13 lines, 38400, minutes from line 12 not the level on line 11", "RBBS",
         joinLines(dorInfo13("COM1", "38400 BAUD,N,8,1"), "\r\n"), "NO",
         rbbs("COM1", "38400", "38400", kEight, kCom1Control, kCom1Status)},
        {"bare speed on exactly 12 lines", "Rbbs",
         joinLines(firstLines(dorInfo13("COM2", "57600"), 12), "\n"), "NO",
         rbbs("COM2", "57600", "57600", kEight, kCom2Control, kCom2Status)},
        {"19200 stays 19200", "RBBS", joinLines(dorInfo13("COM1", "19200 BAUD,N,8,1"), "\r\n"),
         "NO", rbbs("COM1", "19200", "19200", kEight, kCom1Control, kCom1Status)},
        {"300 has no trailing blank", "RBBS",
         joinLines(dorInfo13("COM1", "300 BAUD,N,8,1"), "\r\n"), "NO",
         rbbs("COM1", "300", "300", kEight, kCom1Control, kCom1Status)},
        {"115200 and seven-bit settings", "RBBS",
         joinLines(dorInfo13("COM1", "115200 BAUD,E,7,1"), "\r\n"), "NO",
         rbbs("COM1", "115200", "115200", kSeven, kCom1Control, kCom1Status)},
        {"BAUD-R suffix", "RBBS", joinLines(dorInfo13("COM1", "57600 BAUD-R,N,8,1"), "\r\n"), "NO",
         rbbs("COM1", "57600", "57600", kEight, kCom1Control, kCom1Status)},
        {"speed 0 on a remote port", "RBBS", joinLines(dorInfo13("COM1", "0 BAUD,N,8,1"), "\r\n"),
         "NO", rbbs("COM1", "0", "0", kEight, kCom1Control, kCom1Status)},
        {"padded port and speed lines", "RBBS",
         joinLines(dorInfo13(std::string("COM2 \0", 6), std::string("2400 BAUD,N,8,1  \0", 18)),
                   "\r\n"),
         "NO", rbbs("COM2", "2400", "2400", kEight, kCom2Control, kCom2Status)},
        {"locked speed replaces the caller's speed", "RBBS",
         joinLines(dorInfo13("COM1", "2400 BAUD,N,8,1"), "\r\n"), "19200",
         rbbs("COM1", "19200", "19200", kEight, kCom1Control, kCom1Status)},
        {"COM3 is remote with no registers", "RBBS",
         joinLines(dorInfo13("COM3", "9600 BAUD,N,8,1"), "\r\n"), "NO",
         rbbs("COM3", "9600", "9600", kEight, 0, 0)},
        {"COM0 is local", "RBBS", joinLines(dorInfo13("COM0", "0 BAUD,N,8,1"), "\r\n"), "NO",
         [] {
             Fields f = localCall("JANE CALLER", "45", "NO");
             // A local RBBS call still keeps the port's name, the board's name and the ANSI choice
             // read from the file.
             f.comPort = "COM0";
             f.bbsName = "RATTLE BBS";
             f.ansi = Ansi::kOn;
             return f;
         }()},
        {"graphics other than 1 is plain", "RBBS",
         joinLines(withLines(dorInfo13("COM1", "2400 BAUD,N,8,1"), {{10, "2"}}), "\r\n"), "NO",
         [&] {
             Fields f = rbbs("COM1", "2400", "2400", kEight, kCom1Control, kCom1Status);
             f.ansi = Ansi::kOff;
             return f;
         }()},
    });
}

TEST(Door32Reader, ReadsEveryShape) {
    // What boards really write on lines 1 and 2, with the descriptors that
    // are an open socket or terminal in this process.
    struct Door32Case {
        const char* name;
        std::string file;
        // The descriptors that the scripted line reports as an open socket or terminal. The number
        // in the file becomes a line only if it is in this set and is not 0.
        std::set<int> live;
        Fields expected;
        std::string node = "3";
    };
    auto line = [](std::string port, std::string speed, Ansi ansi) {
        Fields f = remote("JANEC", "45", std::move(port), std::move(speed), "", "", 0, 0, ansi);
        return f;
    };
    const std::string nul(2, '\0');
    // A live descriptor wins over the comm type: type 0 with 5 live is FD5. Without one the type
    // decides: type 0 with 9, when only 7 is live, is a local call, while type 2 with 1234 falls
    // back to STDIO. Handle 0 counts as no line even when 0 is live, so it follows the same split.
    const std::vector<Door32Case> cases = {
        {"telnet socket handed down, CR LF",
         joinLines(door32Sys(), "\r\n"),
         {7},
         line("FD7", "115200", Ansi::kOn)},
        {"comm type 0 with a live descriptor, LF",
         joinLines(withLines(door32Sys(), {{1, "0"}, {2, "5"}}), "\n"),
         {5},
         line("FD5", "115200", Ansi::kOn)},
        {"comm type 2 with -1: standard input and output",
         joinLines(withLines(door32Sys(), {{2, "-1"}, {3, "38400"}}), "\n"),
         {},
         line("STDIO", "38400", Ansi::kOn)},
        {"comm type 0 with -1: a local call",
         joinLines(withLines(door32Sys(), {{1, "0"}, {2, "-1"}, {3, "0"}}), "\r\n"),
         {},
         localCallWithAnsi("JANEC", "45")},
        {"comm type 1 on a terminal handed down, ASCII",
         joinLines(withLines(door32Sys(), {{1, "1"}, {2, "4"}, {3, "19200"}, {10, "0"}}), "\r\n"),
         {4},
         line("FD4", "19200", Ansi::kOff)},
        {"a handle that is no open socket or terminal is standard input and output",
         joinLines(withLines(door32Sys(), {{2, "1234"}}), "\r\n"),
         {7},
         line("STDIO", "115200", Ansi::kOn)},
        {"comm type 0 with a handle that is not live is local",
         joinLines(withLines(door32Sys(), {{1, "0"}, {2, "9"}}), "\n"),
         {7},
         localCallWithAnsi("JANEC", "45")},
        {"handle 0 is the door's own input, never a line: local for comm type 0",
         joinLines(withLines(door32Sys(), {{1, "0"}, {2, "0"}}), "\n"),
         {0, 1, 2},
         localCallWithAnsi("JANEC", "45")},
        {"handle 0 of a telnet call is standard input and output",
         joinLines(withLines(door32Sys(), {{2, "0"}}), "\n"),
         {0, 1, 2},
         line("STDIO", "115200", Ansi::kOn)},
        {"Avatar emulation leaves ANSI as it was; no handle: the real name",
         joinLines(withLines(door32Sys(), {{7, ""}, {10, "2"}}), "\r\n"),
         {7},
         [&] {
             Fields f = line("FD7", "115200", Ansi::kUnchanged);
             f.callerName = "Jane Caller";
             return f;
         }()},
        {"padded fields, no line end after line 11, more lines after it",
         joinLines(withLines(door32Sys(), {{1, " 2 "}, {2, "7" + nul}, {9, " 30 "}, {11, "12 "}}),
                   "\r\n") +
             "extra\r\n",
         {7},
         [&] {
             Fields f = line("FD7", "115200", Ansi::kOn);
             f.minutesLeft = "30";
             return f;
         }(),
         "12"},
        {"exactly 11 lines without a final line end",
         [] {
             std::string text = joinLines(door32Sys(), "\n");
             text.pop_back();
             return text;
         }(),
         {7},
         line("FD7", "115200", Ansi::kOn)},
    };
    for (const Door32Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropFileRig rig;
        // Set before the read, because the reader asks which descriptors are live while it works
        // out the port.
        rig.rt.line().liveDescriptors = c.live;
        writeFile(rig.rt, "DROP.FIL", c.file);
        // The kind is given in lower case, and a speed is locked in each row to show where it is
        // kept and where it is dropped.
        rig.read("door32", "9600");
        // A copy, since the table is const and the port speed of a local row is filled in next.
        Fields want = c.expected;
        // The locked speed of configuration line 9 is kept only where no line
        // is opened.
        if (want.local) want.portSpeed = "9600";
        rig.expectFields(want);
        EXPECT_EQ(rig.context().node, c.node);
        // The drop file must be closed again once it has been read.
        EXPECT_EQ(rig.rt.files().openCount(), 0);
    }
}

// The file is a sound CALLINFO.BBS, so empty fields can only come from the kind being refused.
TEST(DropFileReader, UnknownKindReadsNothing) {
    DropFileRig rig;
    writeFile(rig.rt, "DROP.FIL", joinLines(callInfo40(), "\r\n"));
    // The trailing blank makes this another kind: the name is compared whole, without trimming.
    rig.read("WILDCAT ", "NO");
    Fields untouched;
    // The locked speed is the one value that arrives without the file, so it is there even when
    // nothing is read.
    untouched.portSpeed = "NO";
    rig.expectFields(untouched);
}

TEST(DropFileReader, LongFilesAreReadWithinTheirSlots) {
    // Lines past the slots (thousands of them, one very long, NUL bytes)
    // change nothing, in a file still within the 1 MiB a drop file may have.
    std::vector<std::string> lines = doorSys52();
    // 524,288 bytes in one line. With 5,000 lines of 8 bytes (40,000) and 70,000 blanks, the file
    // comes to some 635,000 bytes, under the 1,048,576 allowed.
    lines.push_back(std::string(1 << 19, 'x'));
    // The length is given because the text starts with a NUL; without it the string would be
    // empty.
    for (int i = 0; i < 5000; ++i) lines.push_back(std::string("\0junk\0", 6));
    for (const char* kind : {"DOOR.SYS", "WILDCAT"}) {
        SCOPED_TRACE(kind);
        DropFileRig rig;
        std::vector<std::string> file = std::string(kind) == "WILDCAT" ? callInfo40() : doorSys52();
        file.insert(file.end(), lines.begin() + 52, lines.end());
        file[2] += std::string(70000, ' ');  // a padded line longer than a read chunk
        writeFile(rig.rt, "DROP.FIL", joinLines(file, "\r\n"));
        rig.read(kind, "NO");
        EXPECT_EQ(rig.context().callerName, "JANE CALLER");
        EXPECT_EQ(rig.context().minutesLeft, "45");
        EXPECT_EQ(rig.context().comPort, "COM1");
        EXPECT_EQ(rig.context().lineSettings, kEight);
        EXPECT_EQ(rig.rt.files().openCount(), 0);
    }
}

TEST(DropFileReader, FailuresCarryTheirCodes) {
    struct FailureCase {
        const char* name;
        std::string bbsType;
        // No value means that no file is written, and "" writes an empty one. DOOR32 tells them
        // apart: file not found against input past end.
        std::optional<std::string> file;  // none: no drop file
        // 0 stands for a read that does not fail.
        int code;
    };
    std::vector<std::string> shortRbbs = dorInfo13("COM1", "2400 BAUD,N,8,1");
    shortRbbs.resize(11);
    // Speeds are refused in two ways: a WILDCAT code outside the known ones (5, 7, 2.5), and a
    // PCBOARD field that is blank, zero, negative or not all digits. A missing PCBOARD.SYS does
    // not fail as a missing file: it reads as zeros and then fails on the speed.
    const std::vector<FailureCase> cases = {
        {"missing DOOR.SYS", "DOOR.SYS", std::nullopt, FailureCode::kFileNotFound},
        {"missing CALLINFO", "WILDCAT", std::nullopt, FailureCode::kFileNotFound},
        {"missing DORINFO", "RBBS", std::nullopt, FailureCode::kFileNotFound},
        {"missing PCBOARD.SYS reads a zero record", "PCBOARD", std::nullopt,
         FailureCode::kBadSpeed},
        {"RBBS of 11 lines", "RBBS", joinLines(shortRbbs, "\r\n"), FailureCode::kInputPastEnd},
        {"missing DOOR32.SYS", "DOOR32", std::nullopt, FailureCode::kFileNotFound},
        {"DOOR32.SYS of 10 lines", "DOOR32", joinLines(firstLines(door32Sys(), 10), "\r\n"),
         FailureCode::kInputPastEnd},
        {"empty DOOR32.SYS", "DOOR32", "", FailureCode::kInputPastEnd},
        {"WILDCAT code 5", "WILDCAT", joinLines(withLines(callInfo40(), {{2, "5"}}), "\r\n"),
         FailureCode::kBadSpeed},
        {"WILDCAT code 7", "WILDCAT", joinLines(withLines(callInfo40(), {{2, "7"}}), "\r\n"),
         FailureCode::kBadSpeed},
        {"WILDCAT code 2.5", "WILDCAT", joinLines(withLines(callInfo40(), {{2, "2.5"}}), "\r\n"),
         FailureCode::kBadSpeed},
        {"PCBOARD blank speed", "PCBOARD", PcBoardRecord().speed("     ").bytes(),
         FailureCode::kBadSpeed},
        {"PCBOARD speed 0", "PCBOARD", PcBoardRecord().speed("    0").bytes(),
         FailureCode::kBadSpeed},
        {"PCBOARD speed with letters", "PCBOARD", PcBoardRecord().speed("24OO ").bytes(),
         FailureCode::kBadSpeed},
        {"PCBOARD negative speed", "PCBOARD", PcBoardRecord().speed("-2400").bytes(),
         FailureCode::kBadSpeed},
        {"WILDCAT LOCAL never looks at the speed", "WILDCAT",
         joinLines(withLines(callInfo40(), {{2, "9"}, {28, "LOCAL"}}), "\r\n"), 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        DropFileRig rig;
        if (c.file) writeFile(rig.rt, "DROP.FIL", *c.file);
        EXPECT_EQ(rig.failureOf(c.bbsType), c.code);
        // Checked after failures too, so a read that stops halfway must not leave the file open.
        EXPECT_EQ(rig.rt.files().openCount(), 0);
    }
}

// Shows how far a record of zero bytes gets before its speed is refused: the fields taken earlier
// keep what the zeros gave.
TEST(DropFileReader, MissingPcBoardFileLeavesTheZeroRecordsFields) {
    DropFileRig rig;
    EXPECT_EQ(rig.failureOf("PCBOARD"), FailureCode::kBadSpeed);
    const CallContext& call = rig.context();
    EXPECT_EQ(call.callerName, std::string(25, '\0'));
    EXPECT_EQ(call.minutesLeft, " 0");
    // The port byte is a NUL, not the digit 0, so the call is not local and goes on to the speed
    // check. The length of 4 keeps that NUL in the expected string.
    EXPECT_EQ(call.comPort, std::string("COM\0", 4));
    // Any tested port byte but 1 takes the COM2 registers.
    EXPECT_EQ(call.modemControlPort, kCom2Control);
    EXPECT_EQ(call.lineSettings, "");
}

TEST(DropFileReader, RbbsFailsPastEndAfterTakingTheEarlyLines) {
    DropFileRig rig;
    std::vector<std::string> lines = dorInfo13("COM1", "2400 BAUD,N,8,1");
    lines.resize(10);
    writeFile(rig.rt, "DROP.FIL", joinLines(lines, "\r\n"));
    EXPECT_EQ(rig.failureOf("RBBS"), FailureCode::kInputPastEnd);
    EXPECT_EQ(rig.context().bbsName, "RATTLE BBS");
    EXPECT_EQ(rig.context().callerName, "JANE CALLER");
    EXPECT_EQ(rig.context().minutesLeft, "");
    EXPECT_FALSE(rig.context().sendLineFeed);
}

}  // namespace
}  // namespace rattlebone::testing
