#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rattlebone {

// A node's address on an FTN mail network: zone:net/node, or
// zone:net/node.point for a point. Its text is the form sysops write and
// mailers' configurations hold ("21:1/101", "21:1/101.2").
struct FtnAddress {
    int zone = 0;
    int net = 0;
    int node = 0;
    int point = 0;

    // The address of a text, or none: every part a decimal number, the
    // zone 1 to 32767 and the others 0 to 32767, no domain ("@fidonet").
    static std::optional<FtnAddress> parse(std::string_view text);
    // "21:1/101", with ".2" for a point.
    std::string text() const;
    // The address as a file name: "21.1.101.0".
    std::string fileKey() const;

    bool operator==(const FtnAddress&) const = default;
    auto operator<=>(const FtnAddress&) const = default;
};

}  // namespace rattlebone
