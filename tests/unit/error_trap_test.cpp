#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door_failure.h"
#include "platform/source_files.h"
#include "support/call_fixture.h"

namespace rattlebone::testing {
namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string kClosing = "Closing Rattlebone\r\nNow Returning to BBS\r\n";

TEST(ErrorTrap, FailureLogLineFormat) {
    struct Case {
        int code;
        std::uint32_t location;
        const char* line;
    };
    const Case cases[] = {
        {53, 0, "Rattlebone ERROR 53 at line 0 on 06-15-1992 at 23:05:17"},
        {39, 1234, "Rattlebone ERROR 39 at line 1234 on 06-15-1992 at 23:05:17"},
        // A place in file 182: six digits, whole, in no exponent form.
        {5, 182999, "Rattlebone ERROR 5 at line 182999 on 06-15-1992 at 23:05:17"},
    };
    for (const Case& c : cases) {
        CallFixture f;
        f.rt.scriptedClock().setStart(6, 15, 1992, 23, 5, 17);
        EXPECT_EQ(f.parts.errorTrap.failureLogLine(c.code, c.location), c.line);
    }
}

TEST(ErrorTrap, LogLineCarriesTheWallClockOfTheMomentOfWriting) {
    CallFixture f;
    f.rt.scriptedClock().setStart(12, 31, 1999, 23, 59, 0);
    f.clockAt(75);
    f.rt.scriptedClock().wallOffset = 3600;
    EXPECT_EQ(f.parts.errorTrap.failureLogLine(57, 9),
              "Rattlebone ERROR 57 at line 9 on 01-01-2000 at 01:00:15");
}

TEST(ErrorTrap, LinesAreAppendedAndEarlierLinesKept) {
    CallFixture first;
    writeFile(first.rt.path("door.ERR"), "an earlier line\r\n");
    first.remote(false);
    first.start();
    EXPECT_EQ(CallFixture::ends([&] {
                  first.parts.errorTrap.handle({53, 0});
              }),
              ExitStatus::kFailure);
    // A second call in the same directory.
    CallParts second(first.rt);
    second.context.local = true;
    second.context.minutesLeft = "999";
    second.timeKeeper.start();
    EXPECT_EQ(CallFixture::ends([&] { second.errorTrap.handle({70, 12}); }), ExitStatus::kFailure);
    EXPECT_EQ(readWholeFile(first.rt.path("door.ERR")),
              "an earlier line\r\n"
              "Rattlebone ERROR 53 at line 0 on 06-15-1992 at 10:00:00\r\n"
              "Rattlebone ERROR 70 at line 12 on 06-15-1992 at 10:00:00\r\n");
}

TEST(ErrorTrap, MessagesByCode) {
    struct Case {
        int code;
        std::string message;  // "" for a code without one
    };
    const Case cases[] = {
        {52, "BAD FILE NAME OR NUMBER"},
        {53, "File not found"},
        {64, "Bad file name specified"},
        {70, "Permission denied"},
        {57, ""},
        {39, ""},
        {62, ""},
    };
    for (const Case& c : cases) {
        CallFixture f;
        f.remote(false);
        f.start();
        f.term.pendingLine = "pending text";
        EXPECT_EQ(CallFixture::ends([&] {
                      f.parts.errorTrap.handle({c.code, 7});
                  }),
                  ExitStatus::kFailure)
            << c.code;
        if (c.message.empty()) {
            // The text pending at the failure: twice on the sysop's screen,
            // once to the caller.
            EXPECT_EQ(f.sent(), "pending text\r\n" + kClosing) << c.code;
            EXPECT_EQ(f.rt.screenRow(1), "pending text") << c.code;
            EXPECT_EQ(f.rt.screenRow(2), "pending text") << c.code;
            EXPECT_EQ(f.rt.screenRow(3), "Closing Rattlebone") << c.code;
        } else {
            EXPECT_EQ(f.sent(), c.message + "\r\n\r\n" + kClosing) << c.code;
            EXPECT_EQ(f.rt.screenRow(1), c.message) << c.code;
            EXPECT_EQ(f.rt.screenRow(2), "") << c.code;
            EXPECT_EQ(f.rt.screenRow(3), "") << c.code;
            EXPECT_EQ(f.rt.screenRow(4), "Closing Rattlebone") << c.code;
        }
        EXPECT_EQ(readWholeFile(f.rt.path("door.ERR")),
                  "Rattlebone ERROR " + std::to_string(c.code) +
                      " at line 7 on 06-15-1992 at 10:00:00\r\n")
            << c.code;
        EXPECT_FALSE(f.rt.serial().isOpen()) << c.code;
        EXPECT_EQ(f.rt.fileService().openCount(), 0) << c.code;
    }
}

TEST(ErrorTrap, LocalCallReportsOnTheScreenAlone) {
    CallFixture f;
    f.local(false);
    f.rt.serial().open("COM1:2400,N,8,1");
    f.start();
    EXPECT_EQ(CallFixture::ends([&] { f.parts.errorTrap.handle({64, 3}); }), ExitStatus::kFailure);
    EXPECT_EQ(f.sent(), "");
    EXPECT_TRUE(f.rt.ports().writes.empty());
    EXPECT_EQ(f.rt.screenRow(1), "Bad file name specified");
    EXPECT_EQ(f.rt.screenRow(4), "Closing Rattlebone");
    EXPECT_EQ(f.rt.screenRow(5), "Now Returning to BBS");
    EXPECT_NE(readWholeFile(f.rt.path("door.ERR")).find("ERROR 64 at line 3 "), std::string::npos);
}

// The caller's line failing again while the failure is reported ends the
// call through exitDoor at once: no second report, no closing lines, and
// DTR still raised.
TEST(ErrorTrap, FailureWhileReportingEndsWithoutAnotherReport) {
    CallFixture f;
    f.remote(false);
    f.start();
    f.rt.line().failWriteWith = FailureCode::kDeviceIo;
    EXPECT_EQ(CallFixture::ends([&] { f.parts.errorTrap.handle({70, 5}); }), ExitStatus::kFailure);
    EXPECT_EQ(f.rt.screenRow(1), "Permission denied");
    EXPECT_FALSE(f.rt.screenContains("Closing"));
    EXPECT_EQ(f.rt.screenText().find("Permission denied"),
              f.rt.screenText().rfind("Permission denied"));
    ASSERT_FALSE(f.rt.ports().writes.empty());
    EXPECT_EQ(f.rt.ports().writes.back(), (std::pair<std::uint16_t, std::uint8_t>{0x3FC, 0x01}));
    EXPECT_FALSE(f.rt.serial().isOpen());
    EXPECT_EQ(f.rt.fileService().openCount(), 0);
}

// door.ERR that cannot be written (a directory here; a full disk alike)
// takes nothing from the report: the closing lines still go out, and the
// sysop is told of both failures once the call is over.
TEST(ErrorTrap, UnwritableLogStillEndsWithTheClosingLines) {
    CallFixture f;
    f.remote(false);
    f.start();
    std::filesystem::create_directory(f.rt.path("door.ERR"));
    DoorFailure failure{53, 5};
    failure.action = "read the drop file";
    failure.path = "/bbs/node1/DOOR.SYS";
    failure.error = ENOENT;
    EXPECT_EQ(CallFixture::ends([&] { f.parts.errorTrap.handle(failure); }), ExitStatus::kFailure);
    EXPECT_EQ(f.sent(), "File not found\r\n\r\n" + kClosing);
    EXPECT_EQ(f.rt.fileService().openCount(), 0);
    EXPECT_EQ(f.rt.ports().writes.back().first, 0x3FC);
    EXPECT_EQ(f.parts.context.endNotes,
              (std::vector<std::string>{
                  "cannot read the drop file /bbs/node1/DOOR.SYS: No such file or directory",
                  "cannot write the failure log " + f.rt.path("door.ERR") + ": Is a directory"}));
    // The failure still leaves a trace, for a board that drops standard
    // error: door.ERR's line in the system log, with what failed and why.
    ASSERT_EQ(f.rt.systemLogLines.size(), 1u);
    const std::string& logged = f.rt.systemLogLines[0];
    EXPECT_TRUE(logged.starts_with("Rattlebone ERROR 53 at line 5 on ")) << logged;
    EXPECT_TRUE(logged.ends_with(": cannot read the drop file /bbs/node1/DOOR.SYS: No such file or "
                                 "directory (cannot write the failure log " +
                                 f.rt.path("door.ERR") + ": Is a directory)"))
        << logged;
}

// Line `line` (from 1) of the source file the table names `name`.
std::string sourceLine(std::string_view name, std::uint32_t line) {
    std::istringstream text(
        readWholeFile(std::string(RATTLEBONE_SOURCE_DIR) + "/src/" + std::string(name)));
    std::string read;
    for (std::uint32_t n = 0; n < line && std::getline(text, read); ++n) {
    }
    return read;
}

// A failure raised by a service is placed at the door's call into it: the
// number door.ERR gives is that file's number x 1000 + the line of the call.
TEST(ErrorTrap, FailureRaisedByAServiceIsLoggedAtItsCall) {
    CallFixture f;
    f.remote(false);
    f.start();
    f.rt.line().failWriteWith = FailureCode::kDeviceIo;
    DoorFailure failure;
    try {
        f.term.print("x", 15);
        FAIL() << "the write did not fail";
    } catch (const DoorFailure& raised) {
        failure = raised;
    }
    EXPECT_EQ(failure.code, FailureCode::kDeviceIo);
    const std::string_view file = SourceFiles::nameOf(failure.location / 1000);
    EXPECT_EQ(file, "terminal/terminal.cpp");
    EXPECT_NE(sourceLine(file, failure.location % 1000).find("serial().write("), std::string::npos)
        << file << ":" << failure.location % 1000;

    f.rt.line().failWriteWith = 0;
    EXPECT_EQ(CallFixture::ends([&] { f.parts.errorTrap.handle(failure); }), ExitStatus::kFailure);
    EXPECT_EQ(readWholeFile(f.rt.path("door.ERR")), "Rattlebone ERROR 57 at line " +
                                                        std::to_string(failure.location) +
                                                        " on 06-15-1992 at 10:00:00\r\n");
}

}  // namespace
}  // namespace rattlebone::testing
