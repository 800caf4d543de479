// The caller's line going away, the modem registers it shows, writes that
// stall, and the runtime's view of a hang-up.

#include "line/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "line/posix_io_ports.h"
#include "platform/door_failure.h"
#include "runtime/posix_runtime.h"

#include "serial_line_helpers.h"

namespace rattlebone::testing {
namespace {

using namespace serial;

// ---------------------------------------------------------------- hang-up

// One kind of line the door can have, with a way for the caller to go.
struct Line {
    const char* what;
    std::function<void(PosixSerialPort&)> connect;
    std::function<void()> hangUp;
};

TEST(PosixSerialPort, HangUpClearsCarrierDetect) {
    PtyPair pty;
    int pair[2] = {-1, -1};
    int toDoor[2] = {-1, -1};
    int fromDoor[2] = {-1, -1};
    int toDoor2[2] = {-1, -1};
    int fromDoor2[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(::pipe(toDoor), 0);
    ASSERT_EQ(::pipe(fromDoor), 0);
    ASSERT_EQ(::pipe(toDoor2), 0);
    ASSERT_EQ(::pipe(fromDoor2), 0);
    const Line lines[] = {
        {"pty by path, master closed",
         [&](PosixSerialPort& p) {
             p.setDevices({{"COM1", pty.path}});
             p.open("COM1:2400,N,8,1,CS,DS,CD");
         },
         [&] { closeFd(pty.master); }},
        {"socket on the standard streams, peer closed",
         [&](PosixSerialPort& p) {
             p.useStandardStreams(pair[0], pair[0]);
             p.open("COM1:2400,N,8,1,CS,DS,CD");
         },
         [&] { closeFd(pair[1]); }},
        {"pipes on the standard streams, input at end of file",
         [&](PosixSerialPort& p) {
             p.useStandardStreams(toDoor[0], fromDoor[1]);
             p.open("COM1:2400,N,8,1,CS,DS,CD");
         },
         [&] { closeFd(toDoor[1]); }},
        {"pipes on the standard streams, output's reader gone",
         [&](PosixSerialPort& p) {
             p.useStandardStreams(toDoor2[0], fromDoor2[1]);
             p.open("COM1:2400,N,8,1,CS,DS,CD");
         },
         [&] { closeFd(fromDoor2[0]); }},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        PosixSerialPort port(SerialDeviceTable{{"COM1", "-"}});
        PosixIoPorts ports(port);
        line.connect(port);
        ASSERT_TRUE(port.isOpen());
        EXPECT_EQ(ports.in(kStatus)&0x80, 0x80);
        EXPECT_EQ(ports.in(PosixIoPorts::kCom2Status)&0x80, 0x80);
        EXPECT_FALSE(port.lineDropped());
        line.hangUp();
        std::uint8_t status = ports.in(kStatus);
        EXPECT_EQ(status & 0x80, 0);
        EXPECT_EQ(status & 0x08, 0x08);  // carrier detect changed
        EXPECT_TRUE(port.lineDropped());
        EXPECT_TRUE(port.readyWithoutWaiting());
        // Writing to the gone caller neither fails nor kills the door.
        EXPECT_EQ(failureOf([&] { port.write("anyone there?\r"); }), 0);
        EXPECT_EQ(ports.in(kStatus)&0x88, 0);  // lost, and no new change
    }
    for (int* fds : {pair, toDoor, fromDoor, toDoor2, fromDoor2}) {
        closeFd(fds[0]);
        closeFd(fds[1]);
    }
}

TEST(PosixSerialPort, AFailedWriteIsAHangUp) {
    // A socket whose peer has gone: the write meets EPIPE (no SIGPIPE),
    // and the line reports the caller gone.
    std::signal(SIGPIPE, SIG_DFL);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    PosixSerialPort port(SerialDeviceTable{{"COM1", "-"}});
    port.useStandardStreams(pair[0], pair[0]);
    port.open("COM1:2400");
    ::shutdown(pair[1], SHUT_RD);
    EXPECT_EQ(failureOf([&] { port.write("bye"); }), 0);
    EXPECT_TRUE(port.lineDropped());
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(PosixSerialPort, AWriteMeetingEioIsAHangUp) {
    // A pty whose master has closed answers a write with EIO: the caller
    // has gone, which is no device failure.
    PtyPair pty;
    PosixSerialPort port(SerialDeviceTable{{"COM1", pty.path}});
    port.open("COM1:2400");
    closeFd(pty.master);
    EXPECT_EQ(failureOf([&] { port.write("bye"); }), 0);
    EXPECT_TRUE(port.lineDropped());
}

// ---------------------------------------------------------------- registers

TEST(PosixIoPorts, PortZeroIsNeverALine) {
    PtyPair pty;
    PosixSerialPort port(SerialDeviceTable{{"COM1", pty.path}});
    PosixIoPorts ports(port);
    port.open("COM1:2400,N,8,1");
    ports.out(kControl, 0x0A);
    ASSERT_EQ(::write(pty.master, "k", 1), 1);
    awaitReadable(port.descriptor());

    EXPECT_EQ(ports.in(0), 0);
    ports.out(0, 0xFF);
    // Port 0 neither looked at the line (the byte is still unread) nor
    // changed the control register.
    EXPECT_FALSE(port.readyWithoutWaiting());
    EXPECT_EQ(ports.in(kControl), 0x0A);
    EXPECT_EQ(port.readChar(), "k");
}

TEST(PosixIoPorts, ControlRegisterKeepsWhatIsWritten) {
    PtyPair pty;
    PosixSerialPort port(SerialDeviceTable{{"COM2", pty.path}});
    PosixIoPorts ports(port);
    port.open("COM2:9600,N,8,1");
    EXPECT_EQ(ports.in(PosixIoPorts::kCom2Control)&0x01, 0x01);  // DTR up from the open
    ports.out(PosixIoPorts::kCom2Control, 0x0A);
    EXPECT_EQ(ports.in(PosixIoPorts::kCom2Control), 0x0A);
    port.close();
    // Raising DTR after the close, as the door's last step does.
    ports.out(PosixIoPorts::kCom2Control, ports.in(PosixIoPorts::kCom2Control) | 0x01);
    EXPECT_EQ(ports.in(PosixIoPorts::kCom2Control), 0x0B);
    // No line open: nothing to have lost.
    EXPECT_EQ(ports.in(PosixIoPorts::kCom2Status)&0x80, 0x80);
    EXPECT_EQ(ports.in(0x3F8), 0xFF);
}

// ---------------------------------------------------------------- stalls

TEST(PosixSerialPort, AWriteWithoutProgressIsADeviceFailure) {
    PtyPair pty;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const Line lines[] = {
        {"pty nobody reads",
         [&](PosixSerialPort& p) {
             p.setDevices({{"COM1", pty.path}});
             p.open("COM1:2400,N,8,1,CS,DS,CD");
         },
         nullptr},
        {"socket nobody reads",
         [&](PosixSerialPort& p) {
             p.setDevices({{"COM1", "-"}});
             p.useStandardStreams(pair[0], pair[0]);
             p.open("COM1:2400,N,8,1,CS,DS,CD");
         },
         nullptr},
    };
    const std::string flood(4 * 1024 * 1024, 'x');
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        PosixSerialPort port;
        line.connect(port);
        port.setWriteStallLimit(std::chrono::milliseconds(20));
        EXPECT_EQ(failureOf([&] { port.write(flood); }), FailureCode::kDeviceIo);
        EXPECT_FALSE(port.lineDropped());  // the caller is still there
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(PosixSerialPort, AHangUpDuringAStalledWriteEndsTheWrite) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    PosixSerialPort port(SerialDeviceTable{{"COM1", "-"}});
    port.useStandardStreams(pair[0], pair[0]);
    port.open("COM1:2400");
    // Long enough that only the hang-up can end this write.
    port.setWriteStallLimit(std::chrono::hours(1));
    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(pair[1]);
    });
    const std::string flood(16 * 1024 * 1024, 'x');
    EXPECT_EQ(failureOf([&] { port.write(flood); }), 0);
    caller.join();
    EXPECT_TRUE(port.lineDropped());
    ::close(pair[0]);
}

// ---------------------------------------------------------------- runtime

TEST(PosixRuntimeLine, APauseStepTurnsAHangUpIntoAHangUpSignal) {
    PtyPair pty;
    PosixRuntime runtime("door.cfg", true, SerialDeviceTable{{"COM1", pty.path}});
    runtime.pauseFor(1);
    EXPECT_EQ(runtime.takeSignal(), 0);  // no line open yet
    runtime.serial().open("COM1:2400,N,8,1,CS,DS,CD");
    runtime.pauseFor(1);
    EXPECT_EQ(runtime.takeSignal(), 0);  // the caller is there
    closeFd(pty.master);
    runtime.pauseFor(1);
    EXPECT_EQ(runtime.takeSignal(), SIGHUP);
    EXPECT_EQ(runtime.ioPorts().in(kStatus)&0x80, 0);
}

}  // namespace
}  // namespace rattlebone::testing
