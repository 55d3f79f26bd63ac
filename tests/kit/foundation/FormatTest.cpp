/*
 * Checks the kit formatting and lenient parsing helpers against printf-style results. It covers
 * fixed-decimal text, the shortest text that reads back as the same double, 64-bit integer text,
 * and leading-number parsing into double, int64 and float. It also covers a pattern filler that
 * substitutes string arguments in order. Most tests run a table of rows through one helper and
 * stream the input into the failure message, so a broken row names itself. The number and parse
 * helpers are tied together: every text fmt::number produces must come back through
 * fmt::parseDouble as the identical double.
 */
#include "kit/foundation/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kit;

// One row for fmt::fixed: the input double, the requested number of decimals, and the exact text
// expected back.
struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

// Rows sit on rounding boundaries: binary values just under or over a decimal half, exact ties
// that go to even, negative zero and tiny negatives that keep the minus sign, and a carry that
// adds a digit (999999.9999996 becomes 1000000.000000). The last row shows a negative decimal
// count giving the same text as zero decimals.
TEST(FormatTest, FixedDecimalsRoundLikePrintf) {
    const std::vector<FixedCase> cases = {
        {1.5, 6, "1.500000"},
        {1.23456789, 6, "1.234568"},
        {151.2086, 6, "151.208600"},
        {-33.8688, 6, "-33.868800"},
        // 5e-7 is stored just below the half, 1.5e-6 just above it.
        {0.0000005, 6, "0.000000"},
        {0.0000015, 6, "0.000002"},
        {0.0000025, 6, "0.000003"},
        {-0.0, 6, "-0.000000"},
        {-0.0000004, 6, "-0.000000"},
        {999999.9999996, 6, "1000000.000000"},
        {1e21, 6, "1000000000000000000000.000000"},
        // Exact ties round to even, as printf does.
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.125, 2, "0.12"},
        {1.005, 2, "1.00"},
        {7.0, -3, "7"},
    };
    for (const auto& c : cases) {
        // Streaming the value and decimals after EXPECT_EQ only adds them to the failure message,
        // so a mismatch shows which row failed.
        EXPECT_EQ(fmt::fixed(c.value, c.decimals), c.expected) << c.value << " / " << c.decimals;
    }
}

// The expected texts come from the C library's own snprintf for the same conversion, so thirds,
// coordinates, halves at the sixth place and the largest finite double must match the platform's
// rounding exactly.
TEST(FormatTest, SixDecimalFormsMatchPrintf) {
    const std::vector<double> values = {0.0,       -0.0,        1.0 / 3,     -1.0 / 3,  116.397128,
                                        39.916527, -122.084,    0.0000005,   -0.0000005, 1e-7,
                                        123456.5,  180.0000005, 1.7976931348623157e308};
    for (double v : values) {
        // 512 bytes holds the widest %f result here: the largest double has 309 integer digits,
        // plus sign, point and six decimals.
        char expected[512];
        std::snprintf(expected, sizeof expected, "%f", v);
        EXPECT_EQ(fmt::f(v), expected) << v;
        // With six decimals the text is always at least eight characters ("0.000000"), so the
        // minimum width of 3 never adds padding.
        std::snprintf(expected, sizeof expected, "%3.6f", v);
        EXPECT_EQ(fmt::f3_6(v), expected) << v;
        std::snprintf(expected, sizeof expected, "%.6f", v);
        EXPECT_EQ(fmt::fixed(v, 6), expected) << v;
    }
}

// Both int64 limits are checked because the minimum has no positive counterpart in int64_t, so
// printing digits after negating it would overflow.
TEST(FormatTest, IntegerTexts) {
    EXPECT_EQ(fmt::integer(0), "0");
    EXPECT_EQ(fmt::integer(-42), "-42");
    EXPECT_EQ(fmt::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(fmt::integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

TEST(FormatTest, NumberIsShortestRoundTripText) {
    const std::vector<std::pair<double, const char*>> cases = {
        {40.0, "40"},
        {151.2086, "151.2086"},
        {-33.868, "-33.868"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0, "0"},
        {-0.0, "-0"},
        {100000.0, "100000"},
        {1e16, "10000000000000000"},
        {1e17, "1e+17"},
        {1.5e300, "1.5e+300"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-2.5e-7, "-2.5e-07"},
        {5e-324, "5e-324"},
        {123456789.125, "123456789.125"},
    };
    for (const auto& [value, expected] : cases) {
        const std::string text = fmt::number(value);
        EXPECT_EQ(text, expected);
        // Every expected text must also parse back to exactly the original value; 0.1 + 0.2 needs
        // all seventeen significant digits for that.
        EXPECT_EQ(fmt::parseDouble(text), value) << text;
    }
    // Non-finite values skip the round trip and get fixed lowercase words; NaN could not compare
    // equal to itself anyway.
    EXPECT_EQ(fmt::number(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(fmt::number(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(fmt::number(std::nan("")), "nan");
}

// One text with what both lenient parsers must return: the double from its leading number and the
// int64 from its leading integer digits.
struct ParseCase {
    const char* text;
    double asDouble;
    std::int64_t asInteger;
};

// Both parsers skip leading whitespace, take one optional sign, and read only as far as the text
// still forms a number, giving 0 when nothing does. The integer parse stops at a point or
// exponent, so "-.25e2x" gives -25.0 but 0. An exponent marker with no digits is left unread
// ("1e+" gives 1). Hex, inf and nan are not recognised. Out-of-range doubles become infinities or
// zero, and integers clamp to the int64 limits.
TEST(FormatTest, LenientParsesReadTheLeadingNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<ParseCase> cases = {
        {"151.2086", 151.2086, 151},
        {"  -33.868abc", -33.868, -33},
        {"\t\n+12.5", 12.5, 12},
        {"12.5abc", 12.5, 12},
        {".5", 0.5, 0},
        {"5.", 5.0, 5},
        {"-.25e2x", -25.0, 0},
        {"1e3", 1000.0, 1},
        {"1e", 1.0, 1},
        {"1e+", 1.0, 1},
        {"2E-2", 0.02, 2},
        {"0x1A", 0.0, 0},
        {"abc", 0.0, 0},
        {"", 0.0, 0},
        {"   ", 0.0, 0},
        {"-", 0.0, 0},
        {".", 0.0, 0},
        {"+-1", 0.0, 0},
        {"inf", 0.0, 0},
        {"nan", 0.0, 0},
        {"1,5", 1.0, 1},
        {"007", 7.0, 7},
        {"1e400", inf, 1},
        {"-1e400", -inf, -1},
        {"1e-400", 0.0, 1},
        {"99999999999999999999", 1e20, std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", -1e20, std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775808", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt::parseDouble(c.text), c.asDouble) << '"' << c.text << '"';
        EXPECT_EQ(fmt::parseInteger(c.text), c.asInteger) << '"' << c.text << '"';
    }
    // -0 keeps its sign.
    EXPECT_TRUE(std::signbit(fmt::parseDouble("-0.0")));
}

// parseFloat keeps the same leading-number leniency but rounds the decimal once, straight to
// float. Overflow gives infinity, underflow zero, and text without a leading number zero.
TEST(FormatTest, ParseFloatRoundsOnceToSinglePrecision) {
    EXPECT_EQ(fmt::parseFloat("  -33.868abc"), -33.868f);
    EXPECT_EQ(fmt::parseFloat("151.2086"), 151.2086f);
    EXPECT_EQ(fmt::parseFloat("116.397128"), 116.397128f);
    // Rounding through double first would give the next float up: the
    // decimal lies just below the midpoint of two floats.
    EXPECT_EQ(fmt::parseFloat("1.00000017881393432617187499"), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(fmt::parseFloat("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(fmt::parseFloat("1e-50"), 0.0f);
    EXPECT_EQ(fmt::parseFloat("x1"), 0.0f);
}

// Each conversion is replaced by the next argument text whatever its letter, flags, width or
// precision, and %% becomes a single percent sign.
TEST(FormatTest, FormatReplacesConversionsInOrder) {
    EXPECT_EQ(fmt::format("qel-->%@", {"x"}), "qel-->x");
    EXPECT_EQ(fmt::format("%@,%@", {"116.397128", "39.916527"}), "116.397128,39.916527");
    EXPECT_EQ(fmt::format("lat %f lng %3.6f n=%zd/%ld/%d %s", {"1", "2", "3", "4", "5", "6"}),
              "lat 1 lng 2 n=3/4/5 6");
    EXPECT_EQ(fmt::format("100%% of %d", {"9"}), "100% of 9");
    // Flags, widths and precisions are consumed with the conversion and never format the argument:
    // "b" under %-5d is not padded to five characters.
    EXPECT_EQ(fmt::format("%.6f|%-5d|%lu", {"a", "b", "c"}), "a|b|c");
    // Arguments are inserted as they stand, never read as patterns.
    EXPECT_EQ(fmt::format("%@ and %@", {"%@", "%d"}), "%@ and %d");
    // Missing arguments leave nothing; extra ones are ignored.
    EXPECT_EQ(fmt::format("%@-%@", {"only"}), "only-");
    EXPECT_EQ(fmt::format("plain", {"unused"}), "plain");
    // A percent sign that starts no conversion stands as written.
    EXPECT_EQ(fmt::format("rate 50%", {}), "rate 50%");
    // %y is not a recognised conversion, so it stays as written and the argument is left unused.
    EXPECT_EQ(fmt::format("%y", {"z"}), "%y");
}

}  // namespace
