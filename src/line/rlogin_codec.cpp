/*
 * Splits an rlogin client's stream, byte by byte, into the handshake and the caller's data. Bytes
 * go to the handshake parser until its third field ends, then to a filter that removes window-size
 * messages; a refusal ends decoding for good. All progress is kept in members, so either kind of
 * message may be cut anywhere between two calls.
 */
#include "line/rlogin_codec.h"

#include <utility>

namespace rattlebone {
namespace {

// The client's window-size message: these four bytes, then the rows,
// columns and the two pixel sizes, two bytes each.
constexpr std::string_view kWindowMarker =
    "\xff\xff"
    "ss";
constexpr int kWindowSizeBytes = 8;

const char* const kFieldNames[] = {"client user", "server user", "terminal"};

}  // namespace

void RloginCodec::decode(std::string_view wire, std::string& data) {
    for (char byte : wire) {
        if (state_ == State::kRefused) return;
        if (state_ == State::kHandshake)
            handshakeByte(byte);
        else
            dataByte(byte, data);
    }
}

std::string RloginCodec::takeReplies() {
    return std::exchange(replies_, {});
}

void RloginCodec::handshakeByte(char byte) {
    if (!started_) {
        if (byte != '\0') return refuse("the handshake does not begin with a NUL");
        started_ = true;
        return;
    }
    if (byte == '\0') {
        // The third NUL leaves field_ at 3, past the end of fields_, so the state must leave
        // kHandshake before another byte comes.
        if (++field_ < 3) return;
        if (fields_[1].find_first_not_of(' ') == std::string::npos)
            return refuse("the server user field is empty: the handshake names no caller");
        state_ = State::kOpen;
        replies_.push_back('\0');
        return;
    }
    const auto code = static_cast<unsigned char>(byte);
    std::string& field = fields_[field_];
    if (code < 0x20 || code > 0x7e)
        return refuse(std::string("the ") + kFieldNames[field_] +
                      " field holds a byte that is "
                      "not printable ASCII");
    // Tested before the append: a 64-byte field passes if its NUL comes next, and a 65th byte
    // refuses.
    if (field.size() == kFieldLimit)
        return refuse(std::string("the ") + kFieldNames[field_] + " field is longer than " +
                      std::to_string(kFieldLimit) + " bytes");
    field.push_back(byte);
}

void RloginCodec::dataByte(char byte, std::string& data) {
    if (sizeBytesLeft_ > 0) {
        --sizeBytesLeft_;
        return;
    }
    // With FF FF held, a third FF releases only the first as data; the other two can still begin a
    // marker.
    held_.push_back(byte);
    // Bytes held that cannot begin the marker are data, from the front.
    while (!held_.empty() && !kWindowMarker.starts_with(held_)) {
        data.push_back(held_.front());
        held_.erase(0, 1);
    }
    if (held_.size() == kWindowMarker.size()) {
        held_.clear();
        sizeBytesLeft_ = kWindowSizeBytes;
    }
}

void RloginCodec::refuse(std::string why) {
    state_ = State::kRefused;
    refusal_ = std::move(why);
    // Names read before the refusal are not left for the accessors to return.
    for (std::string& field : fields_) field.clear();
}

}  // namespace rattlebone
