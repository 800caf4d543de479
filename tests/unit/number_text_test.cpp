/*
 * Checks the conversion between numbers and text in both directions: floats and doubles are
 * formatted with a leading blank or minus sign, and text is read back by its numeric prefix.
 * Tables pair each input with its exact result. The last test repeats samples of both directions
 * under a German locale, which a small guard class sets and then restores, to show that the
 * decimal point does not follow the process locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "text/number_text.h"

namespace rattlebone {
namespace {

TEST(NumberText, SinglePrecisionTexts) {
    struct Case {
        float value;
        const char* text;
    };
    // Seven significant digits are kept: 1234567 fits and prints in full, while 16777216 has eight
    // and turns to exponent form. A fraction loses its leading zero, and negative zero gets the
    // blank of a positive number.
    const Case cases[] = {
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {250.0f, " 250"},
        {-5.0f, "-5"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {2.5f, " 2.5"},
        {0.1f, " .1"},
        {1234567.0f, " 1234567"},
        {3.14159265f, " 3.141593"},
        {16777216.0f, " 1.677722E+07"},
        {-12345678.0f, "-1.234568E+07"},
        {0.00001f, " 1E-05"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberText::ofSingle(c.value), c.text) << c.value;
}

TEST(NumberText, DoublePrecisionTexts) {
    struct Case {
        double value;
        const char* text;
    };
    // Sixteen digits are kept here, so 0.1 + 0.2, stored slightly above 0.3, rounds to .3, and
    // only the 17-digit value needs an exponent.
    const Case cases[] = {
        {250.0, " 250"},
        {-1234.5, "-1234.5"},
        {0.1 + 0.2, " .3"},
        {16777216.0, " 16777216"},
        {1234567890123456.0, " 1234567890123456"},
        {12345678901234567.0, " 1.234567890123457E+16"},
        {-0.125, "-.125"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberText::ofDouble(c.value), c.text) << c.value;
}

TEST(NumberText, ItemFormAddsOneTrailingBlank) {
    EXPECT_EQ(NumberText::itemOfSingle(53.0f), " 53 ");
    EXPECT_EQ(NumberText::itemOfSingle(-2.0f), "-2 ");
    EXPECT_EQ(NumberText::itemOfDouble(0.0), " 0 ");
    EXPECT_EQ(NumberText::itemOfDouble(1234567890123456.0), " 1234567890123456 ");
}

TEST(NumberText, TextToNumberReadsTheLongestNumericPrefix) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that cannot continue the number: 2.5.3 gives 2.5, and
    // 1e3 gives 1 because exponents are not read. Without a digit the value is 0.
    const Case cases[] = {
        {"42", 42}, {"   42", 42}, {"  -7.5x", -7.5},  {".5", 0.5},  {"2.5.3", 2.5},
        {"abc", 0}, {"", 0},       {"-", 0},           {"+5", 5},    {"1e3", 1},
        {"  ", 0},  {"-.", 0},     {"30 minutes", 30}, {"999", 999}, {"x5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberText::valueOf(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, ValuesOutOfRangeReadAsInfinityOrZero) {
    const std::string huge(400, '9');
    EXPECT_EQ(NumberText::valueOf(huge), HUGE_VAL);
    EXPECT_EQ(NumberText::valueOf("-" + huge + ".5"), -HUGE_VAL);
    EXPECT_EQ(NumberText::valueOf("." + std::string(400, '0') + "1"), 0);
}

// The process locale set for the length of a test, the one before restored.
class ProcessLocale {
  public:
    // The name is copied into a string because a later setlocale call may overwrite the text the
    // query returned.
    explicit ProcessLocale(const char* name) : before_(std::setlocale(LC_ALL, nullptr)) {
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, before_.c_str()); }
    bool set() const { return set_; }

  private:
    std::string before_;
    bool set_ = false;
};

TEST(NumberText, TextsAndValuesIgnoreTheProcessLocale) {
    ProcessLocale german("de_DE.UTF-8");
    if (!german.set()) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    // The locale's own rule has a decimal comma.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    EXPECT_EQ(NumberText::ofDouble(250.5), " 250.5");
    EXPECT_EQ(NumberText::ofDouble(-1234.5), "-1234.5");
    EXPECT_EQ(NumberText::ofDouble(12345678901234567.0), " 1.234567890123457E+16");
    EXPECT_EQ(NumberText::ofSingle(0.5f), " .5");
    EXPECT_EQ(NumberText::ofSingle(3.14159265f), " 3.141593");
    EXPECT_EQ(NumberText::ofSingle(16777216.0f), " 1.677722E+07");
    EXPECT_EQ(NumberText::itemOfSingle(1234567.0f), " 1234567 ");

    EXPECT_EQ(NumberText::valueOf("125.5"), 125.5);
    EXPECT_EQ(NumberText::valueOf("  -.25"), -0.25);
    // The comma ends the number even where the locale uses it as the decimal sign.
    EXPECT_EQ(NumberText::valueOf("2,5"), 2);
}

}  // namespace
}  // namespace rattlebone
