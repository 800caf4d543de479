/*
 * ASCII-only helpers for CP437 text: they compare bytes directly and ask no locale. Those that
 * change or pad a text return a new string, while trimPadding only narrows a view.
 */
#include "text/text.h"

namespace rattlebone {
namespace {

bool isPadding(char c) {
    return c == ' ' || c == '\t' || c == '\0';
}

}  // namespace

std::string Text::upperCase(std::string_view text) {
    std::string result(text);
    // Not std::toupper: in a single-byte locale it would change CP437 bytes
    // above 127 (0xE4, say) as if they were that locale's letters.
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool Text::allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The result points into the caller's text and must not outlive it; a text that is all padding
// gives an empty view.
std::string_view Text::trimPadding(std::string_view text) {
    while (!text.empty() && isPadding(text.front())) text.remove_prefix(1);
    while (!text.empty() && isPadding(text.back())) text.remove_suffix(1);
    return text;
}

std::string Text::trimTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

std::string Text::padLeft(std::string text, std::size_t width) {
    // The test comes first because the sizes are unsigned: width 4 less size 6 would wrap to a
    // huge count.
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string Text::padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace rattlebone
