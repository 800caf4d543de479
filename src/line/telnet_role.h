#pragma once

namespace rattlebone {

// What the caller's line carries, as far as telnet goes.
enum class TelnetRole {
    // The caller's bytes as they are: a serial line, a pty, a pipe.
    kNone,
    // A telnet connection that the BBS has already negotiated: the door
    // answers what the caller's client asks and starts nothing itself.
    kAnswer,
    // A raw telnet connection with no BBS in front: the door is the telnet
    // server and offers character mode (it echoes, no go-aheads, binary
    // both ways) as soon as the line opens.
    kServer,
};

}  // namespace rattlebone
