/*
 * Loads, makes and uses the shared key through libsodium. A key file passes a permission check and
 * then a strict check of its form before a key comes of it; sign and verifies then work on the
 * bytes in memory. Buffers that held the key or its digits are wiped after use here, before a
 * failure is raised as well as on success.
 */
#include "standings/league_key.h"

#include <sodium.h>

#include <cstdio>

#include "text/text.h"

namespace rattlebone {
namespace {

// The header gives these sizes as plain numbers, without including libsodium. The build stops here
// if they differ from the library's.
static_assert(LeagueKey::kBytes == crypto_auth_KEYBYTES);
static_assert(LeagueKey::kMacDigits == 2 * crypto_auth_BYTES);

// May be called again and again: sodium_init returns 1 when the library is already started, and
// only a negative result is a failure.
void initialise() {
    if (sodium_init() < 0) raiseFailure(FailureCode::kDeviceIo, "libsodium cannot start");
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason,
                         const std::string& advice, Where where) {
    try {
        raiseFailure(FailureCode::kBadFileMode, reason, path, where);
    } catch (DoorFailure& failure) {
        failure.describe("read the league key", path);
        failure.advice = advice;
        throw;
    }
}

}  // namespace

LeagueKey::~LeagueKey() {
    sodium_memzero(bytes_.data(), bytes_.size());
}

LeagueKey LeagueKey::read(FileService& files, const std::string& path, Where where) {
    initialise();
    const std::string shown = files.shownPath(path);
    const auto mode = files.permissionsOf(path);
    if (!mode)
        refuse(shown, "there is no such file",
               "make one with 'rattlebone league key FILE' and give the other side a copy", where);
    // Octal 077 covers every right of the group and of others. Mode 0600 leaves 0 and passes; 0640
    // leaves 040 and is refused. The contents have not been read at this point.
    if ((*mode & 077) != 0) {
        char octal[16];
        std::snprintf(octal, sizeof octal, "%04o", *mode);
        refuse(shown, std::string("other users may read or change it (mode ") + octal + ")",
               "chmod 600 " + shown + ", owned by the user the door runs as", where);
    }
    int handle = files.openTextInput(path, where);
    // An empty file gives an empty line, which the length test below refuses.
    std::string line = files.atEnd(handle) ? "" : files.readLine(handle, where);
    files.close(handle);
    line = Text::trimTrailingBlanks(line);
    LeagueKey key;
    std::size_t length = 0;
    // The length is tested first, so a short or long line is never decoded. With no characters to
    // ignore and no end pointer, sodium_hex2bin fails at the first character that is not a
    // hexadecimal digit.
    if (line.size() != 2 * kBytes ||
        sodium_hex2bin(key.bytes_.data(), key.bytes_.size(), line.data(), line.size(), nullptr,
                       &length, nullptr) != 0 ||
        length != kBytes) {
        // Wiped before refuse, which throws: a malformed line may still hold most of a real key.
        sodium_memzero(line.data(), line.size());
        refuse(shown, "it does not hold a key of 64 hexadecimal digits",
               "make one with 'rattlebone league key FILE'", where);
    }
    sodium_memzero(line.data(), line.size());
    return key;
}

std::string LeagueKey::freshText() {
    initialise();
    std::array<unsigned char, kBytes> bytes{};
    crypto_auth_keygen(bytes.data());
    // One more than the 64 digits, because sodium_bin2hex also writes a closing zero. That last
    // byte then becomes the line end.
    std::string text(2 * kBytes + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    text.back() = '\n';
    return text;
}

std::string LeagueKey::sign(std::string_view message) const {
    std::array<unsigned char, crypto_auth_BYTES> mac{};
    crypto_auth(mac.data(), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                bytes_.data());
    // Room for the closing zero again, dropped afterwards so that the text is exactly kMacDigits
    // long.
    std::string text(kMacDigits + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), mac.data(), mac.size());
    text.pop_back();
    return text;
}

bool LeagueKey::verifies(std::string_view mac, std::string_view message) const {
    std::array<unsigned char, crypto_auth_BYTES> bytes{};
    std::size_t length = 0;
    // A MAC of the wrong length or with other characters is simply not a match, so callers need
    // not check its form first.
    if (mac.size() != kMacDigits ||
        sodium_hex2bin(bytes.data(), bytes.size(), mac.data(), mac.size(), nullptr, &length,
                       nullptr) != 0 ||
        length != bytes.size())
        return false;
    return crypto_auth_verify(bytes.data(), reinterpret_cast<const unsigned char*>(message.data()),
                              message.size(), bytes_.data()) == 0;
}

}  // namespace rattlebone
