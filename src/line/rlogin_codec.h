#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rattlebone {

// The rlogin protocol (RFC 1282) on the caller's line, with no I/O: the
// client's opening handshake is taken apart, and what follows comes out as
// the caller's data.
//
// The handshake is a NUL, then three fields each ended by a NUL: the user's
// name on the client's machine, the name to use on this one, and the
// terminal's type and speed ("ansi/38400"). Each field is at most
// kFieldLimit bytes of printable ASCII; anything else (a missing NUL, a
// longer field, a control or 8-bit byte, a server-user field of blanks
// alone, which names no one to play as) refuses the handshake, and nothing
// the client sends is data then. Once the handshake is whole, the answer
// (one NUL) is among the replies.
//
// After it, the client's window-size message (0xFF 0xFF 's' 's' and eight
// bytes of sizes) is dropped wherever it falls. A 0xFF byte that might begin
// one is held until the next byte shows that it does not.
class RloginCodec {
  public:
    static constexpr std::size_t kFieldLimit = 64;

    enum class State {
        kHandshake,  // the handshake has not ended yet
        kOpen,       // the handshake was whole: the rest is the caller's data
        kRefused,    // the handshake was malformed: see refusal()
    };

    // Takes bytes received from the line; the caller's data bytes are
    // appended to `data`.
    void decode(std::string_view wire, std::string& data);

    State state() const { return state_; }
    // Why the handshake was refused (State::kRefused), for the call log.
    const std::string& refusal() const { return refusal_; }
    // The handshake's fields, once it is whole.
    const std::string& clientUser() const { return fields_[0]; }
    const std::string& serverUser() const { return fields_[1]; }
    const std::string& terminal() const { return fields_[2]; }

    // The handshake's answer, once, when it has been read whole. Taking it
    // empties the queue.
    bool hasReplies() const { return !replies_.empty(); }
    std::string takeReplies();

  private:
    void handshakeByte(char byte);
    void dataByte(char byte, std::string& data);
    void refuse(std::string why);

    State state_ = State::kHandshake;
    bool started_ = false;  // the leading NUL has come
    int field_ = 0;         // the field being read
    std::string fields_[3];
    std::string refusal_;
    std::string replies_;
    // Bytes that may begin a window-size message, and how many of its
    // size bytes are still to be dropped.
    std::string held_;
    int sizeBytesLeft_ = 0;
};

}  // namespace rattlebone
