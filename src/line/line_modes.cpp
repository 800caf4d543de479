#include "line/line_modes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "line/open_request.h"

namespace rattlebone {
namespace {

int modemIoctl(int fd, unsigned long request, int* signals) {
    int rc;
    do {
        rc = ::ioctl(fd, request, signals);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

void applyLineSettings(termios& modes, const LineSettings& settings, bool hasModemSignals) {
    ::cfmakeraw(&modes);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    modes.c_cflag |= CLOCAL | CREAD;
    modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    modes.c_cflag |= settings.dataBits == 7 ? CS7 : CS8;
    if (settings.parity != 'N') modes.c_cflag |= PARENB;
    if (settings.parity == 'O') modes.c_cflag |= PARODD;
    if (settings.stopBits == 2) modes.c_cflag |= CSTOPB;
    // CS: the modem paces the door's output with CTS. A line without modem
    // signals (a pty) has no CTS to follow. DS and CD have no counterpart:
    // the door never waits for DSR, and carrier detect is read by the door
    // itself through the modem status register.
    if (settings.clearToSend && hasModemSignals) modes.c_cflag |= CRTSCTS;
    if (settings.speed != 0) {
        if (auto speed = termiosSpeed(settings.speed)) {
            ::cfsetispeed(&modes, *speed);
            ::cfsetospeed(&modes, *speed);
        }
    }
}

void makeRawKeepingControl(termios& modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
}

bool setCarrierHangsUp(int descriptor, bool hangsUp) {
    termios modes{};
    if (::tcgetattr(descriptor, &modes) != 0) return false;
    if (hangsUp)
        modes.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    else
        modes.c_cflag |= CLOCAL;
    // tcsetattr succeeds when any one change takes: the modes are read back.
    if (::tcsetattr(descriptor, TCSANOW, &modes) != 0) return false;
    return carrierHangsUp(descriptor) == hangsUp;
}

bool carrierHangsUp(int descriptor) {
    termios modes{};
    return ::tcgetattr(descriptor, &modes) == 0 && (modes.c_cflag & CLOCAL) == 0;
}

std::optional<int> readModemSignals(int descriptor) {
    int signals = 0;
    if (modemIoctl(descriptor, TIOCMGET, &signals) != 0) return std::nullopt;
    return signals;
}

void setModemSignals(int descriptor, bool dtr, bool rts) {
    int raise = 0;
    int drop = 0;
    (dtr ? raise : drop) |= TIOCM_DTR;
    (rts ? raise : drop) |= TIOCM_RTS;
    modemIoctl(descriptor, TIOCMBIS, &raise);
    if (drop != 0) modemIoctl(descriptor, TIOCMBIC, &drop);
}

void setModemSignalsOnDevice(const std::string& path, bool dtr, bool rts) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    termios modes{};
    if (::tcgetattr(fd, &modes) == 0 && ((modes.c_cflag & HUPCL) || !(modes.c_cflag & CLOCAL))) {
        modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        modes.c_cflag |= CLOCAL;
        ::tcsetattr(fd, TCSANOW, &modes);
    }
    setModemSignals(fd, dtr, rts);
    ::close(fd);
}

}  // namespace rattlebone
