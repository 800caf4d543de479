#include "line/telnet_codec.h"

// libtelnet's header uses size_t without including its definition.
#include <cstddef>

#include <libtelnet.h>

#include <cstring>
#include <new>

namespace rattlebone {
namespace {

// The options the door takes part in, for both sides of the connection:
// it echoes the caller's keys (the client must not echo them itself), it
// suppresses go-aheads and accepts the client's doing so, and binary
// transmission is welcome in both directions. libtelnet refuses every
// option that is not listed.
constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr char kCr = '\r';
constexpr char kIac = static_cast<char>(0xFF);

}  // namespace

TelnetCodec::TelnetCodec(TelnetRole role) {
    telnet_ = ::telnet_init(kOptions, &TelnetCodec::onEvent, 0, this);
    if (telnet_ == nullptr) throw std::bad_alloc();
    if (role != TelnetRole::kServer) return;
    // A client that hears these switches to character mode with the
    // door's echo: each key reaches the door as it is typed and shows once.
    sink_ = &replies_;
    ::telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    ::telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    ::telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    ::telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    sink_ = nullptr;
}

TelnetCodec::~TelnetCodec() {
    ::telnet_free(telnet_);
}

void TelnetCodec::decode(std::string_view wire, std::string& data) {
    if (wire.empty()) return;
    sink_ = &replies_;
    data_ = &data;
    // Between commands, bytes up to the next IAC are data as they are:
    // libtelnet would hand them back unchanged, one state step per byte.
    if (betweenCommands_ && !inflating_) {
        const std::size_t command = wire.find(kIac);
        received(wire.substr(0, command));
        wire.remove_prefix(command == std::string_view::npos ? wire.size() : command);
    }
    if (!wire.empty()) {
        // libtelnet is known to be between commands again only when its
        // last data ends where these bytes end.
        betweenCommands_ = false;
        wireEnd_ = wire.data() + wire.size();
        ::telnet_recv(telnet_, wire.data(), wire.size());
        wireEnd_ = nullptr;
    }
    sink_ = nullptr;
    data_ = nullptr;
}

void TelnetCodec::encode(std::string_view data, std::string& wire) {
    if (data.empty()) return;
    sink_ = &wire;
    ::telnet_send(telnet_, data.data(), data.size());
    sink_ = nullptr;
}

std::string TelnetCodec::takeReplies() {
    std::string taken;
    taken.swap(replies_);
    return taken;
}

void TelnetCodec::received(std::string_view data) {
    if (data_ == nullptr || skippingSubnegotiation_ || inflating_) return;
    // The NUL or LF after a CR is dropped; what lies between goes in runs.
    for (std::size_t at = 0; at < data.size();) {
        if (afterCr_ && (data[at] == '\n' || data[at] == '\0')) {
            afterCr_ = false;
            ++at;
            continue;
        }
        const std::size_t cr = data.find(kCr, at);
        const std::size_t end = cr == std::string_view::npos ? data.size() : cr + 1;
        data_->append(data.substr(at, end - at));
        afterCr_ = cr != std::string_view::npos;
        at = end;
    }
}

void TelnetCodec::onEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto& codec = *static_cast<TelnetCodec*>(self);
    switch (event->type) {
        case TELNET_EV_DATA:
            codec.received({event->data.buffer, event->data.size});
            codec.betweenCommands_ = event->data.buffer + event->data.size == codec.wireEnd_;
            break;
        case TELNET_EV_SEND:
            // Inside a compressed stream that was never offered nothing
            // counts, its negotiation included: answering it would let a
            // few compressed bytes call for many answers.
            if (codec.inflating_ && codec.sink_ == &codec.replies_) break;
            if (codec.sink_ != nullptr) codec.sink_->append(event->data.buffer, event->data.size);
            break;
        case TELNET_EV_IAC:
            if (event->iac.cmd == TELNET_SE) codec.skippingSubnegotiation_ = false;
            break;
        case TELNET_EV_WARNING:
        case TELNET_EV_ERROR:
            // libtelnet goes back to reading data when a subnegotiation
            // outgrows its buffer; that data is the rest of it. libtelnet
            // 0.21 leaves the event's error code unset, so the message
            // tells this warning from the others.
            if (event->error.msg != nullptr &&
                std::strstr(event->error.msg, "buffer size limit") != nullptr)
                codec.skippingSubnegotiation_ = true;
            break;
        case TELNET_EV_COMPRESS:
            codec.inflating_ = event->compress.state != 0;
            codec.sawCompressedStream_ = codec.sawCompressedStream_ || codec.inflating_;
            break;
        default:
            // Negotiation (answered by libtelnet through the option
            // table), subnegotiations and other commands: nothing for the
            // door.
            break;
    }
}

}  // namespace rattlebone
