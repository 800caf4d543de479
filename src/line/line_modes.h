#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "line/line_settings.h"

namespace rattlebone {

// Puts a real serial port (or a pty named by path) into the door's mode:
// raw bytes, the asked speed and character format, CLOCAL so that neither
// the open nor a read ever waits on carrier detect (the door watches the
// carrier itself), HUPCL cleared so that closing the port leaves DTR up.
// CS turns on RTS/CTS flow control only on a line with modem signals.
void applyLineSettings(termios& modes, const LineSettings& settings, bool hasModemSignals);

// The raw input and output of cfmakeraw, leaving the control flags (speed,
// character format, CLOCAL, HUPCL) as they are: for a line the BBS set up.
void makeRawKeepingControl(termios& modes);

// Whether a drop of carrier detect hangs up the line on `descriptor`
// (CLOCAL cleared: the kernel then ends every read and wakes every poll on
// it) or is left to whoever reads the modem signals (CLOCAL set). True when
// the line is now in the asked mode.
bool setCarrierHangsUp(int descriptor, bool hangsUp);
// Whether the line on `descriptor` hangs up on a drop of carrier detect.
bool carrierHangsUp(int descriptor);

// The modem signals of the line on `descriptor` (TIOCM flags); nothing when
// they cannot be read, as on a line without them (a pty or a socket).
std::optional<int> readModemSignals(int descriptor);
// Raises or drops DTR and RTS on the line.
void setModemSignals(int descriptor, bool dtr, bool rts);
// The same on the serial device at `path`, opened for the moment without
// waiting and without becoming the controlling terminal, HUPCL cleared so
// that closing it again keeps DTR as set here, and CLOCAL set as the door
// opened the port, so that the next open of it does not wait for the
// carrier either. Nothing happens when the device cannot be opened.
void setModemSignalsOnDevice(const std::string& path, bool dtr, bool rts);

}  // namespace rattlebone
