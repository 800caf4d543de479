#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace rattlebone {
namespace {

// std::to_chars and std::from_chars follow the C locale's number rules
// whatever locale the process runs in, so a sysop's German or French
// environment never turns a decimal point into a comma, in the caller's
// stream, the ledger's bulletins or door.ERR.
std::string format(double value, int digits) {
    if (std::isnan(value)) return " NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : " Inf";
    if (value == 0) return " 0";  // also -0
    char buffer[64];
    // The general form with a precision is C's %.*g: trailing zeros and a
    // bare point dropped, an exponent of at least two digits.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (error != std::errc{}) return " 0";  // cannot happen: 64 characters always suffice
    std::string text(buffer, end);
    for (char& c : text)
        if (c == 'e') c = 'E';
    bool negative = text.front() == '-';
    if (negative) text.erase(0, 1);
    if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
    return (negative ? "-" : " ") + text;
}

}  // namespace

std::string NumberText::ofSingle(float value) {
    return format(static_cast<double>(value), 7);
}

std::string NumberText::ofDouble(double value) {
    return format(value, 16);
}

double NumberText::valueOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const std::size_t start = i;
    bool seenPoint = false;
    bool seenDigit = false;
    bool wholePart = false;  // a digit other than 0 before the point
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            seenDigit = true;
            wholePart = wholePart || (c != '0' && !seenPoint);
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit) return 0;
    // The prefix holds digits and at most one point, never an exponent:
    // the fixed form reads it whole.
    double value = 0;
    const auto [last, error] =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Only a value of 1 or more can overflow, only one below 1 can
        // underflow; strtod gives infinity and 0 for them.
        value = wholePart ? HUGE_VAL : 0;
    }
    return negative ? -value : value;
}

}  // namespace rattlebone
