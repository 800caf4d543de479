// The call log's fields one by one: the kind of line and the node from
// each drop file and the command line, names that hold quotes and code page
// 437 letters, the log's place and a log that cannot be written; and the
// summary a LOCAL game leaves for the sysop's standard output.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_call.h"
#include "game_rig.h"
#include "support/scripted_runtime.h"
#include "unit/call_log_lines.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;
using namespace calllog;

TEST(CallLog, NamesTheKindOfLineAndTheNode) {
    struct LineCase {
        const char* name;
        std::vector<std::string> door32;
        std::string nodeOption;
        std::string line, node;
    };
    const LineCase cases[] = {
        {"a socket of comm type 2", door32Sys(), "", "socket", "3"},
        {"a socket handed down", withLines(door32Sys(), {{1, "1"}}), "", "socket", "3"},
        {"the standard streams", withLines(door32Sys(), {{1, "0"}, {2, "0"}}), "", "stdio", "3"},
        {"--node wins over line 11", door32Sys(), "12", "socket", "12"},
        {"no node on line 11", withLines(door32Sys(), {{11, ""}}), "", "socket", "-"},
        {"leading zeros on line 11", withLines(door32Sys(), {{11, "007"}}), "", "socket", "7"},
        {"a line 11 that is no number", withLines(door32Sys(), {{11, "node 1"}}), "", "socket",
         "-"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRuntime rt("door.cfg");
        writeCall(rt, "DOOR32", joinLines(c.door32, "\r\n"));
        rt.line().liveDescriptors.insert(7);
        rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\rq\r"); });
        CallOptions options;
        options.node = c.nodeOption;
        DoorCall call(rt, options);
        ASSERT_EQ(call.run(), ExitStatus::kOrderly);
        const std::vector<LogLine> lines = logOf(rt);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].fields.at("line"), c.line);
        EXPECT_EQ(lines[1].fields.at("node"), c.node);
    }
}

// The node of the other drop files that carry one.
TEST(CallLog, TakesTheNodeFromDoorSysAndPcBoard) {
    struct NodeCase {
        const char* name;
        std::string bbsType, file, node;
    };
    const NodeCase cases[] = {
        {"DOOR.SYS line 4", "DOOR.SYS", joinLines(doorSys52(), "\r\n"), "2"},
        {"DOOR.SYS line 4 empty", "DOOR.SYS", joinLines(withLines(doorSys52(), {{4, ""}}), "\r\n"),
         "-"},
        {"PCBOARD node digit", "PCBOARD", PcBoardRecord().text(111, "5").bytes(), "5"},
        {"PCBOARD node as a binary byte", "PCBOARD",
         PcBoardRecord().text(111, std::string(1, '\x0c')).bytes(), "12"},
        {"PCBOARD without a node", "PCBOARD", PcBoardRecord().bytes(), "-"},
        {"RBBS has none", "RBBS", joinLines(dorInfo13("COM1", "38400 BAUD,N,8,1"), "\r\n"), "-"},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRuntime rt("door.cfg");
        writeCall(rt, c.bbsType, c.file);
        rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\rq\r"); });
        DoorCall call(rt);
        ASSERT_EQ(call.run(), ExitStatus::kOrderly);
        const std::vector<LogLine> lines = logOf(rt);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].fields.at("node"), c.node);
    }
}

// Later calls append; a name with a quote, a backslash and code page 437
// letters stays one readable field.
TEST(CallLog, CallsAppendAndNamesStayOneField) {
    ScriptedRuntime rt("door.cfg");
    writeFile(rt, "rattlebone.log", "an earlier line\n");
    for (const char* name : {"J\x9aRGEN \"JJ\" B\\S", "ROLLO"}) {
        writeCall(rt, "DOOR.SYS",
                  joinLines(withLines(doorSys52(), {{10, name}, {36, ""}, {20, "NG"}}), "\r\n"));
        rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\rq\r"); });
        DoorCall call(rt);
        ASSERT_EQ(call.run(), ExitStatus::kOrderly);
    }
    const std::string text = rt.fileBytes("rattlebone.log");
    ASSERT_EQ(text.rfind("an earlier line\n", 0), 0u);
    EXPECT_NE(text.find(" caller=\"JÜRGEN \\\"JJ\\\" B\\\\S\" "), std::string::npos) << text;
    const std::vector<LogLine> lines = logOf(rt);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].event, "start");
    EXPECT_EQ(lines[2].fields.at("caller"), "JÜRGEN \"JJ\" B\\S");
    EXPECT_EQ(lines[2].fields.at("line"), "tty");
    EXPECT_EQ(lines[3].event, "start");
    EXPECT_EQ(lines[4].fields.at("caller"), "ROLLO");
}

TEST(CallLog, GoesWhereTheSysopPointsIt) {
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute path" : "relative path");
        ScriptedRuntime rt("LOCAL");
        std::filesystem::create_directory(rt.path("logs"));
        CallOptions options;
        // A relative path is taken from the door's directory, as door.ERR is.
        options.logPath = absolute ? rt.path("logs/calls.log") : "logs/calls.log";
        rt.typeLocal("y\r\rq\r");
        DoorCall call(rt, options);
        ASSERT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_EQ(logOf(rt, "logs/calls.log").size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(rt.path("rattlebone.log")));
        EXPECT_TRUE(call.endNotes().empty());
    }
}

// A log that cannot be written takes nothing from the call: the play is
// stored, the status is the play's, and the sysop is told once, last, and
// by a line of door.ERR, or of the system log when door.ERR cannot be
// written either.
TEST(CallLog, ALogThatCannotBeWrittenIsToldOnceAndSpoilsNothing) {
    for (bool failureLogToo : {false, true}) {
        SCOPED_TRACE(failureLogToo ? "door.ERR unwritable too" : "door.ERR writable");
        ScriptedRuntime rt("LOCAL");
        std::filesystem::create_directory(rt.path("rattlebone.log"));
        if (failureLogToo) std::filesystem::create_directory(rt.path("door.ERR"));
        rt.typeLocal("y\r\rq\r");
        DoorCall call(rt);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        const std::string said =
            "cannot write the call log " + rt.path("rattlebone.log") + ": Is a directory";
        EXPECT_EQ(call.endNotes(), std::vector<std::string>{said});
        EXPECT_EQ(rt.fileBytes("crapuser.dat").size(), PlayerRecord::kSize);
        EXPECT_TRUE(rt.screenContains("Now Returning to BBS"));
        const std::string head = "Rattlebone NOTE on 06-15-1992 at ";
        if (failureLogToo) {
            ASSERT_EQ(rt.systemLogLines.size(), 1u);
            EXPECT_TRUE(rt.systemLogLines[0].starts_with(head)) << rt.systemLogLines[0];
            EXPECT_NE(rt.systemLogLines[0].find(": " + said + " (cannot write the failure log "),
                      std::string::npos)
                << rt.systemLogLines[0];
        } else {
            const std::string log = rt.fileBytes("door.ERR");
            EXPECT_TRUE(log.starts_with(head)) << log;
            EXPECT_TRUE(log.ends_with(": " + said + "\r\n")) << log;
            EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
            EXPECT_TRUE(rt.systemLogLines.empty());
        }
    }
}

// The summary for the sysop's standard output: only for a game at the
// sysop's own terminal that reached the ledger.
TEST(CallLog, LocalSummaryOnlyForTheSysopsOwnGame) {
    {
        ScriptedRuntime rt("LOCAL");
        for (float v : {oddsValue(2), dieValue(3), dieValue(4)})
            rt.scriptedRandom().values.push_back(v);
        rt.typeLocal("y\r\r10\r\rq\r");
        DoorCall call(rt);
        ASSERT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_EQ(call.localSummary(), "SYSOP: account 270, 1 of 3 plays today");
    }
    {
        ScriptedRuntime rt("LOCAL");
        sysopRecord(rt, 3, 1650);
        rt.typeLocal("y\r\r");
        DoorCall call(rt);
        ASSERT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_EQ(call.localSummary(), "SYSOP: account 1650, 3 of 3 plays today");
    }
    {
        // Ended before the ledger: nothing to sum up.
        ScriptedRuntime rt("LOCAL");
        rt.signalAt(SIGTERM, 0.5);
        DoorCall call(rt);
        ASSERT_EQ(call.run(), ExitStatus::kTerminated);
        EXPECT_EQ(call.localSummary(), "");
    }
    {
        // A remote call's standard output may be the caller's line.
        ScriptedRuntime rt("door.cfg");
        doorSysCall(rt);
        rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\rq\r"); });
        DoorCall call(rt);
        ASSERT_EQ(call.run(), ExitStatus::kOrderly);
        EXPECT_EQ(call.localSummary(), "");
    }
}

}  // namespace
}  // namespace rattlebone::testing
