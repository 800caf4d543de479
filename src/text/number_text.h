#pragma once

#include <string>
#include <string_view>

namespace rattlebone {

// The door's number <-> text rules.
//
// A number becomes text with one leading blank when it is not negative and
// "-" when it is; whole values have no decimal point; a value between -1 and
// 1 has no 0 before its point (" .5", "-.25"). Single precision keeps at most
// 7 significant digits, double precision 16. Values too large or too small
// for that many digits use an exponent: mantissa, "E", sign and at least two
// digits (" 1.677722E+07", " 1E-05"), the exponent form being chosen the way
// C's %G chooses it for that precision.
class NumberText {
  public:
    static std::string ofSingle(float value);
    static std::string ofDouble(double value);

    // A number printed as an item: its text followed by one blank.
    static std::string itemOfSingle(float value) { return ofSingle(value) + " "; }
    static std::string itemOfDouble(double value) { return ofDouble(value) + " "; }

    // Text to number: skips leading blanks and reads the longest numeric
    // prefix (an optional sign, digits, one decimal point); 0 when there is
    // none.
    static double valueOf(std::string_view text);
};

}  // namespace rattlebone
