/*
 * Exercises the dynamic Value type with its Dictionary and Array containers: ordered dictionaries
 * with order-blind equality, and typed lookups that answer null on a type mismatch. It covers
 * lenient numeric reads that take a leading number from text and strict conversions that refuse
 * anything but numbers and booleans. It also pins the exact description text for leaves and nested
 * collections.
 */
#include "kit/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kit;

TEST(ValueTest, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    // After the edits the order is b, a, c, d. Setting the existing key a keeps its slot and only
    // swaps its value, while the new key d goes to the end.
    Dictionary d{{"b", 1}, {"a", 2}, {"c", 3}};
    d.set("a", "two");
    d.set("d", 4);
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a", "c", "d"}));
    ASSERT_NE(d.find("a"), nullptr);
    EXPECT_EQ(*d.find("a"), Value("two"));

    // remove reports whether the key was there, so a second removal of the same key answers false.
    EXPECT_TRUE(d.remove("b"));
    EXPECT_FALSE(d.remove("b"));
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "c", "d"}));

    // Repeated keys in a literal: the last value wins at the first position.
    Dictionary repeated{{"k", 1}, {"x", 0}, {"k", 2}};
    EXPECT_EQ(repeated.keys(), (std::vector<std::string>{"k", "x"}));
    EXPECT_EQ(*repeated.find("k"), Value(2));
}

TEST(ValueTest, DictionaryEqualityIgnoresOrderButNotContent) {
    const Dictionary a{{"x", 1}, {"y", Array{1, "z"}}};
    EXPECT_EQ(a, (Dictionary{{"y", Array{1, "z"}}, {"x", 1}}));
    EXPECT_NE(a, (Dictionary{{"x", 1}}));
    EXPECT_NE(a, (Dictionary{{"x", 1}, {"y", Array{1, "Z"}}}));
    EXPECT_NE(a, (Dictionary{{"x", 1}, {"w", Array{1, "z"}}}));
    // A null value is not a missing key.
    EXPECT_NE((Dictionary{{"x", nullptr}}), Dictionary{});
    // get returns a pointer to the stored null value, which differs from the nullptr it returns
    // for an absent key.
    EXPECT_NE(Value(Dictionary{{"x", nullptr}}).get("x"), nullptr);
    EXPECT_EQ(Value(Dictionary{}).get("x"), nullptr);
}

TEST(ValueTest, LookupsAnswerOnlyMatchingTypes) {
    const Value v(Dictionary{{"name", "Sydney"}, {"n", 3}, {"null", nullptr}});
    ASSERT_NE(v.getString("name"), nullptr);
    EXPECT_EQ(*v.getString("name"), "Sydney");
    EXPECT_EQ(v.getString("n"), nullptr);
    EXPECT_EQ(v.getString("null"), nullptr);
    EXPECT_EQ(v.getString("missing"), nullptr);
    EXPECT_EQ(Value("text").get("name"), nullptr);
    EXPECT_EQ(Value(Array{}).getString("name"), nullptr);
}

struct NumberCase {
    Value value;
    double asDouble;
    float asFloat;
    std::int64_t asInteger;
    bool asBool;
};

TEST(ValueTest, LenientReadsFollowThePlatform) {
    const double big = 1e30;
    const std::vector<NumberCase> cases = {
        {Value("12.5abc"), 12.5, 12.5f, 12, true},
        {Value("  -33.868abc"), -33.868, -33.868f, -33, true},
        {Value("116.397128"), 116.397128, 116.397128f, 116, true},
        {Value("abc"), 0, 0, 0, false},
        {Value(""), 0, 0, 0, false},
        {Value("YES"), 0, 0, 0, true},
        {Value("true"), 0, 0, 0, true},
        {Value("no"), 0, 0, 0, false},
        {Value("0"), 0, 0, 0, false},
        {Value("  +007"), 7, 7, 7, true},
        {Value("-0.5"), -0.5, -0.5f, 0, false},
        {Value(42), 42, 42, 42, true},
        {Value(-7.9), -7.9, -7.9f, -7, true},
        {Value(0.0), 0, 0, 0, false},
        {Value(big), big, float(big), std::numeric_limits<std::int64_t>::max(), true},
        {Value(-1e300), -1e300, -std::numeric_limits<float>::infinity(),
         std::numeric_limits<std::int64_t>::min(), true},
        {Value(true), 1, 1, 1, true},
        {Value(false), 0, 0, 0, false},
        {Value(nullptr), 0, 0, 0, false},
        {Value(Array{1}), 0, 0, 0, false},
        {Value(Dictionary{{"a", 1}}), 0, 0, 0, false},
        {Value(Date{5}), 0, 0, 0, false},
        {Value(Data{1}), 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.doubleValue(), c.asDouble);
        EXPECT_EQ(c.value.floatValue(), c.asFloat);
        EXPECT_EQ(c.value.integerValue(), c.asInteger);
        EXPECT_EQ(c.value.boolValue(), c.asBool);
    }
}

TEST(ValueTest, NumberConversionsRefuseNonNumbers) {
    EXPECT_EQ(Value(3).toDouble(), 3.0);
    EXPECT_EQ(Value(2.75).toInteger(), 2);
    EXPECT_EQ(Value(-2.75).toInteger(), -2);
    EXPECT_EQ(Value(true).toInteger(), 1);
    EXPECT_EQ(Value(0).toBool(), false);
    EXPECT_EQ(Value(std::nan("")).toInteger(), 0);
    EXPECT_EQ(Value(-1e300).toInteger(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Value("3").toDouble(), std::nullopt);
    EXPECT_EQ(Value(nullptr).toInteger(), std::nullopt);
    EXPECT_EQ(Value(Date{1}).toBool(), std::nullopt);
    EXPECT_TRUE(Value(true).isNumber());
    EXPECT_FALSE(Value("1").isNumber());
}

// Whole-valued doubles drop the fraction (40.0 prints 40), and booleans print as 1 and 0. Dates
// print in UTC with fractional seconds floored, so -1.5 prints two seconds before the epoch. Data
// prints as lowercase hex in groups of four bytes, so six bytes give groups of 4 and 2.
TEST(ValueTest, DescriptionOfLeaves) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value("plain text, as it is"), "plain text, as it is"},
        {Value(""), ""},
        {Value(-12), "-12"},
        {Value(40.0), "40"},
        {Value(151.2086), "151.2086"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(nullptr), "<null>"},
        {Value(Date{0}), "1970-01-01 00:00:00 +0000"},
        {Value(Date{1781361296.75}), "2026-06-13 14:34:56 +0000"},
        {Value(Date{951782400}), "2000-02-29 00:00:00 +0000"},
        {Value(Date{-1.5}), "1969-12-31 23:59:58 +0000"},
        {Value(Data{}), "<>"},
        {Value(Data{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}), "<0a1b2c3d 4e5f>"},
        {Value(Data{0, 1, 2, 3, 4, 5, 6, 0xff}), "<00010203 040506ff>"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(value.description(), expected);
    }
}

TEST(ValueTest, DescriptionOfCollectionsUsesTheOldStyleForm) {
    EXPECT_EQ(Value(Array{}).description(), "(\n)");
    EXPECT_EQ(Value(Dictionary{}).description(), "{\n}");
    EXPECT_EQ(Value(Array{"a", 1, 2.5}).description(), "(\n    a,\n    1,\n    2.5\n)");

    // Keys come out sorted; texts outside [A-Za-z0-9_./] are quoted, with
    // quotes, backslashes and line breaks escaped and non-ASCII as \U.
    const Value place(Dictionary{
        {"name", "Opera House"},
        {"lat", -33.8568},
        {"lng", 151.2153},
        {"city", "悉尼"},
        {"path", "a/b_c.d"},
        {"empty", ""},
        {"quote", "say \"hi\"\\\n"},
        {"none", nullptr},
        {"flag", true},
        {"raw", Data{1, 2}},
        {"when", Date{0}},
        {"emoji", "\xF0\x9F\x98\x80"},
    });
    // A text stays unquoted only when every character is in the safe set: -33.8568 is quoted for
    // its minus sign, while 151.2153 is not. <null> and the date texts are quoted too. Non-ASCII
    // text is escaped one UTF-16 unit at a time, so the emoji's one code point becomes a surrogate
    // pair.
    EXPECT_EQ(place.description(),
              "{\n"
              "    city = \"\\U6089\\U5c3c\";\n"
              "    emoji = \"\\Ud83d\\Ude00\";\n"
              "    empty = \"\";\n"
              "    flag = 1;\n"
              "    lat = \"-33.8568\";\n"
              "    lng = 151.2153;\n"
              "    name = \"Opera House\";\n"
              "    none = \"<null>\";\n"
              "    path = a/b_c.d;\n"
              "    quote = \"say \\\"hi\\\"\\\\\\n\";\n"
              "    raw = <0102>;\n"
              "    when = \"1970-01-01 00:00:00 +0000\";\n"
              "}");
}

TEST(ValueTest, DescriptionIndentsNestedCollections) {
    const Value nested(Dictionary{
        {"list", Array{1, Array{}, Dictionary{{"k", "v"}}}},
        {"inner", Dictionary{{"deep", Array{"x"}}}},
        {"key with space", 0},
    });
    // A nested collection opens on its key's line, with its own depth's indentation (four spaces
    // per level) inserted before the bracket. Its items sit one level deeper and it closes at its
    // own depth. The key with spaces is quoted and sorts before list.
    EXPECT_EQ(nested.description(),
              "{\n"
              "    inner =     {\n"
              "        deep =         (\n"
              "            x\n"
              "        );\n"
              "    };\n"
              "    \"key with space\" = 0;\n"
              "    list =     (\n"
              "        1,\n"
              "                (\n"
              "        ),\n"
              "                {\n"
              "            k = v;\n"
              "        }\n"
              "    );\n"
              "}");
}

}  // namespace
