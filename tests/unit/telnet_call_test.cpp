// Whole in-process calls over a caller's line that speaks telnet: the door
// decides from the drop file and the command line whether the line is a
// telnet connection, and in which role, and what the caller's client sees
// on the wire follows from that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_call.h"
#include "support/scripted_runtime.h"
#include "unit/drop_file_fixtures.h"

namespace rattlebone::testing {
namespace {

using namespace dropfiles;
using namespace std::string_literals;

const std::string kQuestion = "Do you want ANSI? (y/n): ";

const std::string IAC = "\xff";
// A client's first words: DO SGA, WILL TERMINAL-TYPE, WILL NAWS and its
// window size.
const std::string kClientOpening =
    "\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;
// The server role's offers: WILL ECHO, WILL SGA, WILL BINARY, DO BINARY.
const std::string kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;
// Answers to the opening: WILL SGA (the server offered it already), DONT
// TERMINAL-TYPE, DONT NAWS.
const std::string kAgreeSga = "\xff\xfb\x03";
const std::string kRefuseTypeAndSize = "\xff\xfe\x18\xff\xfe\x1f";

void writeCall(const ScriptedRuntime& rt, const std::string& bbsType, const std::string& drop) {
    writeFile(rt, "door.cfg",
              joinLines({"RATTLE BBS", "JOHN SYSOP", "", "DROP.FIL", bbsType, "RATLBONE.BBS",
                         "RATLBONE.SCR", "3", "NO"},
                        "\r\n"));
    writeFile(rt, "DROP.FIL", drop);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string kDoor32Telnet = joinLines(withLines(door32Sys(), {{10, "0"}}), "\r\n");
const std::string kDoor32Local = joinLines(withLines(door32Sys(), {{1, "0"}, {10, "0"}}), "\r\n");
const std::string kDoor32NoHandle =
    joinLines(withLines(door32Sys(), {{2, "-1"}, {10, "0"}}), "\r\n");
const std::string kDoorSys = joinLines(withLines(doorSys52(), {{20, "NG"}}), "\r\n");

TEST(TelnetCall, OnlyTheCommandLineMakesALineTelnet) {
    // Comm type 2 says telnet, but boards hand the door sockets they have
    // stripped of it: without an option the line is raw, whatever the file.
    struct Case {
        const char* what;
        std::string bbsType, drop;
        TelnetRole telnet;
        bool utf8;
        TelnetRole role;
    };
    const Case cases[] = {
        {"DOOR32.SYS comm type 2 on the BBS's socket is raw", "DOOR32", kDoor32Telnet,
         TelnetRole::kNone, false, TelnetRole::kNone},
        {"comm type 2 on standard input and output is raw", "DOOR32", kDoor32NoHandle,
         TelnetRole::kNone, false, TelnetRole::kNone},
        {"--telnet-answer on comm type 2", "DOOR32", kDoor32Telnet, TelnetRole::kAnswer, false,
         TelnetRole::kAnswer},
        {"--telnet-answer on standard input and output", "DOOR32", kDoor32NoHandle,
         TelnetRole::kAnswer, false, TelnetRole::kAnswer},
        {"--telnet on comm type 2: the door is the server", "DOOR32", kDoor32Telnet,
         TelnetRole::kServer, false, TelnetRole::kServer},
        {"--telnet on DOOR.SYS: the door is the server", "DOOR.SYS", kDoorSys,
         TelnetRole::kServer, false, TelnetRole::kServer},
        {"--telnet with --utf8", "DOOR.SYS", kDoorSys, TelnetRole::kServer, true,
         TelnetRole::kServer},
        {"DOOR.SYS alone is no telnet line", "DOOR.SYS", kDoorSys, TelnetRole::kNone, false,
         TelnetRole::kNone},
        {"comm type 0 on a live descriptor is none either", "DOOR32", kDoor32Local,
         TelnetRole::kNone, false, TelnetRole::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRuntime rt("door.cfg");
        rt.line().liveDescriptors = {7};
        writeCall(rt, c.bbsType, c.drop);
        // The client's opening, then a typed 0xFF (IAC IAC on the wire) as
        // the answer, which is no answer: the question comes again, "n".
        rt.whenSent(kQuestion,
                    [&rt] { rt.callerSends(kClientOpening + IAC + IAC + "\r" + "n\r\rq\r"); });
        CallOptions options;
        options.telnet = c.telnet;
        options.utf8 = c.utf8;
        DoorCall call(rt, options);
        EXPECT_EQ(call.run(), ExitStatus::kOrderly);
        const std::string& wire = rt.line().sent;
        EXPECT_NE(wire.find("Now Returning to BBS\r\n"), std::string::npos);
        EXPECT_EQ(wire.starts_with(kOffers), c.role == TelnetRole::kServer);
        if (c.role == TelnetRole::kNone) {
            // Nothing is answered, and no byte 0xFF goes out at all: the
            // typed ones are echoed as the blank they show, so that a board
            // wrapping the line in telnet of its own sends no command.
            EXPECT_EQ(wire.find('\xff'), std::string::npos);
            EXPECT_NE(wire.find(kQuestion + " "), std::string::npos);
            continue;
        }
        EXPECT_EQ(rt.line().telnetRole, c.role);
        std::string answers = kRefuseTypeAndSize;
        if (c.role == TelnetRole::kAnswer) answers = kAgreeSga + answers;
        EXPECT_EQ(count(wire, answers), 1u);
        EXPECT_EQ(count(wire, kQuestion), 2u);
        // The 0xFF key is echoed once, doubled on the wire; a UTF-8 caller's
        // lone 0xFF is no character at all and reads as "?", leaving no 0xFF.
        std::string rest = wire.substr(wire.find(answers) + answers.size());
        std::string echo = c.utf8 ? "?" : "\xff\xff";
        EXPECT_TRUE(rest.starts_with(echo)) << rest.substr(0, 8);
        EXPECT_EQ(count(rest, IAC), c.utf8 ? 0u : 2u);
    }
}

TEST(TelnetCall, TheClientsOpeningAtTheQuestionIsNoAnswer) {
    // A board's own telnet connection (--telnet-answer): the negotiation
    // arrives on its own, then the caller's Y: the question
    // is answered at the first asking and no byte of the negotiation shows.
    ScriptedRuntime rt("door.cfg");
    rt.line().liveDescriptors = {7};
    writeCall(rt, "DOOR32", kDoor32Telnet);
    rt.whenSent(kQuestion, [&rt] {
        rt.callerSends(kClientOpening);
        rt.callerSends("Y\r\n", 1);
        rt.callerSends("\r\0q\r"s, 2);
    });
    CallOptions options;
    options.telnet = TelnetRole::kAnswer;
    DoorCall call(rt, options);
    EXPECT_EQ(call.run(), ExitStatus::kOrderly);
    const std::string& wire = rt.line().sent;
    EXPECT_EQ(count(wire, kQuestion), 1u);
    std::size_t asked = wire.find(kQuestion) + kQuestion.size();
    // What follows the question: the answers, the echo of Y, the line end,
    // and the ANSI screens that Y asked for.
    std::string expected = kAgreeSga + kRefuseTypeAndSize + "Y";
    EXPECT_EQ(wire.substr(asked, expected.size()), expected);
    EXPECT_NE(wire.find("\x1b[2J", asked), std::string::npos);
    EXPECT_EQ(count(wire, IAC), 3u);
}

}  // namespace
}  // namespace rattlebone::testing
