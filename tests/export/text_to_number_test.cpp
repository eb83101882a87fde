/*
 * Checks the path from text to stored double in two stages: parsing yields a wider long double or
 * nothing, with TextToNumber putting a default in place of nothing, and StoreDouble then narrows
 * the result. Range errors of a double belong to the second stage, so a text such as "1e400"
 * parses and fails only when stored.
 */
#include "export/text_to_number.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

using namespace telvar::text;

using namespace telvar;
using namespace telvar::reports;

// An exponent mark without digits adds nothing, so "1e+" is 1, and a lone point is 0.
TEST(TextToNumber, TextsThatConvert) {
    struct Case {
        const char* text;
        long double value;
    } cases[] = {
        {"12.5", 12.5L}, {"-3", -3}, {"+7", 7}, {"  7  ", 7}, {"1e3", 1000}, {"1E+3", 1000},
        {"2e-2", 0.02L}, {"1e", 1}, {"1e+", 1}, {".", 0}, {"-.", 0}, {".5", 0.5L}, {"5.", 5},
        {"0", 0}, {"0.0", 0}, {"00", 0}, {"1e0500", 1e500L}, {"1e500", 1e500L},
    };
    for (const Case& c : cases) {
        auto v = ParseNumber(Cp1251View(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        // Comparing the ratio with 1 makes the tolerance relative, and dividing before the cast
        // keeps 1e500 within reach. Zero is compared directly.
        EXPECT_NEAR(static_cast<double>(*v / (c.value == 0 ? 1 : c.value)), c.value == 0 ? 0.0 : 1.0, 1e-15) << c.text;
    }
}

TEST(TextToNumber, TextsThatDoNotConvertGiveTheDefault) {
    const char* texts[] = {"", " ", "abc", "1,5", "\t1", "1\t", "1.2.3", "e5", "--1", "+", "-", "1e5000",
                           "1 2", "1e3x", "0x10", "1.5e-3.2", "$1F"};
    for (const char* t : texts) {
        EXPECT_FALSE(ParseNumber(Cp1251View(t)).has_value()) << t;
        EXPECT_EQ(TextToNumber(Cp1251View(t), -1), -1) << t;
        // A second default shows that the result follows the argument and is not a fixed -1.
        EXPECT_EQ(TextToNumber(Cp1251View(t), 0), 0) << t;
    }
}

TEST(TextToNumber, StoringBeyondADoubleOverflows) {
    EXPECT_EQ(StoreDouble(TextToNumber(Cp1251View("12.5"), 0)), 12.5);
    EXPECT_EQ(StoreDouble(TextToNumber(Cp1251View("1e308"), 0)), 1e308);
    try {
        StoreDouble(TextToNumber(Cp1251View("1e400"), 0));
        FAIL() << "no overflow";
    } catch (const FloatingPointOverflow& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    EXPECT_THROW(StoreDouble(TextToNumber(Cp1251View("-1e309"), 0)), FloatingPointOverflow);
    // Far past the extended range too.
    EXPECT_THROW(StoreDouble(TextToNumber(Cp1251View(std::string(5000, '9') + "e500"), 0)), FloatingPointOverflow);
    // Too small is not an overflow: it becomes zero.
    EXPECT_EQ(StoreDouble(TextToNumber(Cp1251View("1e-500"), 0)), 0.0);
}

TEST(TextToNumber, StoringRoundsToTheNearestDoubleBeforeItOverflows) {
    // Just above the largest double, yet nearer to it than to the next power:
    // stored as the largest double, as the FPU stores it.
    for (const char* text : {"1.7976931348623158e308", "-1.797693134862315807e308"}) {
        const double stored = StoreDouble(TextToNumber(Cp1251View(text), 0));
        EXPECT_EQ(std::fabs(stored), DBL_MAX) << text;
    }
    // The halfway point to the next power of two is about 1.7976931348623158079e308, so a text
    // ending in 807 above rounds down and 808 here overflows.
    for (const char* text : {"1.797693134862315808e308", "-1.7976931348623159e308"})
        EXPECT_THROW(StoreDouble(TextToNumber(Cp1251View(text), 0)), FloatingPointOverflow) << text;
}
