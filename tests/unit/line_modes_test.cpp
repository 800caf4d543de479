#include "line/line_modes.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "line/modem_registers.h"

namespace rattlebone::testing {
namespace {

TEST(LineSettings, ModesForARealSerialPort) {
    LineSettings settings;
    settings.speed = 19200;
    settings.parity = 'E';
    settings.dataBits = 7;
    settings.stopBits = 2;
    settings.clearToSend = true;
    termios modes{};
    modes.c_cflag = HUPCL | CRTSCTS | CS8;
    modes.c_lflag = ICANON | ECHO | ISIG;
    modes.c_oflag = OPOST;
    applyLineSettings(modes, settings, true);
    EXPECT_EQ(modes.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_TRUE(modes.c_cflag & PARENB);
    EXPECT_FALSE(modes.c_cflag & PARODD);
    EXPECT_TRUE(modes.c_cflag & CSTOPB);
    EXPECT_TRUE(modes.c_cflag & CLOCAL);
    EXPECT_TRUE(modes.c_cflag & CREAD);
    EXPECT_FALSE(modes.c_cflag & HUPCL);
    EXPECT_TRUE(modes.c_cflag & CRTSCTS);
    EXPECT_FALSE(modes.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(modes.c_oflag & OPOST);
    EXPECT_EQ(cfgetospeed(&modes), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetispeed(&modes), static_cast<speed_t>(B19200));

    // Without modem signals there is no CTS to follow; odd parity on a
    // line that had none enables parity as well as making it odd; 8N1
    // turns both off again.
    settings.parity = 'O';
    settings.dataBits = 8;
    settings.stopBits = 1;
    termios fresh{};
    fresh.c_cflag = CS8;
    applyLineSettings(fresh, settings, false);
    EXPECT_FALSE(fresh.c_cflag & CRTSCTS);
    EXPECT_EQ(fresh.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(fresh.c_cflag & PARENB);
    EXPECT_TRUE(fresh.c_cflag & PARODD);
    EXPECT_FALSE(fresh.c_cflag & CSTOPB);
    settings.parity = 'N';
    applyLineSettings(fresh, settings, false);
    EXPECT_FALSE(fresh.c_cflag & (PARENB | PARODD));

    // Speed 0 leaves the speed alone: as a termios speed it would hang up.
    settings.speed = 0;
    applyLineSettings(modes, settings, true);
    EXPECT_EQ(cfgetospeed(&modes), static_cast<speed_t>(B19200));
}

TEST(LineSettings, ModemSignalsBecomeStatusBits) {
    EXPECT_EQ(modemStatusFromSignals(TIOCM_CAR), 0x80);
    EXPECT_EQ(modemStatusFromSignals(TIOCM_RNG), 0x40);
    EXPECT_EQ(modemStatusFromSignals(TIOCM_DSR), 0x20);
    EXPECT_EQ(modemStatusFromSignals(TIOCM_CTS), 0x10);
    EXPECT_EQ(modemStatusFromSignals(TIOCM_DTR | TIOCM_RTS), 0x00);
}

// Whether the line hangs up on a drop of DCD is CLOCAL, set and read on the
// open line; the reopen that raises DTR at the end of a call leaves the port
// ignoring the carrier again (and HUPCL cleared), as the door opened it.
TEST(LineSettings, CarrierFollowingIsClocalAndTheDtrReopenSetsItBack) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    auto flags = [slave] {
        termios modes{};
        ::tcgetattr(slave, &modes);
        return modes.c_cflag;
    };
    EXPECT_TRUE(setCarrierHangsUp(slave, true));
    EXPECT_TRUE(carrierHangsUp(slave));
    EXPECT_FALSE(flags() & CLOCAL);
    EXPECT_TRUE(setCarrierHangsUp(slave, false));
    EXPECT_FALSE(carrierHangsUp(slave));
    EXPECT_TRUE(flags() & CLOCAL);

    ASSERT_TRUE(setCarrierHangsUp(slave, true));
    termios modes{};
    ::tcgetattr(slave, &modes);
    modes.c_cflag |= HUPCL;
    ::tcsetattr(slave, TCSANOW, &modes);
    setModemSignalsOnDevice(name, true, true);
    EXPECT_TRUE(flags() & CLOCAL);
    EXPECT_FALSE(flags() & HUPCL);

    EXPECT_FALSE(setCarrierHangsUp(-1, true));
    EXPECT_FALSE(carrierHangsUp(-1));
    ::close(master);
    ::close(slave);
}

}  // namespace
}  // namespace rattlebone::testing
