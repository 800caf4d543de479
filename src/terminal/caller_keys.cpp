#include "terminal/caller_keys.h"

#include <algorithm>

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
        std::string key;
        std::size_t used = 0;
        const Scan scanned = scan(key, used);
        if (scanned == Scan::kKey) {
            pending_.erase(0, used);
            return key;
        }
        // The rest of a key may have arrived meanwhile: the line is read
        // before a held key is settled.
        if (line_.waiting() > 0) {
            std::string more = line_.read(kReadBlock);
            if (!more.empty()) {
                pending_ += more;
                lastRead_ = clock_.elapsedSeconds();
                continue;
            }
        }
        if (scanned == Scan::kUnfinished && clock_.elapsedSeconds() - lastRead_ >= kHoldSeconds)
            return settle();
        return "";
    }
}

double CallerKeys::wait(double longest) {
    if (pending_.empty()) return longest;
    const double left = lastRead_ + kHoldSeconds - clock_.elapsedSeconds();
    return std::min(longest, std::max(left, kShortestWait));
}

CallerKeys::Scan CallerKeys::scan(std::string& key, std::size_t& used) const {
    if (pending_.empty()) return Scan::kEmpty;
    const auto first = static_cast<unsigned char>(pending_[0]);
    if (first == kEscape) return scanSequence(key, used);
    if (utf8_ && first >= 0x80) return scanUtf8(key, used);
    key.assign(1, pending_[0]);
    used = 1;
    return Scan::kKey;
}

CallerKeys::Scan CallerKeys::scanSequence(std::string& key, std::size_t& used) const {
    if (pending_.size() < 2) return Scan::kUnfinished;
    const char introducer = pending_[1];
    if (introducer != '[' && introducer != 'O') {
        // ESC and a printable character at once is how terminals send an
        // Alt key (Alt+D: ESC d): one key that nothing takes, as a
        // sequence. ESC before anything else is ESC alone.
        const auto second = static_cast<unsigned char>(introducer);
        used = second >= 0x20 && second < 0x7F ? 2 : 1;
        key = pending_.substr(0, used);
        return Scan::kKey;
    }
    // The Linux console's function keys: ESC "[" "[" and one letter.
    const bool console = introducer == '[' && pending_.size() > 2 && pending_[2] == '[';
    // SS3 takes modifier digits before its final byte; CSI also takes
    // intermediate bytes, accepted among the parameters.
    const unsigned char lowest = introducer == '[' ? 0x20 : 0x30;
    for (std::size_t i = console ? 3 : 2;; ++i) {
        if (i == kSequenceCap) {
            key = pending_.substr(0, i);
            used = i;
            return Scan::kKey;
        }
        if (i >= pending_.size()) return Scan::kUnfinished;
        const auto b = static_cast<unsigned char>(pending_[i]);
        if (isFinalByte(b)) {
            used = i + 1;
            key = pending_.substr(0, used);
            return Scan::kKey;
        }
        if (console || b < lowest || b > 0x3F) {
            // Not part of the sequence: it ends before this byte.
            key = pending_.substr(0, i);
            used = i;
            return Scan::kKey;
        }
    }
}

CallerKeys::Scan CallerKeys::scanUtf8(std::string& key, std::size_t& used) const {
    const auto lead = static_cast<unsigned char>(pending_[0]);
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
        if (k >= pending_.size()) return Scan::kUnfinished;
        const auto b = static_cast<unsigned char>(pending_[k]);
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
    std::string key = pending_[0] == kEscape ? pending_ : std::string("?");
    pending_.clear();
    return key;
}

}  // namespace rattlebone
