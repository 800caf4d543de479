/*
 * One table of words serves both the reading of --bbs and its usage text, so a row added there is
 * at once accepted and listed.
 */
#include "door/bbs_software.h"

#include <array>
#include <string>
#include <utility>

#include "text/text.h"

namespace rattlebone {
namespace {

// Rows stand in the order the usage text shows them.
constexpr std::array<std::pair<std::string_view, BbsSoftware>, 5> kNames{{
    {"synchronet", BbsSoftware::kSynchronet},
    {"enigma", BbsSoftware::kEnigma},
    {"wwiv", BbsSoftware::kWwiv},
    {"mystic", BbsSoftware::kMystic},
    {"generic", BbsSoftware::kGeneric},
}};

}  // namespace

std::optional<BbsSoftware> bbsSoftwareNamed(std::string_view name) {
    const std::string upper = Text::upperCase(name);
    for (const auto& [word, software] : kNames)
        if (upper == Text::upperCase(word)) return software;
    return std::nullopt;
}

std::string bbsSoftwareChoices() {
    std::string choices;
    // The bar goes before each word but the first, so none trails.
    for (const auto& [word, software] : kNames)
        choices += (choices.empty() ? "" : "|") + std::string(word);
    return choices;
}

}  // namespace rattlebone
