/*
 * Makes and checks password hashes through libsodium, which is started before each hashing or
 * verifying. A stored hash must first pass a test of its form, so damaged text is turned down
 * without the cost of a verification.
 */
#include "ledger/password_hash.h"

#include <sodium.h>

#include "platform/door_failure.h"

namespace rattlebone {
namespace {

void start() {
    // Starting again is harmless: sodium_init returns 1 when the library is already running, and
    // only a negative result is a failure.
    if (sodium_init() < 0)
        raiseFailure(FailureCode::kDeviceUnavailable, "libsodium could not start",
                     "the players' file");
}

}  // namespace

std::string PasswordHash::make(std::string_view password) {
    start();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        raiseFailure(FailureCode::kDeviceUnavailable, "libsodium could not hash a password",
                     "the players' file");
    // libsodium ends the text with a NUL, so the string stops there and not at the array's end.
    return hash;
}

bool PasswordHash::matches(const std::string& hash, std::string_view password) {
    if (!looksValid(hash)) return false;
    start();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHash::looksValid(std::string_view hash) {
    // crypto_pwhash_STRBYTES counts the closing NUL, so the text itself must be shorter.
    if (!hash.starts_with(kPrefix) || hash.size() >= crypto_pwhash_STRBYTES) return false;
    for (char c : hash)
        if (c <= ' ' || c > '~') return false;
    return true;
}

void PasswordHash::wipe(std::string& secret) {
    // The bytes are overwritten before clear, while the size still tells how many there are.
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace rattlebone
