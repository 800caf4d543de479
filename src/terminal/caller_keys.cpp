#include "terminal/caller_keys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/cp437.h"

namespace rattlebone {
namespace {

// The shortest wait worth asking for: the machine's waits count whole
// milliseconds, and a shorter one would return at once.
constexpr double kShortestWait = 0.001;

bool isFinalByte(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}

}  // namespace

CallerKeys::CallerKeys(SerialPort& line, Clock& clock, bool utf8)
    : line_(line), clock_(clock), utf8_(utf8) {}

std::string CallerKeys::next() {
    for (;;) {
        if (std::string key = nextTaken(); !key.empty()) return key;
        // The rest of a key may have arrived meanwhile: the line is read
        // before a held key is settled. The clock is read once per block
        // taken, not once per key.
        if (line_.waiting() > 0) {
            std::string more = line_.read(kReadBlock);
            if (!more.empty()) {
                pending_.erase(0, start_);
                start_ = 0;
                pending_ += more;
                lastRead_ = clock_.elapsedSeconds();
                continue;
            }
        }
        if (!unread().empty() && clock_.elapsedSeconds() - lastRead_ >= kHoldSeconds)
            return settle();
        return "";
    }
}

std::string CallerKeys::nextTaken() {
    std::string key;
    std::size_t used = 0;
    if (scan(unread(), key, used) != Scan::kKey) return "";
    start_ += used;
    return key;
}

std::string CallerKeys::peekTaken() const {
    std::string key;
    std::size_t used = 0;
    if (scan(unread(), key, used) != Scan::kKey) return "";
    return key;
}

void CallerKeys::dropCharacters() {
    const std::size_t end = pending_.size();
    std::size_t at = start_;
    // Eight bytes at a time while none of them is below a blank, DEL or
    // (in UTF-8) above 127, then byte by byte up to the first that is.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    for (std::uint64_t word = 0; end - at >= 8; at += 8) {
        std::memcpy(&word, pending_.data() + at, 8);
        const std::uint64_t del = word ^ (kOnes * 0x7F);
        std::uint64_t special = ((word - kOnes * 0x20) & ~word) | ((del - kOnes) & ~del);
        if (utf8_) special |= word;
        if ((special & kHighs) != 0) break;
    }
    for (; at < end; ++at) {
        const auto b = static_cast<unsigned char>(pending_[at]);
        if (b < 0x20 || b == 0x7F || (utf8_ && b >= 0x80)) break;
    }
    start_ = at;
}

double CallerKeys::wait(double longest) {
    if (unread().empty()) return longest;
    const double left = lastRead_ + kHoldSeconds - clock_.elapsedSeconds();
    return std::min(longest, std::max(left, kShortestWait));
}

CallerKeys::Scan CallerKeys::scan(std::string_view bytes, std::string& key,
                                  std::size_t& used) const {
    if (bytes.empty()) return Scan::kEmpty;
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == kEscape) return scanSequence(bytes, key, used);
    if (utf8_ && first >= 0x80) return scanUtf8(bytes, key, used);
    key.assign(1, bytes[0]);
    used = 1;
    return Scan::kKey;
}

CallerKeys::Scan CallerKeys::scanSequence(std::string_view bytes, std::string& key,
                                          std::size_t& used) {
    if (bytes.size() < 2) return Scan::kUnfinished;
    const char introducer = bytes[1];
    if (introducer != '[' && introducer != 'O') {
        // ESC and a printable character at once is how terminals send an
        // Alt key (Alt+D: ESC d): one key that nothing takes, as a
        // sequence. ESC before anything else is ESC alone.
        const auto second = static_cast<unsigned char>(introducer);
        used = second >= 0x20 && second < 0x7F ? 2 : 1;
        key = std::string(bytes.substr(0, used));
        return Scan::kKey;
    }
    // The Linux console's function keys: ESC "[" "[" and one letter.
    const bool console = introducer == '[' && bytes.size() > 2 && bytes[2] == '[';
    // SS3 takes modifier digits before its final byte; CSI also takes
    // intermediate bytes, accepted among the parameters.
    const unsigned char lowest = introducer == '[' ? 0x20 : 0x30;
    for (std::size_t i = console ? 3 : 2;; ++i) {
        if (i == kSequenceCap) {
            key = std::string(bytes.substr(0, i));
            used = i;
            return Scan::kKey;
        }
        if (i >= bytes.size()) return Scan::kUnfinished;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (isFinalByte(b)) {
            used = i + 1;
            key = std::string(bytes.substr(0, used));
            return Scan::kKey;
        }
        if (console || b < lowest || b > 0x3F) {
            // Not part of the sequence: it ends before this byte.
            key = std::string(bytes.substr(0, i));
            used = i;
            return Scan::kKey;
        }
    }
}

CallerKeys::Scan CallerKeys::scanUtf8(std::string_view bytes, std::string& key,
                                      std::size_t& used) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t extra = 0;
    char32_t cp = 0;
    // The range of the second byte excludes overlong forms, surrogates and
    // code points past U+10FFFF; later bytes are any continuation byte.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        key = "?";  // a stray continuation byte or a byte UTF-8 never uses
        used = 1;
        return Scan::kKey;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if (k >= bytes.size()) return Scan::kUnfinished;
        const auto b = static_cast<unsigned char>(bytes[k]);
        if (b < low || b > high) {
            // Cut short: the bytes so far are one "?", this byte starts
            // the next key.
            key = "?";
            used = k;
            return Scan::kKey;
        }
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    used = extra + 1;
    // The picture glyphs of bytes 1-31 and 127 would read back as those
    // control bytes: typed text never becomes a control key.
    const auto byte = Cp437::fromUnicode(cp);
    if (byte && *byte >= 0x20 && *byte != 0x7F)
        key.assign(1, static_cast<char>(*byte));
    else
        key = "?";
    return Scan::kKey;
}

std::string CallerKeys::settle() {
    // An ESC alone is the key ESC; an unfinished sequence (two bytes or
    // more) is an ignored key; an unfinished character is "?".
    const std::string_view held = unread();
    std::string key = held[0] == kEscape ? std::string(held) : std::string("?");
    pending_.clear();
    start_ = 0;
    return key;
}

}  // namespace rattlebone
