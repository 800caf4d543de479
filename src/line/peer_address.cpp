/*
 * Gives IP addresses as text, whether read from a connected socket or parsed from a string; both
 * routes end in the same two formatters, so their results can be compared as strings.
 */
#include "line/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace rattlebone {
namespace {

std::string ipv4Text(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

std::string ipv6Text(const in6_addr& address) {
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        in_addr v4{};
        std::memcpy(&v4, &address.s6_addr[12], sizeof v4);
        return ipv4Text(v4);
    }
    char text[INET6_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET6, &address, text, sizeof text) ? text : "";
}

}  // namespace

std::string peerAddressOf(int descriptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (descriptor < 0 ||
        ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return "";
    if (peer.ss_family == AF_INET)
        return ipv4Text(reinterpret_cast<const sockaddr_in&>(peer).sin_addr);
    if (peer.ss_family == AF_INET6)
        return ipv6Text(reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr);
    return "";
}

std::optional<std::string> canonicalAddress(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    in_addr v4{};
    if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1) return ipv4Text(v4);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return ipv6Text(v6);
    return std::nullopt;
}

}  // namespace rattlebone
