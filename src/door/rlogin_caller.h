#pragma once

#include <string>
#include <string_view>

#include "door/board_list.h"
#include "door/call_parts.h"

namespace rattlebone {

// A caller a board sends over rlogin (--rlogin --boards FILE): the door's
// standard input and output is the accepted connection, and the board's
// rlogin gateway names the caller in the handshake.
//
// Only a board the sysop lists may connect: the connection's peer address
// must be one of a board's in FILE, and the board's tag goes into the
// caller's ledger name ("ROLLO@NIGHTOWL"), so that two boards' callers of
// one name are two players. The handshake must come whole within
// kHandshakeSeconds; its server-user field names the caller (the name to
// use on this side: RFC 1282's meaning, what `rlogin -l NAME` sends, and
// where boards' gateways for door servers put the caller's name; some put
// a password in the client-user field, which is never read, logged or
// kept). Anything else ends the call with nothing stored and one reason in
// the call log's end line.
class RloginCaller {
  public:
    static constexpr double kHandshakeSeconds = 10;
    // The time a call over rlogin may last.
    static constexpr const char* kMinutes = "60";

    RloginCaller(RuntimeServices& runtime, CallParts& parts) : runtime_(runtime), parts_(parts) {}

    // What the call's line is before it opens: the door's standard input
    // and output, speaking rlogin.
    void prepareLine();
    // Once the line is open: checks the board, reads the handshake and
    // names the caller; the call ends here when either is refused. True
    // when the handshake's terminal type speaks ANSI, so that the door
    // need not ask.
    bool admit(const BoardList& boards);

    // "NAME@TAG" in the ledger's 30 characters, in upper case: the name is
    // cut to fit, never the tag.
    static std::string ledgerName(std::string_view name, std::string_view tag);
    // True when the handshake's terminal field ("ansi/38400") names a
    // terminal type that speaks ANSI colour and cursor codes.
    static bool speaksAnsi(std::string_view terminal);

  private:
    // Waits for the handshake to come whole, serving signals; none when
    // it was refused or did not end in time (`why` says which).
    bool readHandshake(std::string& why);
    [[noreturn]] void refuse(const std::string& why, ExitStatus status = ExitStatus::kOrderly);

    RuntimeServices& runtime_;
    CallParts& parts_;
};

}  // namespace rattlebone
