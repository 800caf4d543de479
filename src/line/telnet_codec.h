#pragma once

#include <string>
#include <string_view>

#include "line/telnet_role.h"

// libtelnet's state tracker and event, kept out of this header.
struct telnet_t;
union telnet_event_t;

namespace rattlebone {

// The telnet protocol on the caller's line, with no I/O: bytes received
// from the line go in and come out as the caller's data, plus the answers
// the protocol asks for; the door's bytes go in and come out as the bytes
// to put on the line. Option negotiation follows RFC 1143 (libtelnet's
// option table): the door agrees to echo, to suppress go-aheads and to
// binary transmission either way, and refuses every other option.
//
// Received: every command, negotiation and subnegotiation is consumed
// (never data), IAC IAC is one 0xFF data byte, and a CR followed by NUL or
// LF is one CR, also when the two arrive in separate reads. Clients send
// CR LF or CR NUL for Enter in either mode, so this holds in binary mode
// too.
//
// Sent: every 0xFF data byte is doubled (IAC IAC). Line ends go out as the
// door writes them (CR, or CR LF): a bare CR is not padded with NUL,
// because telnet clients show a CR as a carriage return either way and in
// the server role the door asks for binary transmission, where the padding
// would be a stray NUL byte on the caller's screen.
class TelnetCodec {
  public:
    // kServer puts the opening offers among the replies; kAnswer (and
    // kNone, which is never used on a line) sends nothing first.
    explicit TelnetCodec(TelnetRole role);
    ~TelnetCodec();
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    // Takes bytes received from the line; the caller's data bytes are
    // appended to `data`, answers are added to the replies.
    void decode(std::string_view wire, std::string& data);
    // Appends the door's bytes to `wire` as they go on the line.
    void encode(std::string_view data, std::string& wire);

    // Bytes the protocol sends on its own (the opening offers, answers to
    // the client's negotiation), in order. Taking them empties the queue.
    bool hasReplies() const { return !replies_.empty(); }
    std::string takeReplies();

    // True once the client has started a compressed stream it was never
    // offered (its data is dropped up to where the stream fails, which can
    // depend on how the bytes were cut into reads).
    bool sawCompressedStream() const { return sawCompressedStream_; }

  private:
    static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void received(std::string_view data);

    telnet_t* telnet_ = nullptr;
    // Where libtelnet's bytes for the line go during the present call: the
    // replies while decoding, the caller's wire while encoding.
    std::string* sink_ = nullptr;
    // Where the caller's data goes while decoding.
    std::string* data_ = nullptr;
    std::string replies_;
    // The last data byte received was a CR: a NUL or LF next is dropped.
    bool afterCr_ = false;
    // A subnegotiation too long for libtelnet's buffer: what is left of it
    // (up to IAC SE) is dropped rather than taken as data.
    bool skippingSubnegotiation_ = false;
    // The client started compressing what it sends, which it was never
    // offered: its data is dropped, and its negotiation is not answered,
    // until the compressed stream ends.
    bool inflating_ = false;
    bool sawCompressedStream_ = false;
    // libtelnet is between commands (its last bytes were data, not part of
    // a command or a compressed stream): the bytes up to the next IAC are
    // taken as data without it. `wireEnd_` is the end of the bytes being
    // decoded.
    bool betweenCommands_ = true;
    const char* wireEnd_ = nullptr;
};

}  // namespace rattlebone
