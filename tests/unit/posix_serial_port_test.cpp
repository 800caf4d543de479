/*
 * Runs a serial port object against real kernel objects (ptys, socket pairs, pipes, plain files)
 * instead of fakes, with each test holding the far end and playing the caller. A port is first
 * given a device table or a pair of standard stream descriptors, then opened by a string such as
 * "COM1:2400,N,8,1". Bytes and line state are then checked from both ends. Reads return at once
 * with whatever has arrived, so a test waits for the descriptor to become readable between the
 * caller's write and the port's read. Descriptors handed to the port must outlive its close, with
 * their terminal modes put back.
 */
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
#include "support/scratch_directory.h"

namespace rattlebone::testing {
namespace {

using namespace serial;

// ---------------------------------------------------------------- open

TEST(PosixSerialPort, OpenFailuresCarryTheirCodes) {
    ScratchDirectory scratch("rattlebone-serial");
    const std::filesystem::path& dir = scratch.path();
    std::string regular = (dir / "plain-file").string();
    // Its mode has no permission bits, so an ordinary user's open is refused. Root bypasses that
    // check, which is why the case using this path sets needsNonRoot.
    std::string locked = (dir / "locked-file").string();
    ::close(::open(regular.c_str(), O_CREAT | O_WRONLY, 0600));
    ::close(::open(locked.c_str(), O_CREAT | O_WRONLY, 0000));
    ::chmod(locked.c_str(), 0);

    struct Case {
        const char* what;
        std::string openString;
        std::string device;
        int code;
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"no port name", ":2400,N,8,1,CS,DS,CD", "/dev/null", FailureCode::kBadFileNameOrNumber,
         false},
        {"COM0 is no port", "COM0:2400,N,8,1", "/dev/null", FailureCode::kBadFileName, false},
        {"LPT1 is no serial port", "LPT1:2400,N,8,1", "/dev/null", FailureCode::kBadFileName,
         false},
        {"missing device", "COM1:2400,N,8,1", (dir / "no-such-tty").string(),
         FailureCode::kFileNotFound, false},
        {"a regular file is no terminal", "COM1:2400,N,8,1", regular, FailureCode::kBadFileName,
         false},
        {"/dev/null is no terminal", "COM1:2400,N,8,1", "/dev/null", FailureCode::kBadFileName,
         false},
        {"permission denied", "COM1:2400,N,8,1", locked, FailureCode::kPermissionDenied, true},
        {"a speed no line runs at", "COM1:3840,N,8,1", "/dev/null", FailureCode::kBadFileName,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A port that did open answers -1, so a case cannot pass by opening. Sent through _exit,
        // -1 is cut to eight bits and arrives as 255, the value also used when the ids could not
        // be dropped.
        auto attempt = [&] {
            PosixSerialPort port(SerialDeviceTable{{"COM1", c.device}});
            int code = failureOf([&] { port.open(c.openString); });
            return port.isOpen() ? -1 : code;
        };
        // The ids are dropped in a child because root cannot take them back afterwards, and the
        // remaining cases still run in the parent.
        if (c.needsNonRoot && ::geteuid() == 0) {
            // Root opens any file: try it as an ordinary user instead.
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The group goes first: once the user id is dropped, the process may no longer
                // change its group. Leaving by _exit keeps the child from running the scratch
                // directory's destructor or the test framework's exit work.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
                ::_exit(attempt());
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // The exit status means something only if the child ended normally, so a child killed
            // by a signal stops the test here.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.code);
            continue;
        }
        EXPECT_EQ(attempt(), c.code);
    }
}

TEST(PosixSerialPort, OpensAPtyRawAtTheAskedSpeed) {
    PtyPair pty;
    ASSERT_FALSE(pty.path.empty());
    PosixSerialPort port(SerialDeviceTable{{"COM1", pty.path}});
    // Two stop bits are asked for here and one in the second open, so CSTOPB has to be set and
    // then cleared again.
    port.open("COM1:2400,N,8,2,CS,DS,CD");
    ASSERT_TRUE(port.isOpen());
    termios modes = pty.modes();
    EXPECT_EQ(cfgetospeed(&modes), static_cast<speed_t>(B2400));
    EXPECT_TRUE(modes.c_cflag & CSTOPB);
    EXPECT_TRUE(modes.c_cflag & CLOCAL);
    EXPECT_FALSE(modes.c_cflag & HUPCL);
    EXPECT_FALSE(modes.c_cflag & CRTSCTS);  // a pty has no CTS
    // With ICANON off, bytes arrive without waiting for a line end; with ISIG off, a Ctrl-C from
    // the caller is data and not a signal to the door.
    EXPECT_FALSE(modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    // ISTRIP would clear the eighth bit of each byte, and IXON would swallow Ctrl-S and Ctrl-Q as
    // flow control.
    EXPECT_FALSE(modes.c_iflag & (ICRNL | IXON | ISTRIP));
    EXPECT_FALSE(modes.c_oflag & OPOST);
    EXPECT_FALSE(port.hasModemSignals());
    int flags = ::fcntl(port.descriptor(), F_GETFL);
    EXPECT_TRUE(flags & O_NONBLOCK);
    EXPECT_TRUE(::fcntl(port.descriptor(), F_GETFD) & FD_CLOEXEC);

    // Opening again at another speed replaces the first open.
    port.open("COM1:115200,N,8,1");
    modes = pty.modes();
    EXPECT_EQ(cfgetospeed(&modes), static_cast<speed_t>(B115200));
    EXPECT_FALSE(modes.c_cflag & CSTOPB);
}

// ---------------------------------------------------------------- bytes

TEST(PosixSerialPort, CarriesBytesBothWaysOverAPty) {
    PtyPair pty;
    PosixSerialPort port(SerialDeviceTable{{"COM1", pty.path}});
    port.open("COM1:38400,N,8,1,CS,DS,CD");
    // An idle line is no error: nothing waits, the port counts as at its end, and a read gives an
    // empty string.
    EXPECT_EQ(port.waiting(), 0);
    EXPECT_TRUE(port.atEnd());
    EXPECT_EQ(port.readChar(), "");

    // Each byte tries a translation: the CR would become LF under ICRNL, and 0xff would lose its
    // top bit under ISTRIP.
    ASSERT_EQ(::write(pty.master, "y\r\x1b\xff", 4), 4);
    awaitReadable(port.descriptor());
    EXPECT_EQ(port.waiting(), 4);
    EXPECT_EQ(port.readChar(), "y");
    EXPECT_EQ(port.readChar(), "\r");  // raw: no CR to LF
    EXPECT_EQ(port.readChar(), "\x1b");
    EXPECT_EQ(port.readChar(), "\xff");
    EXPECT_EQ(port.readChar(), "");
    ASSERT_EQ(::write(pty.master, "\x1b[24;80R", 8), 8);
    awaitReadable(port.descriptor());
    // Eight bytes wait; the first read takes five (ESC, [, 2, 4, ;) and leaves three, which the
    // next returns although it asks for 256.
    EXPECT_EQ(port.read(5), "\x1b[24;");  // a block read takes what waits, up to its size
    EXPECT_EQ(port.read(256), "80R");
    EXPECT_EQ(port.read(256), "");

    // The text is 18 bytes with its LF, and writeLine adds a lone CR, which makes the 19 the loop
    // below collects. The loop is needed because the bytes may arrive in several pieces.
    port.writeLine("Do you want ANSI?\n");
    std::string got;
    while (got.size() < 19) got += readSome(pty.master);
    EXPECT_EQ(got, "Do you want ANSI?\n\r");  // raw: no LF to CR LF
}

TEST(PosixSerialPort, CarriesBytesOverASocketAsStandardStreams) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The device "-" stands for the standard streams, here replaced by one socket end used for
    // both reading and writing.
    PosixSerialPort port(SerialDeviceTable{{"COM2", "-"}});
    port.useStandardStreams(pair[0], pair[0]);
    port.open("COM2:57600,N,8,1,CS,DS,CD");
    ASSERT_EQ(::write(pair[1], "ab", 2), 2);
    awaitReadable(port.descriptor());
    EXPECT_EQ(port.waiting(), 2);
    EXPECT_EQ(port.readChar(), "a");
    port.write("hello");
    EXPECT_EQ(readSome(pair[1]), "hello");
    port.close();
    // The descriptors are the BBS's: closing the port keeps them open.
    EXPECT_GE(::fcntl(pair[0], F_GETFD), 0);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(PosixSerialPort, TellsAnInheritedLineFromOtherDescriptors) {
    int sockets[2], pipeEnds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    ASSERT_EQ(::pipe(pipeEnds), 0);
    PtyPair pty;
    int file = ::open("/dev/null", O_RDWR);
    // Gives a descriptor number that was valid a moment ago and now names nothing. It is made
    // after the other descriptors, since a later open could be given the same number.
    int closed = ::dup(file);
    ::close(closed);
    PosixSerialPort port;
    EXPECT_TRUE(port.isLiveLine(sockets[0]));
    EXPECT_TRUE(port.isLiveLine(pty.slave));
    // A pipe is refused as an inherited line, although pipes can serve as the standard streams.
    EXPECT_FALSE(port.isLiveLine(pipeEnds[0]));
    EXPECT_FALSE(port.isLiveLine(file));
    EXPECT_FALSE(port.isLiveLine(closed));
    EXPECT_FALSE(port.isLiveLine(-1));
    // Only a live line opens by its descriptor.
    EXPECT_EQ(failureOf([&] { port.open(inheritedPortName(pipeEnds[0]) + ":"); }),
              FailureCode::kBadFileNameOrNumber);
    EXPECT_EQ(failureOf([&] { port.open(inheritedPortName(closed) + ":"); }),
              FailureCode::kBadFileNameOrNumber);
    EXPECT_FALSE(port.isOpen());
    for (int fd : {sockets[0], sockets[1], pipeEnds[0], pipeEnds[1], file}) ::close(fd);
}

TEST(PosixSerialPort, AdoptsAnInheritedSocketClosedOnExec) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Without this precondition, the close-on-exec check after the open would prove nothing.
    ASSERT_FALSE(::fcntl(pair[0], F_GETFD) & FD_CLOEXEC);  // as a BBS hands it down
    PosixSerialPort port(SerialDeviceTable{{"COM1", "/dev/null"}});
    // The name carries the descriptor number itself, so the table's /dev/null, which could not
    // open as a line, plays no part.
    port.open("fd" + std::to_string(pair[0]) + ":");
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.descriptor(), pair[0]);
    EXPECT_EQ(port.writeDescriptor(), pair[0]);
    // A shell the sysop starts must not inherit the caller's line.
    EXPECT_TRUE(::fcntl(pair[0], F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(::write(pair[1], "y\r", 2), 2);
    awaitReadable(port.descriptor());
    EXPECT_EQ(port.readChar(), "y");
    EXPECT_EQ(port.readChar(), "\r");
    port.write("Closing");
    EXPECT_EQ(readSome(pair[1]), "Closing");
    EXPECT_FALSE(port.lineDropped());
    ::close(pair[1]);
    // The loss is noticed with no read or write by the port after the peer closes.
    EXPECT_TRUE(port.lineDropped());
    port.close();
    EXPECT_GE(::fcntl(pair[0], F_GETFD), 0);  // the BBS's descriptor stays open
    ::close(pair[0]);
}

TEST(PosixSerialPort, StdioPortIsTheStandardStreamsWhateverTheTable) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The name is matched in either case, with or without a speed. Each round destroys its port,
    // so the second works only if the first left the socket open.
    for (const char* openString : {"STDIO:", "stdio:115200"}) {
        SCOPED_TRACE(openString);
        PosixSerialPort port(SerialDeviceTable{{"COM1", "/dev/null"}});
        port.useStandardStreams(pair[0], pair[0]);
        port.open(openString);
        ASSERT_TRUE(port.isOpen());
        EXPECT_TRUE(port.openedStandardStreams());
        port.write("x");
        EXPECT_EQ(readSome(pair[1]), "x");
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(PosixSerialPort, StandardStreamsOnAPtyGoRawAndAreGivenBack) {
    PtyPair pty;
    termios before = pty.modes();
    // The pty must start in line mode, or finding ICANON off during the open and on after it would
    // show no change.
    ASSERT_TRUE(before.c_lflag & ICANON);
    // Status flags belong to the open file description, which other holders of the descriptor
    // share, so a leftover O_NONBLOCK would change their reads and writes too.
    int flagsBefore = ::fcntl(pty.slave, F_GETFL);
    PosixSerialPort port(SerialDeviceTable{{"COM1", "-"}});
    port.useStandardStreams(pty.slave, pty.slave);
    port.open("COM1:2400,N,8,1,CS,DS,CD");
    termios during = pty.modes();
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(during.c_oflag & OPOST);
    // The BBS's line keeps its speed: only the discipline goes raw.
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
    // Had output processing stayed on, the LF could have reached the master as CR LF.
    port.write("x\n");
    EXPECT_EQ(readSome(pty.master), "x\n");
    port.close();
    termios after = pty.modes();
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_oflag & OPOST);
    EXPECT_EQ(::fcntl(pty.slave, F_GETFL), flagsBefore);
}

}  // namespace
}  // namespace rattlebone::testing
