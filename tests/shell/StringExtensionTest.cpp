/*
 * Tests of StringExtension's static text helpers. They cover containment with optional or object
 * needles, trimming, substring removal, URL escaping and a URL pattern, case conversion, file
 * names from paths, customer attribute JSON lists, a 24-hour countdown in plain and attributed
 * form, and measured text size. Each test calls the helpers directly with tables of inputs and
 * expected results; only the last two need kit fonts.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Font.h"
#include "kit/ui/TextMeasure.h"
#include "shell/StringExtension.h"

namespace {

using SE = StringExtension;

TEST(StringExtensionTest, ContainmentToleratesMissingArguments) {
    EXPECT_TRUE(SE::rangeOfWithString("北京市", "市"));
    EXPECT_TRUE(SE::rangeOfWithString("北京市朝阳区", std::string("朝阳")));
    // Matching works on whole UTF-8 sequences, so an emoji followed by text is found.
    EXPECT_TRUE(SE::rangeOfWithString("a😀b", "😀b"));
    EXPECT_FALSE(SE::rangeOfWithString("北京市", "上海"));
    EXPECT_FALSE(SE::rangeOfWithString("北京市", std::nullopt));
    EXPECT_FALSE(SE::rangeOfWithString("北京市", ""));
    // An empty needle never matches, even in an empty string, unlike std::string::find, which
    // finds it at position 0.
    EXPECT_FALSE(SE::rangeOfWithString("", ""));
    const std::optional<std::string> nil;
    EXPECT_FALSE(SE::rangeOfWithString("北京市", nil));

    // Objects: only a non-empty text can match.
    const kit::Value nullObject;
    const kit::Value number(5);
    const kit::Value numberText("5");
    const kit::Value list(kit::Array{kit::Value("市")});
    const kit::Value text("市");
    // Among objects, only a non-empty text matches: the number 5 fails while the text "5" matches
    // the trailing 5.
    EXPECT_FALSE(SE::rangeOfWithString("北京市5", static_cast<const kit::Value*>(nullptr)));
    EXPECT_FALSE(SE::rangeOfWithString("北京市5", &nullObject));
    EXPECT_FALSE(SE::rangeOfWithString("北京市5", &number));
    EXPECT_FALSE(SE::rangeOfWithString("北京市5", &list));
    EXPECT_TRUE(SE::rangeOfWithString("北京市5", &numberText));
    EXPECT_TRUE(SE::rangeOfWithString("北京市5", &text));
}

// trimmingWhiteSpace takes blanks, tabs and the other space separators off
// both ends and keeps line breaks; trimmingWhiteSpaceAndNewlines takes the
// line breaks too.
TEST(StringExtensionTest, TrimmingRemovesWhiteSpaceAndOnRequestLineBreaks) {
    struct Case {
        const char* in;
        const char* out;
        const char* withNewlines;
    };
    // trimmingWhiteSpace stops at the first line break from either end, so " \n\t " loses the
    // blanks and tab around it and leaves "\n". The no-UTF-8 byte stops trimming from the front,
    // but its trailing blank and break still go.
    const Case cases[] = {
        {" a b\t", "a b", "a b"},
        {"\t\t北京 市 ", "北京 市", "北京 市"},
        {"name\n", "name\n", "name"},
        {"\n name", "\n name", "name"},
        {"\r\n name \v\f", "\r\n name \v\f", "name"},
        {"\u0085x\u2028\u2029", "\u0085x\u2028\u2029", "x"},  // NEL, line and paragraph separators
        {"\u3000北京\u3000", "北京", "北京"},                      // ideographic space
        {"\u3000北京\n市\u3000", "北京\n市", "北京\n市"},            // breaks inside stay
        {"\u00a0x\u00a0", "x", "x"},                              // no-break space
        {"\u200bx", "\u200bx", "\u200bx"},                         // a zero-width space is no white space
        {"\xFF \n", "\xFF \n", "\xFF"},  // a byte that is no UTF-8 is kept, not decoded past
        {"😀 ", "😀", "😀"},
        {" \t ", "", ""},
        {" \n\t ", "\n", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SE::trimmingWhiteSpace(c.in), c.out) << c.in;
        EXPECT_EQ(SE::trimmingWhiteSpaceAndNewlines(c.in), c.withNewlines) << c.in;
    }
}

// Occurrences are removed left to right without overlap, so "aaa" minus "aa" leaves "a"; an empty
// pattern returns the input.
TEST(StringExtensionTest, CombineRemovesEveryOccurrence) {
    EXPECT_EQ(SE::combineString("138-0013-8000", "-"), "13800138000");
    EXPECT_EQ(SE::combineString("北-京--市", "-"), "北京市");
    EXPECT_EQ(SE::combineString("+86 +86138", "+86"), " 138");
    EXPECT_EQ(SE::combineString("aaa", "aa"), "a");
    EXPECT_EQ(SE::combineString("abc", ""), "abc");
}

TEST(StringExtensionTest, UrlEscapes) {
    // Everything but letters, digits and -._~ is escaped.
    EXPECT_EQ(SE::urlEncode("a b&c=d/e?f"), "a%20b%26c%3Dd%2Fe%3Ff");
    EXPECT_EQ(SE::urlEncode("北京"), "%E5%8C%97%E4%BA%AC");
    EXPECT_EQ(SE::urlEncode("A-z_0.9~"), "A-z_0.9~");
    // "%20" itself round-trips because its percent sign is encoded as %25.
    for (const std::string text : {"北京 市 😀", "a+b%20", ""}) {
        EXPECT_EQ(SE::urlDecode(SE::urlEncode(text)), text) << text;
    }
    // Lowercase hex is accepted and + is not turned into a blank.
    EXPECT_EQ(SE::urlDecode("%e5%8c%97+x"), "北+x");
    // A truncated escape, a non-hex digit or bytes that are not UTF-8 all give nullopt rather than
    // partial text.
    EXPECT_EQ(SE::urlDecode("100%"), std::nullopt);
    EXPECT_EQ(SE::urlDecode("%4"), std::nullopt);
    EXPECT_EQ(SE::urlDecode("%zz"), std::nullopt);
    EXPECT_EQ(SE::urlDecode("%FF"), std::nullopt);  // not UTF-8
}

TEST(StringExtensionTest, UrlPattern) {
    struct Case {
        const char* text;
        bool isUrl;
    };
    // Only http or https with two slashes is accepted. The host needs at least two non-empty
    // dot-separated labels with no trailing dot, and labels may hold -, _ and non-ASCII letters. A
    // fragment, a blank or a leading blank rejects the text.
    const Case cases[] = {
        {"http://example.com", true},
        {"https://www.example.com/a/b.html?x=1&y=%20", true},
        {"http://a-b.c_d.cn/", true},
        {"http://例子.中国/路径", true},
        {"http://localhost", false},  // one label
        {"http://.com", false},
        {"http://a..com", false},
        {"http://a.com.", false},
        {"ftp://example.com", false},
        {"http:/example.com", false},
        {"http://example.com/a#frag", false},
        {"http://exa mple.com", false},
        {" http://example.com", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SE::isUrl(c.text), c.isUrl) << c.text;
}

TEST(StringExtensionTest, CaseConversions) {
    struct Case {
        const char* in;
        const char* underline;
        const char* camel;
    };
    // Each uppercase ASCII letter becomes _ plus its lowercase, so "Name" becomes "_name". Each
    // underscore is dropped and the next letter upper-cased, so "a__b" becomes "aB" and "_a_"
    // becomes "A".
    const Case cases[] = {
        {"userName", "user_name", "userName"},
        {"Name", "_name", "Name"},
        {"user_name", "user_name", "userName"},
        {"a__b", "a__b", "aB"},
        {"_a_", "_a_", "A"},
        {"名字Name", "名字_name", "名字Name"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SE::underlineFromCamel(c.in), c.underline) << c.in;
        EXPECT_EQ(SE::camelFromUnderline(c.in), c.camel) << c.in;
    }
    EXPECT_EQ(SE::firstCharLower("UserName"), "userName");
    EXPECT_EQ(SE::firstCharUpper("userName"), "UserName");
    // Upper-casing reaches non-ASCII letters such as é and leaves characters without case alone.
    EXPECT_EQ(SE::firstCharUpper("élan"), "Élan");
    EXPECT_EQ(SE::firstCharUpper("北京"), "北京");
    EXPECT_EQ(SE::firstCharLower(""), "");
}

TEST(StringExtensionTest, FileNameFromPath) {
    struct Case {
        std::optional<std::string> in;
        std::optional<std::string> out;
    };
    // The result is the last component after a trailing slash is dropped, cut at its first dot. So
    // "photo.large.jpg" gives "photo", a dot in a directory is ignored, and ".hidden" gives an
    // empty name.
    const Case cases[] = {
        {"images/photo.large.jpg", "photo"},
        {"http://host/a/b/头像.png", "头像"},
        {"photo", "photo"},
        {"a.b/c", "c"},
        {"dir/file.txt/", "file"},
        {".hidden", ""},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SE::stringWithUrlStr(c.in), c.out) << c.in.value_or("(nil)");
    }
}

TEST(StringExtensionTest, CustomerAttributeLists) {
    const std::string json =
        R"([{"mobile":"138-0013-8000"},{"default":"x"},{"work":"010-1234"},"odd",{"fax":7}])";
    // Each object gives its value with dashes removed and numbers turned into text. The "default"
    // entry and non-object elements are skipped, leaving three of the five entries.
    const auto values = SE::transferCustomerAttributeValueToArrayFiltered(json);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(*values, (std::vector<std::string>{"13800138000", "0101234", "7"}));

    // The filtered elements keep the objects themselves, raw, in order, with the same two skips.
    const auto elements = SE::transferCustomerAttributeToArrayFiltered(json);
    ASSERT_TRUE(elements.has_value());
    ASSERT_EQ(elements->size(), 3u);
    EXPECT_EQ(*(*elements)[0].getString("mobile"), "138-0013-8000");
    EXPECT_EQ(*(*elements)[1].getString("work"), "010-1234");

    // Unfiltered parsing keeps all five elements, the bare string included.
    const auto parsed = SE::transferCustomerAttributeToArray(json);
    ASSERT_TRUE(parsed && parsed->isArray());
    EXPECT_EQ(parsed->asArray()->size(), 5u);

    // An absent, empty or malformed text, or a top-level object instead of a list, gives nullopt
    // from both filtered forms.
    for (const std::optional<std::string>& bad :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("[{"), std::optional<std::string>(R"({"a":"b"})")}) {
        EXPECT_FALSE(SE::transferCustomerAttributeValueToArrayFiltered(bad).has_value());
        EXPECT_FALSE(SE::transferCustomerAttributeToArrayFiltered(bad).has_value());
    }
    EXPECT_FALSE(SE::transferCustomerAttributeToArray(std::nullopt).has_value());
    EXPECT_FALSE(SE::transferCustomerAttributeToArray("").has_value());
}

TEST(StringExtensionTest, CountdownText) {
    struct Case {
        std::int64_t elapsed;
        std::optional<std::string> text;
    };
    // The remainder 86400 - elapsed is shown in hours while it is at least a whole hour, then in
    // minutes, then in seconds. Worked: 3599 left gives 59 minutes and 60 left gives 1 minute. A
    // negative remainder gives nullopt.
    const Case cases[] = {
        {0, "距离下次更换名称还有 24 小时"},
        {3600, "距离下次更换名称还有 23 小时"},
        {86400 - 3599, "距离下次更换名称还有 59 分钟"},
        {86400 - 60, "距离下次更换名称还有 1 分钟"},
        {86400 - 59, "距离下次更换名称还有 59 秒"},
        {86400 - 1, "距离下次更换名称还有 1 秒"},
        {86400, "距离下次更换名称还有 0 秒"},
        {86401, std::nullopt},
        {INT64_MAX, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SE::tgetShakeTimeWithElapsedSeconds(c.elapsed), c.text) << c.elapsed;
    }
    // Far in the past: a large count of hours, no overflow.
    const auto past = SE::tgetShakeTimeWithElapsedSeconds(INT64_MIN);
    ASSERT_TRUE(past.has_value());
    // 86400 - INT64_MIN exceeds int64, yet the count shown is (2^63 + 86400) / 3600 rounded down,
    // so the remainder is computed without wrapping.
    EXPECT_NE(past->find(" 2562047788015239 小时"), std::string::npos) << *past;
}

TEST(StringExtensionTest, CountdownBoldsTheNumberByUtf16Range) {
    const auto text = SE::getShakeTimeWithElapsedSeconds(0);
    ASSERT_TRUE(text.has_value());
    // The attributed form breaks the line before the word that follows the fixed prefix.
    EXPECT_EQ(text->string(), "距离下次更换名称\n还有 24 小时");
    // "距离下次更换名称\n还有" is 11 UTF-16 units (31 bytes): " 24 " covers 11-14.
    const std::vector<kit::AttributedString::Run> expected = {
        {kit::TextRange{0, 11}, kit::TextAttributes{}},
        {kit::TextRange{11, 4}, kit::TextAttributes{std::nullopt, kit::Font::boldSystemFont(16)}},
        {kit::TextRange{15, 2}, kit::TextAttributes{}},
    };
    // The runs must tile the whole string: 11 + 4 + 2 = 17 UTF-16 units, the bold run taking the
    // number with its blanks at 16 points.
    EXPECT_EQ(text->runs(), expected);
    EXPECT_FALSE(SE::getShakeTimeWithElapsedSeconds(86401).has_value());
}

TEST(StringExtensionTest, MeasuredSizeKeepsWholeLinesWithinTheMaximum) {
    const kit::Font font = kit::Font::systemFont(14);
    const kit::TextAttributes attributes{std::nullopt, font};
    const std::string text = "我们的客户遍布全国各地，地址和电话号码都要写清楚。";
    const double line = font.lineHeight();

    const kit::Size free = SE::stringWithStr(text, kit::Size{100, 1000}, attributes);
    // One point of slack allows for rounding of the measured width.
    EXPECT_LE(free.width, 101);
    ASSERT_GT(free.height, 2 * line);  // wraps to several lines

    const kit::Size twoLines = SE::stringWithStr(text, kit::Size{100, 2.5 * line}, attributes);
    // A maximum height of 2.5 lines allows only whole lines, so the size equals a two-line
    // measurement.
    EXPECT_EQ(twoLines, kit::TextMeasure::measure(text, font, 100, 2));
    // A maximum lower than one line still shows (and measures) one line.
    const kit::Size tight = SE::stringWithStr(text, kit::Size{100, line / 2}, attributes);
    EXPECT_EQ(tight, kit::TextMeasure::measure(text, font, 100, 1));
    EXPECT_GT(tight.height, 0);

    // No font given: the 12-point system font.
    EXPECT_EQ(SE::stringWithStr("abc", kit::Size{500, 100}, {}),
              kit::TextMeasure::measure("abc", kit::Font::systemFont(12), 500, 0));
    // Empty text measures zero in both dimensions, not one empty line.
    EXPECT_EQ(SE::stringWithStr("", kit::Size{500, 100}, attributes), (kit::Size{0, 0}));
}

}  // namespace
