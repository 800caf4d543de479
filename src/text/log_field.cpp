/*
 * Builds the values of a log line. Texts and names are escaped inside their quotes, so a value can
 * end neither its field nor the line; numbers take NumberText's form.
 */
#include "text/log_field.h"

#include <algorithm>
#include <cstdio>

#include "text/cp437.h"
#include "text/number_text.h"
#include "text/text.h"

namespace rattlebone {

std::string LogField::quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            // A line feed comes out as \x0A: four characters and the closing NUL, within the eight
            // of the buffer.
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string LogField::quotedName(std::string_view cp437) {
    std::string name(Text::trimPadding(cp437));
    // Padding is gone from the ends by now; a NUL left inside would otherwise reach the log as
    // U+0000.
    std::replace(name.begin(), name.end(), '\0', ' ');
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += Cp437::toUtf8(std::string_view(&c, 1));
    }
    return out + "\"";
}

std::string LogField::number(double value) {
    std::string text = NumberText::ofDouble(value);
    return text.front() == ' ' ? text.substr(1) : text;
}

}  // namespace rattlebone
