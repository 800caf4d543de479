/*
 * Sets up a call that comes in over rlogin and decides whether it may go on. admit looks the peer
 * address up among the boards, waits in readHandshake for the codec to finish, then stores the
 * caller's ledger name and reports whether the terminal speaks ANSI. A refusal at either step goes
 * through refuse, which records the reason in the call's context and leaves through exitDoor.
 */
#include "door/rlogin_caller.h"

#include <algorithm>

#include "ledger/player_record.h"
#include "line/port_names.h"
#include "text/text.h"

namespace rattlebone {

void RloginCaller::prepareLine() {
    CallContext& call = parts_.context;
    call.takeStandardStreams();
    call.minutesLeft = kMinutes;
    call.speedShown = "rlogin";
    runtime_.serial().setRlogin(true);
}

bool RloginCaller::admit(const BoardList& boards) {
    SerialPort& line = runtime_.serial();
    const std::string address = line.peerAddress();
    const std::optional<std::string> tag = boards.tagFor(address);
    if (!tag)
        refuse("rlogin from " + (address.empty() ? std::string("no IP address") : address) +
               ", which no board in the boards file connects from");
    std::string why;
    if (!readHandshake(why)) refuse("rlogin from board " + *tag + ": " + why);
    // Can be dereferenced untested, since readHandshake returns true only after finding a codec in
    // the open state.
    const RloginCodec& rlogin = *line.rlogin();
    parts_.context.callerName = ledgerName(Text::trimPadding(rlogin.serverUser()), *tag);
    return speaksAnsi(rlogin.terminal());
}

bool RloginCaller::readHandshake(std::string& why) {
    SerialPort& line = runtime_.serial();
    // Fixed once before the loop, so a handshake that trickles in cannot extend its own time.
    const double deadline = runtime_.clock().elapsedSeconds() + kHandshakeSeconds;
    for (;;) {
        // Looking at the line takes in what has come, and sends the
        // answer once the handshake is whole.
        line.waiting();
        const RloginCodec* rlogin = line.rlogin();
        if (rlogin == nullptr) {
            why = "the line does not speak rlogin";
            return false;
        }
        if (rlogin->state() == RloginCodec::State::kOpen) return true;
        if (rlogin->state() == RloginCodec::State::kRefused) {
            why = rlogin->refusal();
            return false;
        }
        parts_.link.checkCarrier();
        // The time is looked at after the state, so a handshake already complete is accepted even
        // at the deadline.
        const double left = deadline - runtime_.clock().elapsedSeconds();
        if (left <= 0) {
            why = "the handshake did not end within " +
                  std::to_string(static_cast<int>(kHandshakeSeconds)) + " seconds";
            return false;
        }
        runtime_.waitForInput(left);
        parts_.keyTraps.serveSignal();
    }
}

void RloginCaller::refuse(const std::string& why, ExitStatus status) {
    CallContext& call = parts_.context;
    call.endCause = "refused";
    call.failureLine = why;
    parts_.doorExit.exitDoor(status);
}

std::string RloginCaller::ledgerName(std::string_view name, std::string_view tag) {
    // With the tag "NIGHTOWL", 30 - 9 leaves 21 characters for the name. The min stops the
    // subtraction at 0 for a tag of 29 characters or more, where it could otherwise wrap.
    const std::size_t room =
        PlayerRecord::kNameSize - std::min(tag.size() + 1, PlayerRecord::kNameSize);
    // Trimmed after the cut, which may have ended on a space.
    std::string cut(Text::trimPadding(name.substr(0, std::min(name.size(), room))));
    return Text::upperCase(cut + "@" + std::string(tag));
}

bool RloginCaller::speaksAnsi(std::string_view terminal) {
    const std::string type = Text::upperCase(terminal.substr(0, terminal.find('/')));
    // Types, and the families whose members are "NAME-..." (xterm-256color).
    constexpr std::string_view kAnsiTypes[] = {"ANSI",  "PCANSI", "SCOANSI", "ANSI-BBS",
                                               "XTERM", "LINUX",  "SCREEN",  "TMUX",
                                               "RXVT",  "PUTTY",  "KONSOLE", "SYNCTERM"};
    return std::any_of(std::begin(kAnsiTypes), std::end(kAnsiTypes), [&](std::string_view known) {
        // The index is in range: a type that starts with `known` without equalling it is longer.
        return type == known || (type.starts_with(known) && type[known.size()] == '-');
    });
}

}  // namespace rattlebone
