#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "line/line_kind.h"
#include "line/rlogin_codec.h"
#include "line/telnet_role.h"
#include "platform/door_failure.h"

namespace rattlebone {

// The serial port used as a file: the caller's line.
class SerialPort {
  public:
    virtual ~SerialPort() = default;
    // Opens from an open string "COM1:2400,N,8,1,CS,DS,CD". Raises a failure
    // when the port cannot be opened.
    virtual void open(const std::string& openString, Where where = Where::current()) = 0;
    // Whether the line speaks telnet and in which role; takes effect at the
    // next open. The door's reads and writes are then the caller's data:
    // the protocol stays inside the line.
    virtual void setTelnet(TelnetRole role) = 0;
    // Whether the line begins with an rlogin client's handshake (RFC 1282);
    // takes effect at the next open. The handshake and the client's
    // window-size messages stay inside the line; rlogin() tells how far the
    // handshake has come. Lines that cannot speak it ignore this.
    virtual void setRlogin(bool) {}
    // The open line's rlogin protocol, or none.
    virtual const RloginCodec* rlogin() const { return nullptr; }
    // The address of the other end when the open line is an IP socket, as
    // canonicalAddress() spells it (peer_address.h); "" otherwise.
    virtual std::string peerAddress() { return ""; }
    virtual bool isOpen() const = 0;
    // What the open line is; LineKind::kNone when none is open.
    virtual LineKind kind() const = 0;
    virtual void close() = 0;
    // Characters received and waiting to be read.
    virtual int waiting() = 0;
    bool atEnd() { return waiting() == 0; }
    // One received character; "" when none waits.
    virtual std::string readChar(Where where = Where::current()) = 0;
    // The received characters waiting, up to `max` of them; "" when none
    // waits. Never blocks.
    virtual std::string read(std::size_t max, Where where = Where::current()) = 0;
    virtual void write(std::string_view bytes, Where where = Where::current()) = 0;
    // True when the line itself shows that the caller has gone (the other
    // end hung up). Lines that cannot tell answer false.
    virtual bool lineDropped() { return false; }
    // True when `descriptor`, inherited from the process that started the
    // door, is an open socket or terminal: a caller's line the door can
    // open by the port name inheritedPortName(descriptor) (port_names.h).
    virtual bool isLiveLine(int descriptor) = 0;
    // Writes the bytes followed by a carriage return alone.
    void writeLine(std::string_view bytes, Where where = Where::current()) {
        write(bytes, where);
        write("\r", where);
    }
};

}  // namespace rattlebone
