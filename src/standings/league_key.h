#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/file_service.h"

namespace rattlebone {

// The secret a league's hub shares with one member board, with which each
// side signs the packets it sends (libsodium's crypto_auth, HMAC-SHA-512-256)
// so that a packet altered or forged on the way is refused.
//
// A key file holds the key as 64 hexadecimal digits on one line. It is a
// secret: a file that other users may read, or write, is refused.
class LeagueKey {
  public:
    static constexpr std::size_t kBytes = 32;
    static constexpr std::size_t kMacDigits = 64;

    LeagueKey() = default;
    LeagueKey(const LeagueKey&) = default;
    LeagueKey& operator=(const LeagueKey&) = default;
    // The key's bytes are wiped when it goes.
    ~LeagueKey();

    // Reads the key file at `path`; a missing, shared or malformed file is a
    // failure naming it, with what to do.
    static LeagueKey read(FileService& files, const std::string& path,
                          Where where = Where::current());
    // A new random key's file text (64 digits and a line end).
    static std::string freshText();

    // The packet signature of `message`, as 64 hexadecimal digits.
    std::string sign(std::string_view message) const;
    // Whether `mac` (64 digits) is the signature of `message`, compared in
    // constant time.
    bool verifies(std::string_view mac, std::string_view message) const;

  private:
    std::array<unsigned char, kBytes> bytes_{};
};

}  // namespace rattlebone
