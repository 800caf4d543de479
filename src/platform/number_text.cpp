/*
 * Writes numbers with a leading space or minus sign and no zero before the point, and reads a
 * number from the front of a text.
 */
#include "platform/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rattlebone {
namespace {

std::string format(double value, int digits) {
    if (std::isnan(value)) return " NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : " Inf";
    if (value == 0) return " 0";  // also -0
    char buffer[64];
    // %G drops trailing zeros and turns to an exponent when the whole part outgrows `digits`: at 7
    // digits 1234567 stays as it is and 10000000 becomes 1E+07.
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    std::string text = buffer;
    bool negative = text.front() == '-';
    if (negative) text.erase(0, 1);
    // With the sign already off, the zero is at the front: 0.5 becomes " .5" and -0.25 becomes
    // "-.25".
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
    std::string number;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number.push_back(text[i++]);
    bool seenPoint = false;
    bool seenDigit = false;
    // Stops at the first character that does not fit: "12.5.3" gives 12.5, and "1E3" gives 1 since
    // no exponent is taken.
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            number.push_back(c);
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            number.push_back(c);
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit) return 0;
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace rattlebone
