/*
 * Plays whole remote calls of the door against a scripted runtime and checks what the caller, the
 * sysop's screen and the disk are left with. A test writes the configuration and usually a drop
 * file, queues keys or a hang-up, builds a DoorCall and runs it to an exit status. It then reads
 * back the line's open strings and sent bytes, the UART port accesses, the status bar, the ledger
 * and the error log. All scripting has to be in place before run(), which plays the call from
 * start to end in one go.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "platform/door_failure.h"
#include "support/scripted_runtime.h"
#include "text/cp437.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;

// Scripts hook on this exact text to time their keys or hang-up, and tests cut the sent bytes at
// it, so it must match what the door sends byte for byte.
const char* const kQuestion = "Do you want ANSI? (y/n): ";

// The name the ledger holds in its first record (its first 30 bytes).
std::string ledgerName(const ScriptedRuntime& rt) {
    // The padding is kept, so an expected name must be filled with spaces to 30: "JANEC" is
    // compared as those 5 letters and 25 spaces.
    return rt.fileBytes("crapuser.dat").substr(0, 30);
}

// The speed the sysop's status bar shows, from column 60 of row 24.
std::string speedOnTheBar(const ScriptedRuntime& rt) {
    const std::string bar = rt.screenRow(24);
    // Column 60 counted from 1 is index 59. For "(2400)" the closing bracket is found at 64, and
    // 64 + 1 - 59 gives the 6 characters with both brackets.
    const std::size_t close = bar.find(')', 59);
    // Without this case npos + 1 - 59 would wrap round to a huge length and return the rest of the
    // row instead of a plain marker.
    return close == std::string::npos ? "<no speed>" : bar.substr(59, close + 1 - 59);
}

void writeConfig(const ScriptedRuntime& rt, const std::string& bbsType,
                 const std::string& lockedSpeed) {
    writeFile(rt, "door.cfg",
              joinLines({"RATTLE BBS", "JOHN SYSOP", "", "DROP.FIL", bbsType, "RATLBONE.BBS",
                         "RATLBONE.SCR", "3", lockedSpeed},
                        "\r\n"));
}

TEST(RemoteCall, OpensTheCallersLineFromTheDropFile) {
    struct Case {
        const char* name;
        std::string bbsType, file, lockedSpeed;
        // The speed the line is opened with and the speed shown are held apart because a locked
        // port can make them differ: a DOOR.SYS caller at 9600 on a port locked at 38400 opens at
        // 38400 and is shown as 9600.
        std::string openString, speedShown;
        // Address of the UART's modem control register for the port, or 0 where the door knows no
        // registers for it, as with COM3.
        std::uint16_t control;
    };
    const std::vector<Case> cases = {
        {"DOOR.SYS at 2400", "DOOR.SYS",
         joinLines(withLines(doorSys52(), {{2, "2400"}, {20, "NG"}}), "\r\n"), "NO",
         "COM1:2400,N,8,1,CS,DS,CD", "2400", 0x3FC},
        {"DOOR.SYS on a locked port", "DOOR.SYS",
         joinLines(withLines(doorSys52(), {{1, "COM2:"}, {2, "9600"}, {3, "7"}}), "\r\n"), "38400",
         "COM2:38400,E,7,1,CS,DS,CD", "9600", 0x2FC},
        {"WILDCAT code 6", "WILDCAT", joinLines(callInfo40(), "\r\n"), "no",
         "COM1:38400,N,8,1,CS,DS,CD", "38400", 0x3FC},
        {"PCBOARD 57600", "PCBOARD", PcBoardRecord(148).speed("57600").bytes(), "NO",
         "COM1:57600,N,8,1,CS,DS,CD", "57600", 0x3FC},
        {"RBBS at 38400", "RBBS", joinLines(dorInfo13("COM1", "38400 BAUD,N,8,1"), "\r\n"), "NO",
         "COM1:38400,N,8,1,CS,DS,CD", "38400", 0x3FC},
        {"RBBS bare speed, locked port", "RBBS", joinLines(dorInfo13("COM2", "57600"), "\n"),
         "115200", "COM2:115200,N,8,1,CS,DS,CD", "115200", 0x2FC},
        {"RBBS COM3 has no registers", "RBBS",
         joinLines(dorInfo13("COM3", "2400 BAUD,N,8,1"), "\r\n"), "NO", "COM3:2400,N,8,1,CS,DS,CD",
         "2400", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRuntime rt("door.cfg");
        writeConfig(rt, c.bbsType, c.lockedSpeed);
        writeFile(rt, "DROP.FIL", c.file);
        // The keys arrive only once the question is out, so nothing earlier in the call can
        // swallow them: "n" answers it, and the returns and "q" that follow carry the call through
        // to an orderly quit.
        rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\rq\r"); });
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        // Comparing the whole list also proves that the line was opened exactly once.
        EXPECT_EQ(rt.line().openStrings, std::vector<std::string>{c.openString});
        EXPECT_EQ(speedOnTheBar(rt), "(" + c.speedShown + ")");
        // The answer "n": nothing after it is in ANSI.
        const std::string& sent = rt.line().sent;
        // The search starts at the line end after the question, since the text before the answer
        // may rightly hold escape codes when the drop file asked for ANSI.
        EXPECT_EQ(sent.find("\x1b[", sent.find("\r\n", sent.find(kQuestion))), std::string::npos);
        EXPECT_NE(sent.find("Now Returning to BBS\r\n"), std::string::npos);
        // DTR is raised on the call's own UART, and no register is written
        // where the port has none.
        std::vector<std::pair<std::uint16_t, std::uint8_t>> dtr;
        // Bit 0 of the modem control register is DTR. With no register the expected list stays
        // empty, so the comparison below also proves that COM3 gets no write at all.
        if (c.control != 0) dtr.emplace_back(c.control, 0x01);
        EXPECT_EQ(rt.ports().writes, dtr);
        // 0 stands for "no register", so a read from port 0 would mean the door took that mark for
        // an address.
        for (std::uint16_t port : rt.ports().reads) EXPECT_NE(port, 0);
    }
}

TEST(RemoteCall, DropFileGraphicsSetTheQuestionsModeAndTheAnswerReplacesIt) {
    for (bool dropFileAnsi : {true, false}) {
        SCOPED_TRACE(dropFileAnsi ? "GR" : "NG");
        ScriptedRuntime rt("door.cfg");
        writeConfig(rt, "DOOR.SYS", "NO");
        writeFile(rt, "DROP.FIL",
                  joinLines(withLines(doorSys52(), {{20, dropFileAnsi ? "GR" : "NG"}}), "\r\n"));
        // The answer is always the opposite of the drop file's setting. With GR and "n" the escape
        // codes must stop after the question, and with NG and "y" they must start there, so a door
        // that ignored either source would fail one round.
        const char* answer = dropFileAnsi ? "n\r\rq\r" : "y\r\rq\r";
        rt.whenSent(kQuestion, [&rt, answer] { rt.callerSends(answer); });
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        const std::string& sent = rt.line().sent;
        std::size_t question = sent.find(kQuestion);
        // Both cuts below use this position, so the test stops here if the question never came.
        ASSERT_NE(question, std::string::npos);
        const std::string before = sent.substr(0, question);
        // What follows the answer: the title, the quit play, the closing.
        const std::string after = sent.substr(sent.find("\r\n", question));
        // Before the question a clear-screen code is looked for; after the answer, an escape
        // sequence of whatever kind.
        EXPECT_EQ(before.find("\x1b[2J") != std::string::npos, dropFileAnsi);
        EXPECT_EQ(after.find("\x1b[") != std::string::npos, !dropFileAnsi);
    }
}

// A drop file that is missing, too short or holds a bad value ends the call before the caller's
// line is opened, and leaves an entry in door.ERR.
TEST(RemoteCall, DropFileFailuresEndThroughTheErrorTrap) {
    struct Case {
        const char* name;
        std::string bbsType;
        // No value means that no drop file is written, which is a different case from an empty
        // one.
        std::optional<std::string> file;
        const char* logged;
    };
    std::vector<std::string> shortRbbs = firstLines(dorInfo13("COM1", "2400 BAUD,N,8,1"), 11);
    // The logged number depends on the kind as well as the cause: a missing DOOR.SYS or DOOR32.SYS
    // gives 53, but a missing PCBOARD.SYS gives 39, the same as an unusable WILDCAT speed code.
    // Running out of lines gives 62, as with 11 of DORINFO's 13 lines.
    const std::vector<Case> cases = {
        {"missing DOOR.SYS", "DOOR.SYS", std::nullopt, "Rattlebone ERROR 53 at line"},
        {"missing PCBOARD.SYS", "PCBOARD", std::nullopt, "Rattlebone ERROR 39 at line"},
        {"short DORINFO", "RBBS", joinLines(shortRbbs, "\r\n"), "Rattlebone ERROR 62 at line"},
        {"WILDCAT speed code 5", "WILDCAT", joinLines(withLines(callInfo40(), {{2, "5"}}), "\r\n"),
         "Rattlebone ERROR 39 at line"},
        {"missing DOOR32.SYS", "DOOR32", std::nullopt, "Rattlebone ERROR 53 at line"},
        {"DOOR32.SYS of 10 lines", "DOOR32", joinLines(firstLines(door32Sys(), 10), "\n"),
         "Rattlebone ERROR 62 at line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRuntime rt("door.cfg");
        writeConfig(rt, c.bbsType, "NO");
        if (c.file) writeFile(rt, "DROP.FIL", *c.file);
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kFailure);
        EXPECT_TRUE(rt.line().openStrings.empty());
        // rfind from position 0 can match only at the start, so the log must begin with this text.
        // The number after "at line" is left open.
        EXPECT_EQ(rt.fileBytes("door.ERR").rfind(c.logged, 0), 0u) << rt.fileBytes("door.ERR");
        // The failure path has to close whatever files it had open by then.
        EXPECT_EQ(rt.fileService().openCount(), 0);
    }
}

TEST(RemoteCall, UnknownKindOpensALineWithoutAPortName) {
    ScriptedRuntime rt("door.cfg");
    // The trailing blank is what makes the kind unknown: the name is not trimmed before it is
    // matched, although its case does not matter, as "door32" shows further down.
    writeConfig(rt, "WILDCAT ", "19200");
    writeFile(rt, "DROP.FIL", joinLines(callInfo40(), "\r\n"));
    // The scripted line refuses the open, so the call fails there and the open string it tried can
    // be checked.
    rt.line().failOpenWith = FailureCode::kBadFileName;
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kFailure);
    // Nothing of the drop file is taken: no port, no line settings; the
    // failure logged is the open's.
    EXPECT_EQ(rt.line().openStrings, std::vector<std::string>{":19200"});
    // 64 is the number for the bad file name set above, which shows that the failure came from the
    // open and not from reading the drop file.
    EXPECT_EQ(rt.fileBytes("door.ERR").rfind("Rattlebone ERROR 64 at line", 0), 0u)
        << rt.fileBytes("door.ERR");
}

TEST(RemoteCall, HangUpAtTheQuestionShowsTheCarrierLostScreen) {
    ScriptedRuntime rt("door.cfg");
    writeConfig(rt, "DOOR.SYS", "NO");
    writeFile(rt, "DROP.FIL", joinLines(doorSys52(), "\r\n"));
    // Carrier drops while the door is waiting for the answer, and no key is ever queued.
    rt.whenSent(kQuestion, [&rt] { rt.setCarrier(false); });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kCarrierLost);
    const std::string message = "Carrier Dropped - Returning to RATTLE BBS";
    // In whole numbers (51 - 10) / 2 is 20, where 10 is the length of "RATTLE BBS". Columns count
    // from 1, so 19 blanks come before the message.
    EXPECT_EQ(rt.screenRow(5), std::string(19, ' ') + message);  // column (51 - 10) / 2
    EXPECT_FALSE(rt.screenContains("Closing"));
    EXPECT_EQ(rt.line().sent.find("Closing"), std::string::npos);
    // A lost carrier is no error and no play: neither the log nor the ledger is created, while the
    // line is still closed.
    EXPECT_FALSE(std::filesystem::exists(rt.path("door.ERR")));
    EXPECT_FALSE(std::filesystem::exists(rt.path("crapuser.dat")));
    EXPECT_FALSE(rt.line().isOpen());
    // back() on an empty vector is undefined, so the list is checked first.
    ASSERT_FALSE(rt.ports().writes.empty());
    // DTR is still raised by the last write: the door does not drop it on its way out.
    EXPECT_EQ(rt.ports().writes.back(), (std::pair<std::uint16_t, std::uint8_t>{0x3FC, 0x01}));
}

TEST(RemoteCall, Door32OpensTheLineTheBbsHandedDown) {
    struct Case {
        const char* name;
        std::vector<std::string> file;
        // The descriptors the scripted line reports as live. A handle from the drop file is opened
        // as FDn only when it is one of these, even under comm type 0.
        std::set<int> live;
        std::string openString;
    };
    const std::vector<Case> cases = {
        {"a telnet socket on descriptor 7", door32Sys(), {7}, "FD7:"},
        {"comm type 0 with a live descriptor",
         withLines(door32Sys(), {{1, "0"}, {2, "6"}}),
         {6},
         "FD6:"},
        {"no handle: standard input and output", withLines(door32Sys(), {{2, "-1"}}), {}, "STDIO:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRuntime rt("door.cfg");
        // A locked speed is set to show that it has no effect here: the open strings carry no
        // speed and the bar shows 115200, not 38400.
        writeConfig(rt, "DOOR32", "38400");
        writeFile(rt, "DROP.FIL", joinLines(c.file, "\r\n"));
        rt.line().liveDescriptors = c.live;
        rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\rq\r"); });
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_EQ(rt.line().openStrings, std::vector<std::string>{c.openString});
        EXPECT_EQ(speedOnTheBar(rt), "(115200)");
        // The play is counted for the handle, in its ledger form.
        EXPECT_EQ(ledgerName(rt), "JANEC" + std::string(25, ' '));
        // The drop file asked for ANSI: the question comes after a cleared
        // screen, and lines end CR LF.
        const std::string& sent = rt.line().sent;
        // If the clear is missing, find gives npos, the largest value, and the comparison fails as
        // it should.
        EXPECT_LT(sent.find("\x1b[2J"), sent.find(kQuestion));
        EXPECT_NE(sent.find("Now Returning to BBS\r\n"), std::string::npos);
        // Such a line has no UART registers: none is read or written.
        EXPECT_TRUE(rt.ports().reads.empty());
        EXPECT_TRUE(rt.ports().writes.empty());
    }
}

TEST(RemoteCall, Door32CallerWhoHangsUpEndsTheCall) {
    ScriptedRuntime rt("door.cfg");
    writeConfig(rt, "DOOR32", "NO");
    writeFile(rt, "DROP.FIL", joinLines(door32Sys(), "\n"));
    rt.line().liveDescriptors = {7};
    // The hang-up is set on the line itself, not through setCarrier, because a line opened on a
    // descriptor has no modem status register to show a lost carrier.
    rt.whenSent(kQuestion, [&rt] { rt.line().hungUp = true; });
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kCarrierLost);
    EXPECT_TRUE(rt.screenContains("Carrier Dropped - Returning to RATTLE BBS"));
    EXPECT_EQ(rt.line().sent.find("Closing"), std::string::npos);
}

// Drop files that say the call is local. Boards write that for remote
// callers of doors they run on standard I/O, so such a call is the caller
// on the door's standard input and output; only --local-logon makes it the
// sysop's own logon at the local console.
TEST(RemoteCall, ALocalDropFileIsACallerOnStandardIoUnlessTheSysopSaysLocal) {
    struct Case {
        const char* name;
        std::string bbsType, file;
    };
    const std::vector<Case> cases = {
        {"DOOR.SYS on COM0", "DOOR.SYS", joinLines(withLines(doorSys52(), {{1, "COM0:"}}), "\r\n")},
        {"DOOR32.SYS comm type 0 without a handle", "door32",
         joinLines(withLines(door32Sys(), {{1, "0"}, {2, "-1"}}), "\n")},
    };
    for (const Case& c : cases) {
        for (bool localLogon : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (localLogon ? ", --console" : ""));
            ScriptedRuntime rt("door.cfg");
            writeConfig(rt, c.bbsType, "NO");
            writeFile(rt, "DROP.FIL", c.file);
            if (localLogon) {
                // With the carrier down, an orderly end proves that the local logon does not watch
                // for one.
                rt.setCarrier(false);
                // The keys are queued before the run because nothing is sent to a caller's line in
                // a local logon, so a whenSent hook would not fire.
                rt.typeLocal("y\r\rq\r");
            } else {
                rt.whenSent(kQuestion, [&rt] { rt.callerSends("y\r\rq\r"); });
            }
            CallOptions options;
            // This option alone separates the two rounds; the drop file is the same in both.
            options.console = localLogon;
            DoorCall call(rt, options);
            EXPECT_EQ(call.run(), ExitStatus::kOrderly);
            EXPECT_TRUE(rt.screenContains("Closing Rattlebone"));
            if (localLogon) {
                EXPECT_TRUE(rt.line().openStrings.empty());
                EXPECT_TRUE(rt.line().sent.empty());
                EXPECT_TRUE(rt.ports().reads.empty());
                EXPECT_TRUE(rt.ports().writes.empty());
                // The bar shows "(Local)" in place of a speed.
                EXPECT_NE(rt.screenRow(24).find("(Local)"), std::string::npos);
            } else {
                EXPECT_EQ(rt.line().openStrings, std::vector<std::string>{"STDIO:"});
                EXPECT_NE(rt.line().sent.find(kQuestion), std::string::npos);
                EXPECT_NE(rt.line().sent.find("Closing "), std::string::npos);
                // No UART registers: the line itself tells a hang-up.
                EXPECT_TRUE(rt.ports().reads.empty());
                EXPECT_TRUE(rt.ports().writes.empty());
            }
        }
    }
}

// The sysop's own logon needs the local screen and keyboard: without them
// (no terminal) it ends at once, as a LOCAL game without a terminal does,
// rather than wait for keys that cannot come.
TEST(RemoteCall, ALocalLogonWithoutTheLocalScreenEndsAtOnce) {
    ScriptedRuntime rt("door.cfg");
    // Takes the local screen and keyboard away before the call is built. No keys are queued, so a
    // door that went on would have nothing to read.
    rt.localConsole = false;
    writeConfig(rt, "DOOR.SYS", "NO");
    writeFile(rt, "DROP.FIL", joinLines(withLines(doorSys52(), {{1, "COM0:"}}), "\r\n"));
    CallOptions options;
    options.console = true;
    DoorCall call(rt, options);
    EXPECT_EQ(call.run(), ExitStatus::kNoTerminal);
    // The note is compared word for word, so a change to its wording has to be made here too.
    EXPECT_EQ(
        call.endNotes(),
        std::vector<std::string>{
            "a local logon needs a terminal the door can drive on standard input and output"});
    // The call stops before it has touched anything: no line, no error log, no ledger.
    EXPECT_TRUE(rt.line().openStrings.empty());
    EXPECT_FALSE(std::filesystem::exists(rt.path("door.ERR")));
    EXPECT_FALSE(std::filesystem::exists(rt.path("crapuser.dat")));
}

TEST(RemoteCall, DropFileOptionReplacesConfigurationLineFour) {
    // Line 4 names a file that is not there; each node passes its own.
    for (const char* node : {"node1", "node2"}) {
        SCOPED_TRACE(node);
        ScriptedRuntime rt("door.cfg");
        writeConfig(rt, "DOOR.SYS", "NO");
        // Each node keeps its drop file in a directory of its own, and the option names it by a
        // path relative to the same place as door.cfg.
        std::filesystem::create_directory(rt.path(node));
        const std::string caller = std::string("CALLER ON ") + node;
        writeFile(rt, std::string(node) + "/DOOR.SYS",
                  joinLines(withLines(doorSys52(), {{10, caller}}), "\r\n"));
        rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\rq\r"); });
        CallOptions options;
        options.dropFilePath = std::string(node) + "/DOOR.SYS";
        DoorCall call(rt, options);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        // The node's own caller played.
        std::string name = caller;
        // The ledger holds names in capitals. The cast to unsigned char is needed because toupper
        // is undefined for negative values.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Fills the name to the ledger's width: "CALLER ON NODE1" has 15 characters and gets 15
        // blanks.
        name.resize(30, ' ');
        EXPECT_EQ(ledgerName(rt), name);
        EXPECT_FALSE(std::filesystem::exists(rt.path("door.ERR")));
    }
    // Without the option the configuration's path is read, and is missing.
    ScriptedRuntime rt("door.cfg");
    writeConfig(rt, "DOOR.SYS", "NO");
    DoorCall call(rt);
    EXPECT_EQ(call.run(), ExitStatus::kFailure);
    EXPECT_EQ(rt.fileBytes("door.ERR").rfind("Rattlebone ERROR 53 at line", 0), 0u);
}

TEST(RemoteCall, Utf8OptionTranslatesTheCallersBytesAndNothingElse) {
    std::string sentPlain;
    // The order matters: the plain round comes first and leaves its bytes in sentPlain, which the
    // UTF-8 round then translates as a whole and compares with what was sent.
    for (bool utf8 : {false, true}) {
        ScriptedRuntime rt("door.cfg");
        writeConfig(rt, "DOOR32", "NO");
        writeFile(rt, "DROP.FIL", joinLines(door32Sys(), "\n"));
        rt.line().liveDescriptors = {7};
        rt.whenSent(kQuestion, [&rt] { rt.callerSends("y\r\rq\r"); });
        CallOptions options;
        options.utf8 = utf8;
        DoorCall call(rt, options);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        if (!utf8)
            sentPlain = rt.line().sent;
        else
            EXPECT_EQ(rt.line().sent, Cp437::toUtf8Terminal(sentPlain));
    }
    // Guards the comparison above, which would hold just as well for two empty outputs.
    EXPECT_NE(sentPlain.find(kQuestion), std::string::npos);
    // The title's shading and the board's frame are there to translate.
    EXPECT_NE(sentPlain.find(cp437("▒░")), std::string::npos);
    // The two shades are the single bytes B1 B0 in CP437 but three bytes each in UTF-8, so the old
    // pair must be gone after translation. This shows that the translation changed something.
    EXPECT_EQ(Cp437::toUtf8Terminal(sentPlain).find(cp437("▒░")), std::string::npos);
}

}  // namespace
}  // namespace rattlebone::testing
