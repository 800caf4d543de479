#pragma once

#include <string>
#include <string_view>

namespace rattlebone {

// A player's password or PIN as the players' file keeps it: only its
// Argon2id hash (libsodium's crypto_pwhash_str with the interactive limits,
// the salt and the limits written into the text), never the password.
class PasswordHash {
  public:
    // The prefix every hash made here starts with.
    static constexpr std::string_view kPrefix = "$argon2id$";

    // The hash of `password`; raises a failure when libsodium cannot make
    // one (it could not start, or had not the memory).
    static std::string make(std::string_view password);
    // True when `password` is the one `hash` was made from; false for a
    // hash that is not Argon2id or is damaged.
    static bool matches(const std::string& hash, std::string_view password);
    // True for text in the form of a hash made here.
    static bool looksValid(std::string_view hash);
    // Overwrites the bytes of `secret` with zeros (a write the compiler
    // keeps) and empties it.
    static void wipe(std::string& secret);
};

}  // namespace rattlebone
