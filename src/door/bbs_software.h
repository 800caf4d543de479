#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rattlebone {

// The board that started the door (--bbs). Boards fill the same drop-file
// kind differently: which line holds the name the board knows the caller
// by, and in what unit the time left is written. `kGeneric` reads each
// kind by its published layout.
enum class BbsSoftware {
    kGeneric,
    kSynchronet,
    kEnigma,
    kWwiv,
    kMystic,
};

// The board --bbs names ("synchronet", "enigma", "wwiv", "mystic",
// "generic", in any letter case); nothing for any other word.
std::optional<BbsSoftware> bbsSoftwareNamed(std::string_view name);

// "synchronet|enigma|wwiv|mystic|generic", for the usage text.
std::string bbsSoftwareChoices();

}  // namespace rattlebone
