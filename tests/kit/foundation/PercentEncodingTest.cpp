/*
 * Tests PercentEncoding::encode and decode. encode escapes every byte except ASCII letters, digits
 * and the marks passed in. decode takes Decoding options that keep malformed escapes as written or
 * make the result nullopt, and that choose whether plus means space.
 */
#include "kit/foundation/PercentEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kit::PercentEncoding;

TEST(PercentEncodingTest, KeepsLettersDigitsAndTheNamedMarksOnly) {
    struct Case {
        std::string text;
        std::string_view kept;
        const char* expected;
    };
    const Case cases[] = {
        {"a-b.c_d~e/f?g", PercentEncoding::kUnreserved, "a-b.c_d~e%2Ff%3Fg"},
        {"a-b.c_d~e/f?g", "-._~/?", "a-b.c_d~e/f?g"},
        {"a b+c", "", "a%20b%2Bc"},
        // Every byte of a non-ASCII character, upper-case digits; a NUL is
        // escaped even when the kept marks are given as a C text.
        {"\xe5\x8c\x97", PercentEncoding::kUnreserved, "%E5%8C%97"},
        {std::string("a\0b", 3), std::string_view("-\0", 2), "a%00b"},
        {"%", "%", "%"},
        {"", "", ""},
    };
    // Escapes are a percent sign and two upper-case hex digits per byte, so / becomes %2F and a
    // space %20.
    for (const Case& c : cases) EXPECT_EQ(PercentEncoding::encode(c.text, c.kept), c.expected) << c.text;
}

TEST(PercentEncodingTest, DecodesEscapesAndTreatsMalformedOnesAsAsked) {
    using Malformed = PercentEncoding::Malformed;
    struct Case {
        const char* text;
        PercentEncoding::Decoding how;
        std::optional<std::string> expected;
    };
    // Lower-case hex decodes too. By default %%, %zz, %4 and a trailing % stay as written, Refuse
    // turns any of them into nullopt, and + stays + unless the second Decoding field is true.
    const Case cases[] = {
        {"a%2Cb%2cc", {}, "a,b,c"},
        {"%E5%8C%97", {}, "\xe5\x8c\x97"},
        {"50%%zz%4%", {}, "50%%zz%4%"},
        {"50%%zz%4%", {Malformed::Refuse}, std::nullopt},
        {"%4", {Malformed::Refuse}, std::nullopt},
        {"a+b%2B", {}, "a+b+"},
        {"a+b%2B", {Malformed::Keep, true}, "a b+"},
        {"%00", {}, std::string("\0", 1)},
        {"", {Malformed::Refuse}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentEncoding::decode(c.text, c.how), c.expected) << c.text;
    // Round trip of every byte.
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    // Letters and digits pass through and every other byte is escaped, so decode must restore all
    // 256 bytes, NUL and high bytes included.
    EXPECT_EQ(PercentEncoding::decode(PercentEncoding::encode(all, "")), all);
}

}  // namespace
