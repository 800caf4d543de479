// The call log, rattlebone.log, as whole in-process calls leave it: a start
// line with the version, and one line for each way a call ends, naming the
// node, the caller, the line, the minutes, the account and how it ended.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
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

// One way for a call to end. `arrange` sets up the runtime and the options before the call is
// made, and `fields` lists just those fields of the end line that matter to the case; others may
// be there unchecked. DIR in a value stands for the runtime's own directory.
struct EndCase {
    const char* name;
    std::string commandLine;
    std::function<void(ScriptedRuntime&, CallOptions&)> arrange;
    ExitStatus status;
    std::map<std::string, std::string> fields;  // the end line's, each as written
};

// The callbacks hold the runtime by reference, which works because the test's loop keeps it alive
// until the call has run. LOCAL cases type at the console and watch the screen; door.cfg cases
// wait for text sent down the line.
const EndCase kEnds[] = {
    {"a LOCAL play, quit at once",
     "LOCAL",
     [](ScriptedRuntime& rt, CallOptions&) { rt.typeLocal("y\r\rq\r"); },
     ExitStatus::kOrderly,
     {{"node", "-"},
      {"caller", "SYSOP"},
      {"line", "local"},
      {"minutes", "1"},
      {"account", "250"},
      {"after", "250"},
      {"plays", "1/3"},
      {"status", "0"},
      {"ended", "normal"}}},
    {"a LOCAL play won, on node 4",
     "LOCAL",
     [](ScriptedRuntime& rt, CallOptions& options) {
         options.node = "4";
         sysopRecord(rt, 1, 1000.5);
         // A bet of 10 at odds 2, with dice 3 and 4, wins 20: 1000.5 becomes 1020.5. The record's
         // one earlier play makes this one 2/3.
         for (float v : {oddsValue(2), dieValue(3), dieValue(4)})
             rt.scriptedRandom().values.push_back(v);
         rt.typeLocal("y\r\r10\r\rq\r");
     },
     ExitStatus::kOrderly,
     {{"node", "4"}, {"account", "1000.5"}, {"after", "1020.5"}, {"plays", "2/3"}}},
    {"no plays left today",
     "LOCAL",
     [](ScriptedRuntime& rt, CallOptions&) {
         // All three plays are used, so the call ends by itself without a "q" typed, and the count
         // stays 3/3.
         sysopRecord(rt, 3, 325);
         rt.typeLocal("y\r\r");
     },
     ExitStatus::kOrderly,
     {{"account", "325"},
      {"after", "325"},
      {"plays", "3/3"},
      {"status", "0"},
      {"ended", "no plays left"}}},
    {"sent back by the sysop",
     "LOCAL",
     [](ScriptedRuntime& rt, CallOptions&) {
         sysopRecord(rt, 0, 0);
         rt.typeLocal("y\r\r");
         // F10 waits for the bet prompt, by which time the play is counted: the line says 1/3
         // though no bet was made.
         rt.whenScreenShows(kBetPrompt, [&rt] { rt.pressF(10); });
     },
     ExitStatus::kOrderly,
     // A broke account restarts at 250.
     {{"account", "250"}, {"after", "250"}, {"plays", "1/3"}, {"ended", "sent back"}}},
    {"carrier lost at the bet prompt",
     "door.cfg",
     [](ScriptedRuntime& rt, CallOptions&) {
         doorSysCall(rt);
         rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\r"); });
         // The carrier drops only once the caller is in the ledger, so the account and 1/3 are
         // known. Dropped at the first question, they would be "-", as in the next case.
         rt.whenSent(kBetPrompt, [&rt] { rt.setCarrier(false); });
     },
     ExitStatus::kCarrierLost,
     {{"node", "2"},
      {"caller", "JANE CALLER"},
      {"line", "tty"},
      {"account", "250"},
      {"after", "250"},
      {"plays", "1/3"},
      {"status", "3"},
      {"ended", "carrier lost"}}},
    {"a hang-up signal",
     "door.cfg",
     [](ScriptedRuntime& rt, CallOptions&) {
         doorSysCall(rt);
         // The signal comes at the first question, before the ledger is reached, hence the three
         // dashes. It ends with the same status and word as a lost carrier.
         rt.whenSent(kQuestion, [&rt] { rt.signalAt(SIGHUP, rt.scriptedClock().elapsed); });
     },
     ExitStatus::kCarrierLost,
     {{"account", "-"}, {"after", "-"}, {"plays", "-"}, {"ended", "carrier lost"}}},
    {"time limit during the play",
     "door.cfg",
     [](ScriptedRuntime& rt, CallOptions&) {
         // Three minutes are 180 seconds. The bet comes 150 seconds after the prompt, so the
         // caller is still active and it is the limit that ends the call. No dice are scripted, so
         // "after" is not named.
         doorSysCall(rt, "3");
         rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\r"); });
         rt.whenSent(kBetPrompt,
                     [&rt] { rt.callerSends("10\r", rt.scriptedClock().elapsed + 150); });
     },
     ExitStatus::kTimeLimit,
     {{"minutes", "3"}, {"account", "250"}, {"status", "4"}, {"ended", "time limit"}}},
    {"no input at the bet prompt",
     "door.cfg",
     [](ScriptedRuntime& rt, CallOptions&) {
         // With 45 minutes left and nothing sent after the bet prompt, silence ends the call long
         // before the time limit can.
         doorSysCall(rt);
         rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\r"); });
     },
     ExitStatus::kInactivity,
     {{"minutes", "6"}, {"plays", "1/3"}, {"status", "5"}, {"ended", "inactivity"}}},
    {"terminated by SIGTERM",
     "door.cfg",
     [](ScriptedRuntime& rt, CallOptions&) {
         doorSysCall(rt);
         rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\r"); });
         // The status 143 is 128 plus 15, the number of SIGTERM.
         rt.whenSent(kBetPrompt, [&rt] { rt.signalAt(SIGTERM, rt.scriptedClock().elapsed); });
     },
     ExitStatus::kTerminated,
     {{"account", "250"}, {"status", "143"}, {"ended", "terminated"}}},
    {"a configuration that is not there",
     "nowhere.cfg",
     [](ScriptedRuntime&, CallOptions&) {},
     ExitStatus::kFailure,
     {{"node", "-"},
      {"caller", "-"},
      {"line", "-"},
      {"minutes", "0"},
      {"account", "-"},
      {"status", "1"},
      {"ended", "failure 53"},
      {"why", "cannot read the configuration DIR/nowhere.cfg: No such file or directory: give "
              "the path of the door's configuration file (the sample is examples/door.cfg)"}}},
    // A failed call names the node and the caller the drop file gave.
    {"the caller's line failing to open",
     "door.cfg",
     [](ScriptedRuntime& rt, CallOptions&) {
         writeCall(rt, "DOOR32", joinLines(door32Sys(), "\r\n"));
         rt.line().liveDescriptors.insert(7);
         // The drop file has been read by the time the line fails to open, so node and caller are
         // known while the line is still "-". The number set here comes back in "failure 64".
         rt.line().failOpenWith = 64;
     },
     ExitStatus::kFailure,
     {{"node", "3"},
      {"caller", "JANEC"},
      {"line", "-"},
      {"ended", "failure 64"},
      {"why", "cannot open the caller's line FD7:: bad file name"}}},
    // --node wins even over a drop file that named its node and then failed.
    {"a drop file failing after its node, with --node",
     "door.cfg",
     [](ScriptedRuntime& rt, CallOptions& options) {
         options.node = "8";
         writeCall(rt, "PCBOARD", PcBoardRecord().text(111, "5").speed("fast ").bytes());
     },
     ExitStatus::kFailure,
     {{"node", "8"}, {"caller", "JANE CALLER"}, {"ended", "failure 39"}}},
    {"a local logon without a terminal",
     "door.cfg",
     [](ScriptedRuntime& rt, CallOptions& options) {
         rt.localConsole = false;
         options.console = true;
         doorSysCall(rt);
         // This must follow doorSysCall, which writes a DROP.FIL of its own: the second one
         // replaces it with COM0:, a local logon. The line is then "local" even though there is no
         // terminal to play on.
         writeFile(rt, "DROP.FIL", joinLines(withLines(doorSys52(), {{1, "COM0:"}}), "\r\n"));
     },
     ExitStatus::kNoTerminal,
     {{"line", "local"}, {"status", "69"}, {"ended", "no terminal"}}},
};

TEST(CallLog, EveryEndIsOneLineAfterTheStartLine) {
    for (const EndCase& c : kEnds) {
        SCOPED_TRACE(c.name);
        ScriptedRuntime rt(c.commandLine);
        CallOptions options;
        // Has to run before the call is made, since it fills in the options and writes the files
        // the call reads.
        c.arrange(rt, options);
        DoorCall call(rt, options);
        EXPECT_EQ(call.run(), c.status);
        const std::vector<LogLine> lines = logOf(rt);
        // Stops the case here if the count is wrong, as both lines are indexed below.
        ASSERT_EQ(lines.size(), 2u) << rt.fileBytes("rattlebone.log");
        EXPECT_EQ(lines[0].event, "start");
        EXPECT_EQ(lines[0].date, "1992-06-15");
        EXPECT_EQ(lines[0].time, "10:00:00");
        // The whole map is compared, so an extra field on the start line fails too; on the end
        // line only the case's own fields are looked up.
        EXPECT_EQ(lines[0].fields,
                  (std::map<std::string, std::string>{{"pid", "4242"}, {"version", "1.5"}}));
        EXPECT_EQ(lines[1].event, "end");
        EXPECT_EQ(lines[1].date, "1992-06-15");
        EXPECT_EQ(lines[1].fields.at("pid"), "4242");
        // Taken by copy, because the value may be changed: "DIR/nowhere.cfg" gets the directory of
        // this run's runtime, which is not known when the table is built.
        for (auto [key, value] : c.fields) {
            if (auto dir = value.find("DIR"); dir != std::string::npos)
                value.replace(dir, 3, rt.directory());
            // Checked first so that a missing field is reported by name; at() would throw instead.
            ASSERT_TRUE(lines[1].fields.contains(key)) << key;
            EXPECT_EQ(lines[1].fields.at(key), value) << key;
        }
        // Only a failure says why.
        EXPECT_EQ(lines[1].fields.contains("why"), c.status == ExitStatus::kFailure);
        // door.ERR keeps its own form: the log adds nothing to it.
        if (c.status == ExitStatus::kFailure) {
            // Finding the text at position 0 means that door.ERR starts with it.
            EXPECT_EQ(rt.fileBytes("door.ERR").rfind("Rattlebone ERROR", 0), 0u);
        }
    }
}

// The whole line, byte for byte, as the sysop's guide shows the format.
TEST(CallLog, LinesAreWrittenInTheDocumentedForm) {
    ScriptedRuntime rt("door.cfg");
    writeCall(rt, "DOOR32", joinLines(door32Sys(), "\r\n"));
    rt.line().liveDescriptors.insert(7);
    rt.whenSent(kQuestion, [&rt] { rt.callerSends("n\r\rq\r"); });
    DoorCall call(rt);
    ASSERT_EQ(call.run(), ExitStatus::kOrderly);
    const std::string text = rt.fileBytes("rattlebone.log");
    const std::string start = "1992-06-15 10:00:00 pid=4242 start version=1.5\n";
    // Checked before the rest is cut off by length, so what follows is sure to be the end line.
    ASSERT_EQ(text.substr(0, start.size()), start);
    // The end line's time is the scripted clock's when the call ended.
    const std::string end = text.substr(start.size());
    EXPECT_EQ(end.substr(0, 11), "1992-06-15 ");
    // The date and its blank take 11 characters and the time 8, so the fixed text starts at 19. It
    // runs to the end of the file, so a third line would fail. The quotes around the caller and
    // the ending are checked here because parseLine removes them and reads a bare value just the
    // same.
    EXPECT_EQ(end.substr(19),
              " pid=4242 end node=3 caller=\"JANEC\" line=socket minutes=1 account=250 "
              "after=250 plays=1/3 status=0 ended=\"normal\"\n");
}

}  // namespace
}  // namespace rattlebone::testing
