// Damaged and hostile input to the built door: drop files that are huge
// (refused past 1 MiB),
// have huge lines, NUL bytes or binary garbage, a configuration path that is
// a directory, a caller's name made of control bytes and escape sequences, a
// caller who floods a prompt or stops reading. No crash, memory stays
// bounded, and the call ends with the right message.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "support/remote_door.h"

namespace rattlebone::testing {
namespace {

using namespace std::chrono_literals;

// The running door's peak resident size so far (VmHWM), in KiB; -1 when it
// cannot be read.
[[maybe_unused]] long peakKib(const DoorProcess& door) {
    std::ifstream in("/proc/" + std::to_string(door.pid()) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Taken while the door is still running, after it has read the hostile
// input: a door that had kept a flood or a long line in memory would be
// past 8 MiB (a whole call peaks near 4 MiB). Sanitizer builds keep freed
// memory on purpose, so there the figure says nothing.
void expectBoundedMemory(const DoorProcess& door) {
#if defined(__SANITIZE_ADDRESS__)
    (void)door;
#else
    long peak = peakKib(door);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 8 * 1024);
#endif
}

std::string repeated(std::size_t lines, const std::string& line) {
    std::string text;
    text.reserve(lines * (line.size() + 2));
    for (std::size_t i = 0; i < lines; ++i) text += line + "\r\n";
    return text;
}

std::string garbage(std::size_t size) {
    std::mt19937 random(20240601);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string withNuls() {
    std::string file = doorSysFor(std::string("JANE\0CALLER", 11));
    // A line of NUL bytes after the last line the reader takes.
    return file + std::string(1000, '\0') + "\r\n";
}

struct HostileFile {
    const char* name;
    std::function<void(RemoteDoor&)> arrange;
    const char* config;  // the command line's configuration path
    // A call that reaches the ANSI question is played to its quit, its
    // memory looked at on the way; one that fails ends through the error
    // trap with this log line.
    bool reachesQuestion;
    const char* logLine;
    const char* consoleText;  // on the sysop's screen at the end
    // The sysop's line on standard error ends so ("" when the door writes
    // nothing there).
    const char* standardError;
};

void PrintTo(const HostileFile& file, std::ostream* out) {
    *out << file.name;
}

// A drop file past 1 MiB is no drop file: it fails as one the door cannot
// use, before a byte of it is taken.
constexpr const char* kTooLarge = "DOOR.SYS: it is larger than 1 MiB\n";

const HostileFile kHostileFiles[] = {
    {"TenMegabyteDropFile",
     [](RemoteDoor& call) {
         call.directory().write("DOOR.SYS", doorSysFor() + repeated(100000, std::string(98, 'x')));
     },
     "door.cfg", false, "Rattlebone ERROR 75 at line ", "Error 75 IN LINE", kTooLarge},
    {"TenMegabyteNameLine",
     [](RemoteDoor& call) {
         std::string file = doorSysFor(std::string(10 << 20, 'A'));
         call.directory().write("DOOR.SYS", file);
     },
     "door.cfg", false, "Rattlebone ERROR 75 at line ", "Error 75 IN LINE", kTooLarge},
    {"NearlyAMegabyteNameLine",
     [](RemoteDoor& call) {
         std::string file = doorSysFor(std::string(1000000, 'A'));
         call.directory().write("DOOR.SYS", file);
     },
     "door.cfg", true, "", "Now Returning to BBS", ""},
    {"EveryLineAMegabyte",
     [](RemoteDoor& call) {
         // Each value padded with blanks to a megabyte.
         std::string file;
         const std::string text = doorSysFor();
         for (std::size_t start = 0; start < text.size();) {
             std::size_t end = text.find("\r\n", start);
             file += text.substr(start, end - start) + std::string(1 << 20, ' ') + "\r\n";
             start = end + 2;
         }
         call.directory().write("DOOR.SYS", file);
     },
     "door.cfg", false, "Rattlebone ERROR 75 at line ", "Error 75 IN LINE", kTooLarge},
    {"NulBytes", [](RemoteDoor& call) { call.directory().write("DOOR.SYS", withNuls()); },
     "door.cfg", true, "", "Now Returning to BBS", ""},
    {"BinaryGarbage",
     [](RemoteDoor& call) { call.directory().write("DOOR.SYS", garbage(1 << 20)); }, "door.cfg",
     false, "Rattlebone ERROR 64 at line ", "Bad file name specified", ": bad file name\n"},
    {"ConfigurationPathIsADirectory",
     [](RemoteDoor& call) { std::filesystem::create_directory(call.directory() / "cfgdir"); },
     "cfgdir", false, "Rattlebone ERROR 75 at line ", "Error 75 IN LINE",
     "cfgdir: Is a directory\n"},
};

class HostileFiles : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFiles, EndTheCallWithTheRightMessageInBoundedMemory) {
    const HostileFile& hostile = GetParam();
    RemoteDoor call;
    hostile.arrange(call);
    call.door.captureStandardError();
    call.start(hostile.config);
    if (hostile.reachesQuestion) {
        ASSERT_TRUE(call.lineShows("Do you want ANSI? (y/n):", 10s)) << call.console.dump();
        expectBoundedMemory(call.door);
        call.line.send("n\r\rq\r");
        EXPECT_EQ(call.door.waitExit(10s), ProcessEnd::exited(0)) << call.console.dump();
        EXPECT_FALSE(call.directory().exists("door.ERR"));
    } else {
        EXPECT_EQ(call.door.waitExit(10s), ProcessEnd::exited(1)) << call.console.dump();
        std::string log = call.directory().read("door.ERR");
        EXPECT_EQ(log.rfind(hostile.logLine, 0), 0u) << log;
        EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line: " << log;
        EXPECT_EQ(call.ledger(), call.ledgerBefore);
    }
    EXPECT_TRUE(call.console.contains(hostile.consoleText)) << call.console.dump();
    const std::string said = call.door.standardError();
    if (*hostile.standardError) {
        EXPECT_EQ(said.rfind("rattlebone: cannot ", 0), 0u) << said;
        EXPECT_TRUE(said.ends_with(hostile.standardError)) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    } else {
        EXPECT_EQ(said, "");
    }
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, HostileFiles, ::testing::ValuesIn(kHostileFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileName, ControlBytesAndEscapesShowAsCharactersOnTheSysopScreen) {
    // An OSC title change, a screen clear, a bell and the console's own
    // cursor-left byte, in the caller's name.
    const std::string name = "EVIL\x1b]2;OWNED\x07\x1b[2J\x01\x1dX";
    RemoteDoor call(doorSysFor(name));
    call.start();
    ASSERT_TRUE(call.lineShows("Do you want ANSI? (y/n):")) << call.console.dump();
    ASSERT_TRUE(call.consoleShows("Rattlebone 1.5")) << call.console.dump();
    // Each byte is its code page 437 glyph, in place.
    EXPECT_EQ(call.console.rowText(24).rfind(" EVIL\u2190]2;OWNED\u2022\u2190[2J\u263a\u2194X ", 0),
              0u)
        << call.console.rowText(24);
    const std::string& raw = call.console.received();
    EXPECT_EQ(raw.find("\x1b]2;OWNED"), std::string::npos);
    for (char c : {'\x07', '\x01', '\x1d'})
        EXPECT_EQ(raw.find(c), std::string::npos) << "raw byte " << int(c);
    call.line.send("n\r\rq\r");
    EXPECT_EQ(call.door.waitExit(10s), ProcessEnd::exited(0));
    EXPECT_EQ(call.console.received().find("\x1b]2;OWNED"), std::string::npos);
}

// What a caller sends at a prompt, and what must follow.
struct Flood {
    const char* name;
    bool atBet;  // else at the ANSI question
    std::string bytes;
    const char* thenShown;  // on the caller's screen after the flood
    const char* finish;     // the keys that then end the call
};

void PrintTo(const Flood& flood, std::ostream* out) {
    *out << flood.name;
}

std::string controlBytes(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        char c = static_cast<char>(1 + i % 31);
        if (c != '\r') bytes.push_back(c);
    }
    return bytes;
}

const Flood kFloods[] = {
    // Only the first key fits the one-key answer: the answer is Y.
    {"MegabyteAtTheQuestion", false, std::string(1 << 20, 'y') + "\r", "to continue <--", "\rq\r"},
    // Nothing typed counts: the bet prompt stays until Q.
    {"ControlBytesAtTheBet", true, controlBytes(64 * 1024) + "q", "> to Quit: q", "\r"},
};

class CallerFloods : public ::testing::TestWithParam<Flood> {};

TEST_P(CallerFloods, AreReadThroughInBoundedMemory) {
    const Flood& flood = GetParam();
    RemoteDoor call;
    call.start();
    ASSERT_TRUE(call.lineShows("Do you want ANSI? (y/n):")) << call.console.dump();
    if (flood.atBet) {
        call.line.send("n\r\r");
        ASSERT_TRUE(call.lineShows("> to Quit:")) << call.line.dump();
    }
    call.line.send(flood.bytes);
    EXPECT_TRUE(call.lineShows(flood.thenShown, 30s)) << call.line.dump();
    expectBoundedMemory(call.door);
    call.line.send(flood.finish);
    EXPECT_EQ(call.door.waitExit(10s), ProcessEnd::exited(0)) << call.console.dump();
    EXPECT_TRUE(call.line.contains("Now Returning to BBS")) << call.line.dump();
    EXPECT_EQ(call.ledger().size(), call.ledgerBefore.size());
}

INSTANTIATE_TEST_SUITE_P(RemoteCall, CallerFloods, ::testing::ValuesIn(kFloods),
                         [](const auto& info) { return std::string(info.param.name); });

// The one test that waits out the door's 30 s rule: a caller whose terminal
// takes no more bytes. The write that makes no progress for 30 s fails as a
// device I/O error through the error trap, whose own report does not stall
// again.
TEST(StalledCaller, FailsAsADeviceErrorAfterThirtySeconds) {
    RemoteDoor call(doorSysFor(), twoPlayerLedger(), /*drainLine=*/false);
    call.start();
    // Typed ahead: the answer, the title, then the instructions again and
    // again, far more output than the line holds.
    std::string keys = "n\r\r";
    for (int i = 0; i < 200; ++i) keys += "i\r\r";
    call.line.send(keys);
    EXPECT_EQ(call.door.waitExit(45s), ProcessEnd::exited(1)) << call.console.dump();
    std::string log = call.directory().read("door.ERR");
    EXPECT_EQ(log.rfind("Rattlebone ERROR 57 at line ", 0), 0u) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line: " << log;
    EXPECT_TRUE(call.console.contains("Now Returning to BBS")) << call.console.dump();
    EXPECT_EQ(call.ledger(), call.ledgerBefore);
}

}  // namespace
}  // namespace rattlebone::testing
