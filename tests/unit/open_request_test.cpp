/*
 * Checks how an open string such as COM1:2400,N,8,1,CS is split into a port name and line
 * settings, and which failure code malformed text raises. Accepted strings are compared field by
 * field; rejected ones run through a helper that turns the exception into a code. A last test
 * covers the table of speeds that termios knows.
 */
#include "line/open_request.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/door_failure.h"

namespace rattlebone::testing {
namespace {

// The failure code raised by `step`, or 0 when it raised none.
int failureOf(const std::function<void()>& step) {
    // Only DoorFailure is turned into a code; another exception passes through and fails the test.
    try {
        step();
    } catch (const DoorFailure& failure) {
        return failure.code;
    }
    return 0;
}

TEST(OpenString, ParsesSpeedFormatAndOptions) {
    struct Case {
        const char* text;
        const char* port;
        long speed;
        char parity;
        int dataBits;
        int stopBits;
        bool cs, ds, cd;
    };
    // Fields left out or empty fall back to N, 8 and 1, and an empty one still holds its place: in
    // COM1:300,,,2 the 2 is the stop bits. Options may follow the speed directly, and their digits
    // do not switch them off, so DS0 still sets ds. Parity is raised to upper case, but the port
    // name keeps its case.
    const Case cases[] = {
        {"COM1:2400,N,8,1,CS,DS,CD", "COM1", 2400, 'N', 8, 1, true, true, true},
        {"com2:38400,e,7,2", "com2", 38400, 'E', 7, 2, false, false, false},
        {"COM1:115200", "COM1", 115200, 'N', 8, 1, false, false, false},
        {"COM1:57600,O,7,1,CD", "COM1", 57600, 'O', 7, 1, false, false, true},
        {"COM1:300,,,2", "COM1", 300, 'N', 8, 2, false, false, false},
        {"COM1:19200,CS1000,DS0", "COM1", 19200, 'N', 8, 1, true, true, false},
        {"COM1:9600,N,8,1,,CS,", "COM1", 9600, 'N', 8, 1, true, false, false},
        {" COM3 : 2400 ", "COM3", 2400, 'N', 8, 1, false, false, false},
        // Speed 0 or none keeps the line's speed.
        {"COM1:0,N,8,1", "COM1", 0, 'N', 8, 1, false, false, false},
        {"COM1:,N,8,1", "COM1", 0, 'N', 8, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OpenRequest r = parseOpenString(c.text);
        EXPECT_EQ(r.portName, c.port);
        EXPECT_EQ(r.settings.speed, c.speed);
        EXPECT_EQ(r.settings.parity, c.parity);
        EXPECT_EQ(r.settings.dataBits, c.dataBits);
        EXPECT_EQ(r.settings.stopBits, c.stopBits);
        EXPECT_EQ(r.settings.clearToSend, c.cs);
        EXPECT_EQ(r.settings.dataSetReady, c.ds);
        EXPECT_EQ(r.settings.carrierDetect, c.cd);
    }
}

TEST(OpenString, RejectsMalformedText) {
    struct Case {
        const char* text;
        int code;
    };
    // The code tells which part failed: a missing port name or colon gives kBadFileNameOrNumber,
    // and a bad field after the colon gives kBadFileName. CSX fails because only digits may follow
    // an option's letters, as in CS1000 above.
    const Case cases[] = {
        {":2400,N,8,1,CS,DS,CD", FailureCode::kBadFileNameOrNumber},
        {"  :2400", FailureCode::kBadFileNameOrNumber},
        {"COM1", FailureCode::kBadFileNameOrNumber},
        {"COM1:3840,N,8,1", FailureCode::kBadFileName},
        {"COM1:fast", FailureCode::kBadFileName},
        {"COM1:-2400", FailureCode::kBadFileName},
        {"COM1:2400,X,8,1", FailureCode::kBadFileName},
        {"COM1:2400,N,9,1", FailureCode::kBadFileName},
        {"COM1:2400,N,8,3", FailureCode::kBadFileName},
        {"COM1:2400,N,8,1,RS", FailureCode::kBadFileName},
        {"COM1:2400,N,8,1,CSX", FailureCode::kBadFileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failureOf([&] { parseOpenString(c.text); }), c.code);
    }
}

TEST(OpenString, KnowsTheStandardSpeeds) {
    for (long speed : {300L, 1200L, 2400L, 9600L, 19200L, 38400L, 57600L, 115200L})
        EXPECT_TRUE(termiosSpeed(speed).has_value()) << speed;
    // 0 has no termios speed, although the parser accepts it.
    for (long speed : {0L, 3840L, 12345L}) EXPECT_FALSE(termiosSpeed(speed).has_value()) << speed;
}

}  // namespace
}  // namespace rattlebone::testing
