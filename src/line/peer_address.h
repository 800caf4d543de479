#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rattlebone {

// The address of the other end of the socket `descriptor`, as text in the
// canonical form below; "" when it is no connected IP socket. An IPv4
// address that reaches an IPv6 socket (::ffff:a.b.c.d) is given as IPv4.
std::string peerAddressOf(int descriptor);

// An IPv4 or IPv6 address in one spelling for each (inet_ntop's: dotted
// IPv4, IPv6 in lower case with the longest run of zeros as "::"), so that
// two spellings of one address compare equal; none when `text` is neither.
std::optional<std::string> canonicalAddress(std::string_view text);

}  // namespace rattlebone
