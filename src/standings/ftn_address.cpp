/*
 * Turns an address text into its four numbers and writes them back out in two forms. Parsing runs
 * from left to right, each step taking one number and its separator off the front of the text, so
 * anything left after the last number makes the whole text malformed.
 */
#include "standings/ftn_address.h"

#include <charconv>

namespace rattlebone {
namespace {

constexpr int kLargest = 32767;

// A decimal part of at most five digits, from `text` up to the first of
// `stop` (or its end), moving `text` past it and the stop.
std::optional<int> part(std::string_view& text, char stop) {
    // A stop of 0 takes all the rest. From "21:1/101" the stop ':' gives 21 and leaves "1/101".
    const std::size_t end = stop == 0 ? text.size() : text.find(stop);
    // The digit test keeps out a minus sign, which from_chars would accept.
    if (end == std::string_view::npos || end == 0 || end > 5 || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    int value = 0;
    const char* first = text.data();
    auto [ptr, error] = std::from_chars(first, first + end, value);
    if (error != std::errc{} || ptr != first + end || value > kLargest) return std::nullopt;
    text.remove_prefix(stop == 0 ? end : end + 1);
    return value;
}

}  // namespace

std::optional<FtnAddress> FtnAddress::parse(std::string_view text) {
    FtnAddress address;
    auto zone = part(text, ':');
    auto net = zone ? part(text, '/') : std::nullopt;
    if (!net) return std::nullopt;
    const bool point = text.find('.') != std::string_view::npos;
    auto node = part(text, point ? '.' : 0);
    if (!node) return std::nullopt;
    std::optional<int> pointNumber = 0;
    // For "21:1/101." nothing is left here, so a dot without a number is refused.
    if (point) pointNumber = part(text, 0);
    if (!pointNumber || !text.empty() || *zone == 0) return std::nullopt;
    address.zone = *zone;
    address.net = *net;
    address.node = *node;
    address.point = *pointNumber;
    return address;
}

std::string FtnAddress::text() const {
    std::string out = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
    if (point != 0) out += "." + std::to_string(point);
    return out;
}

// The point is written even when it is 0, unlike in text().
std::string FtnAddress::fileKey() const {
    return std::to_string(zone) + "." + std::to_string(net) + "." + std::to_string(node) + "." +
           std::to_string(point);
}

}  // namespace rattlebone
