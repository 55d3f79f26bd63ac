/*
 * Exercises Json::parse and Json::write over the kit Value model. The tests cover which Value kind
 * each JSON token becomes, rejection of malformed text with an error message, nesting depth, and
 * round trips in compact and pretty form. They also cover refusal to write values JSON cannot
 * represent. Both directions answer std::nullopt instead of a partial result. Dictionaries keep
 * their insertion order, and integers and reals stay distinct kinds across a round trip.
 */
#include "kit/foundation/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kit;

// One document carries every token kind: both int64 limits, a number past that range, escapes
// including a UTF-16 surrogate pair, null, and empty nested containers.
TEST(JsonTest, ParsesTypesAsTheyAre) {
    const auto v = Json::parse(
        R"({"status":1,"lat":-33.8688,"whole":40.0,"big":9223372036854775807,)"
        R"("huge":18446744073709551615,"neg":-9223372036854775808,"ok":true,"none":null,)"
        R"("name":"\u60c9\u5c3c \ud83d\ude00 \"q\"\n","list":[1,[],{}]})");
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->isDictionary());
    EXPECT_TRUE(v->get("status")->isInteger());
    EXPECT_EQ(*v->get("status"), Value(1));
    EXPECT_EQ(*v->get("lat"), Value(-33.8688));
    // A number written with a point is a real even when it is whole.
    EXPECT_TRUE(v->get("whole")->isReal());
    EXPECT_EQ(*v->get("big"), Value(std::numeric_limits<long long>::max()));
    EXPECT_EQ(*v->get("neg"), Value(std::numeric_limits<long long>::min()));
    // Past the integer range: a real, not a wrapped integer.
    EXPECT_TRUE(v->get("huge")->isReal());
    // 18446744073709551615 (2^64 - 1) has no exact double; both sides round to the same nearest
    // double, 2^64, so the comparison holds.
    EXPECT_EQ(v->get("huge")->doubleValue(), 18446744073709551615.0);
    EXPECT_EQ(*v->get("ok"), Value(true));
    // null is the null object, present under its key.
    ASSERT_NE(v->get("none"), nullptr);
    EXPECT_TRUE(v->get("none")->isNull());
    // get tells an absent key (nullptr) apart from a key present with JSON null (a Value whose
    // isNull is true).
    EXPECT_EQ(v->get("missing"), nullptr);
    EXPECT_EQ(*v->getString("name"), "\xE6\x83\x89\xE5\xB0\xBC \xF0\x9F\x98\x80 \"q\"\n");
    EXPECT_EQ(*v->get("list"), Value(Array{1, Array{}, Dictionary{}}));
    // The document's key order is kept.
    EXPECT_EQ(v->asDictionary()->keys(),
              (std::vector<std::string>{"status", "lat", "whole", "big", "huge", "neg", "ok", "none",
                                        "name", "list"}));
}

TEST(JsonTest, ParsesTopLevelScalars) {
    EXPECT_EQ(Json::parse("  42 "), Value(42));
    EXPECT_EQ(Json::parse("\"x\""), Value("x"));
    EXPECT_EQ(Json::parse("null"), Value(nullptr));
    EXPECT_EQ(Json::parse("-0.5e1"), Value(-5.0));
}

// Each input breaks one rule of strict JSON. Among them are trailing commas, single quotes, bare
// keys, leading zeros, and a point missing digits on one side. Others are NaN and Infinity words,
// a number too large for a double, raw control bytes or invalid UTF-8 inside strings, and an
// unpaired surrogate. The rest are trailing content, comments, an embedded NUL, and 100000 open
// brackets.
TEST(JsonTest, MalformedInputAnswersNulloptWithAMessage) {
    const std::vector<std::string> inputs = {
        "",
        "   ",
        "{",
        "[1,2",
        "{\"a\":1,}",
        "[1,]",
        "{'a':1}",
        "{a:1}",
        "[1] [2]",
        "{\"a\" 1}",
        "nul",
        "True",
        "01",
        "1.",
        ".5",
        "NaN",
        "Infinity",
        "1e400",
        "\"unterminated",
        "\"bad escape \\x\"",
        "\"lone surrogate \\ud800\"",
        "\"tab\tinside\"",
        std::string("\"bad utf8 \xC3\x28\""),
        std::string("[1,\0 2]", 7),
        "<html>502 Bad Gateway</html>",
        "// comment\n{}",
        std::string(100000, '['),
    };
    for (const auto& input : inputs) {
        std::string error;
        // Only the first 40 characters go into the failure message, so the 100000-bracket input
        // does not flood the log.
        EXPECT_EQ(Json::parse(input, &error), std::nullopt) << input.substr(0, 40);
        // Every refusal must also explain itself through the error string passed in.
        EXPECT_FALSE(error.empty()) << input.substr(0, 40);
    }
    // Without an error pointer, too.
    EXPECT_EQ(Json::parse("{"), std::nullopt);
}

// 200 levels of nested arrays must parse, so any depth limit the parser keeps lies above 200.
TEST(JsonTest, NestingWithinTheLimitParses) {
    std::string deep(200, '[');
    deep += std::string(200, ']');
    EXPECT_TRUE(Json::parse(deep));
}

// The value holds what a writer most easily gets wrong: unsorted key order, the empty key, quotes,
// backslashes, control bytes and multi-byte UTF-8. It also holds whole reals (40.0), reals needing
// exponents (1e21, 1e-7) and the int64 minimum.
TEST(JsonTest, RoundTripKeepsValuesTypesAndOrder) {
    const Value original(Dictionary{
        {"z", "last first"},
        {"a", Array{1, -2, 2.5, -0.25, 40.0, 1e21, 1e-7, true, false, nullptr}},
        {"unicode", "上海 \xF0\x9F\x98\x80 \"quoted\" back\\slash \x01\x1f/"},
        {"nested", Dictionary{{"inner", Array{Dictionary{}, Array{}}}, {"n", nullptr}}},
        {"", "empty key"},
        {"min", std::numeric_limits<long long>::min()},
    });
    for (bool pretty : {false, true}) {
        SCOPED_TRACE(pretty);
        const auto text = Json::write(original, pretty);
        ASSERT_TRUE(text);
        const auto back = Json::parse(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, original);
        EXPECT_EQ(back->asDictionary()->keys(), original.asDictionary()->keys());
        // Reals stay reals, integers stay integers.
        const Array& a = *back->get("a")->asArray();
        EXPECT_TRUE(a[0].isInteger());
        // a[4] is 40.0, so the written text must keep it distinguishable from the integer 40.
        EXPECT_TRUE(a[4].isReal());
    }
}

// Pretty output indents two spaces per level, puts a space after each colon, and writes empty
// containers as [] or {} on one line. Compact output contains no whitespace.
TEST(JsonTest, WritesCompactAndPrettyForms) {
    const Value v(Dictionary{{"b", 1}, {"a", Array{"x", Dictionary{}}}, {"e", Array{}}});
    EXPECT_EQ(Json::write(v), R"({"b":1,"a":["x",{}],"e":[]})");
    EXPECT_EQ(Json::write(v, true),
              "{\n"
              "  \"b\": 1,\n"
              "  \"a\": [\n"
              "    \"x\",\n"
              "    {}\n"
              "  ],\n"
              "  \"e\": []\n"
              "}");
    EXPECT_EQ(Json::write(Value(Dictionary{}), true), "{}");
    EXPECT_EQ(Json::write(Value("a\"b\\c\n\x01")), R"("a\"b\\c\n\u0001")");
    // Reals are written with a point even when whole, so -0.0 keeps both its sign and its real
    // kind. 151.2086 comes out as the shortest text that reads back, not a longer expansion.
    EXPECT_EQ(Json::write(Value(-0.0)), "-0.0");
    EXPECT_EQ(Json::write(Value(151.2086)), "151.2086");
}

// Each double must come back as a real with the identical value. The list includes whole values
// such as 1e15, 1e16 and 2.0 that could be mistaken for integers, the smallest subnormal, and the
// largest finite double.
TEST(JsonTest, RealsReadBackAsTheSameDoubles) {
    for (double d : {-4.082843, 39.9087, 116.3975, 0.1, 1e15, 1e16, 123456789012345678.0, 5e-324,
                     std::numeric_limits<double>::max(), -std::numeric_limits<double>::min(), 2.0}) {
        const auto text = Json::write(Value(d));
        ASSERT_TRUE(text) << d;
        const auto back = Json::parse(*text);
        ASSERT_TRUE(back && back->isReal()) << *text;
        EXPECT_EQ(*back->toDouble(), d) << *text;
    }
}

// A value is refused if anything in its tree has no JSON form: dates, raw data, non-finite reals,
// or text and keys that are not valid UTF-8.
TEST(JsonTest, RefusesWhatJsonCannotHold) {
    const std::vector<Value> refused = {
        Value(Date{0}),
        Value(Data{1, 2}),
        Value(std::numeric_limits<double>::infinity()),
        Value(std::nan("")),
        Value(Array{1, Dictionary{{"deep", Data{}}}}),
        Value(Dictionary{{"when", Date{1}}}),
        Value(std::string("\xC3\x28 broken UTF-8")),
        Value(Dictionary{{std::string("\xFF"), 1}}),
        // Overlong forms, UTF-16 surrogates, past U+10FFFF, cut short.
        Value(std::string("\xC0\xAF")),
        Value(std::string("\xED\xA0\x80")),
        Value(std::string("\xF4\x90\x80\x80")),
        Value(Array{std::string("ok \xE4\xB8")}),
    };
    for (const auto& v : refused) {
        // Both the compact and the pretty writer must refuse, so neither path can skip the checks.
        EXPECT_EQ(Json::write(v), std::nullopt) << v.description();
        EXPECT_EQ(Json::write(v, true), std::nullopt) << v.description();
    }
}

}  // namespace
