#include <gtest/gtest.h>

#include "kit/foundation/PercentEncoding.h"
#include "kit/net/FormEncoding.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Url.h"

namespace {

struct Resolution {
    const char* base;
    const char* reference;
    const char* expected;
};

// The reference resolution examples of the URI standard, and the addresses
// this system's clients build.
TEST(UrlTest, ResolvesReferencesAgainstABase) {
    const Resolution cases[] = {
        {"http://a/b/c/d;p?q", "g:h", "g:h"},
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
        {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
        {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
        {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
        // A base without a path: a relative path lands at the root.
        {"http://own.example", "devicelog/create", "http://own.example/devicelog/create"},
        {"http://own.example", "/devicelog/create", "http://own.example/devicelog/create"},
        {"https://places.example/maps/api/place/", "nearbysearch/json?location=1,2&radius=1000&key=K",
         "https://places.example/maps/api/place/nearbysearch/json?location=1,2&radius=1000&key=K"},
        {"https://places.example/maps/api/place/", "/devicelog/create", "https://places.example/devicelog/create"},
        {"http://h:8080/x/", "http://other/y", "http://other/y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::Url::resolve(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
    }
    EXPECT_EQ(kit::Url::resolve("relative/base", "g"), "") << "a base needs a scheme";
}

TEST(UrlTest, TellsWellFormedAddressesAndTheirHost) {
    struct Case {
        const char* text;
        bool wellFormed;
        bool http;
        const char* host;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/a?b=c%2C", true, true, "127.0.0.1"},
        {"HTTPS://User@Example.COM/x", true, true, "example.com"},
        {"http://[::1]:80/", true, true, "::1"},
        {"ftp://example.com/file", true, false, "example.com"},
        {"http:///nohost", true, false, ""},
        {"http://example.com/a b", false, true, "example.com"},
        {"http://example.com/%zz", false, true, "example.com"},
        {"http://example.com/%2", false, true, "example.com"},
        {"http://example.com/\xe5\x8c\x97", false, true, "example.com"},
        {"http://example.com/{x}", false, true, "example.com"},
        {"/path/only", true, false, ""},
        // No address at all: a port that is no number or too large, an IP
        // literal without its closing bracket (these once passed as http
        // addresses of host "h" or "::1"); an escaped host is compared
        // unescaped.
        {"http://h:abc/x", true, false, ""},
        {"http://h:99999/x", true, false, ""},
        {"http://[::1/x", true, false, ""},
        {"http://[::%21]/x", true, false, ""},
        {"http://[fe80::1%25eth0]:8080/", true, true, "fe80::1%eth0"},
        {"http://ex%41mple.COM/", true, true, "example.com"},
        // A ";" belongs to the host, as the transfer reads it.
        {"http://127.0.0.1;.example/", true, true, "127.0.0.1;.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::Url::isWellFormed(c.text), c.wellFormed) << c.text;
        EXPECT_EQ(kit::Url::isHttp(c.text), c.http) << c.text;
        EXPECT_EQ(kit::Url::host(c.text), c.host) << c.text;
    }
    EXPECT_EQ(kit::PercentEncoding::decode("a%2Cb%2Bc%zz%4"), "a,b+c%zz%4");
}

TEST(UrlTest, SplitsReferencesAndNormalisesWhatResolves) {
    auto parts = kit::Url::split("HTTPS://user@[::1]:8443/a/b?q=1#f");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https") << "schemes compare in lower case";
    EXPECT_EQ(parts->userinfo, "user");
    EXPECT_EQ(parts->host, "::1");
    EXPECT_EQ(parts->port, 8443);
    EXPECT_EQ(parts->path, "/a/b");
    EXPECT_EQ(parts->query, "q=1");
    EXPECT_EQ(parts->fragment, "f");
    parts->path = "/c";
    EXPECT_EQ(parts->text(), "https://user@[::1]:8443/c?q=1#f");
    parts->path = "c";
    EXPECT_EQ(parts->text(), "") << "a path that would run into the host";

    auto relative = kit::Url::split("a/b?");
    ASSERT_TRUE(relative);
    EXPECT_FALSE(relative->scheme);
    EXPECT_FALSE(relative->host);
    EXPECT_EQ(relative->query, "") << "an empty query is kept apart from none";
    EXPECT_EQ(kit::Url::split("http://h:abc/"), std::nullopt);

    // Escapes stay escapes, with upper-case digits; escaped unreserved
    // characters are the characters themselves.
    EXPECT_EQ(kit::Url::resolve("http://a/b/", "%7euser/x%2fy?q=%2b%41"), "http://a/b/~user/x%2Fy?q=%2BA");
    EXPECT_EQ(kit::Url::resolve("", "http://a/b/../c"), "http://a/c") << "an absolute reference needs no base";
    EXPECT_EQ(kit::Url::resolve("http://h:abc/", "x"), "") << "a base that is no address";
    EXPECT_EQ(kit::Url::resolve("http://a/", std::string("x\0y", 3)), "");
}

TEST(FormEncodingTest, SortsNamesAndEscapesTheReservedMarks) {
    struct Case {
        kit::Dictionary parameters;
        const char* expected;
    };
    const Case cases[] = {
        {{}, ""},
        // Names in ascending byte order, whatever order they were set in.
        {{{"systemName", "a"}, {"osVersion", "9.3"}, {"deviceid", "D"}, {"pnsToken", ""}},
         "deviceid=D&osVersion=9.3&pnsToken=&systemName=a"},
        {{{"b", "1"}, {"B", "2"}, {"a", "3"}}, "B=2&a=3&b=1"},
        // Every mark of : # [ ] @ ! $ & ' ( ) * + , ; = and the blank is
        // escaped; - . _ ~ / ? stay.
        {{{"q", ":#[]@!$&'()*+,;= "}}, "q=%3A%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%20"},
        {{{"q", "a-b.c_d~e/f?g"}}, "q=a-b.c_d~e/f?g"},
        {{{"q", "%\"<>\\^`{|}"}}, "q=%25%22%3C%3E%5C%5E%60%7B%7C%7D"},
        // UTF-8 bytes, upper-case digits.
        {{{"name", "\xe5\x8c\x97\xe4\xba\xac"}}, "name=%E5%8C%97%E4%BA%AC"},
        {{{"a b", "x"}}, "a%20b=x"},
        // Values that are not text are written as their description; null
        // writes the name alone.
        {{{"n", 42}, {"t", true}}, "n=42&t=1"},
        {{{"gone", kit::Value()}, {"here", "1"}}, "gone&here=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::FormEncoding::encode(c.parameters), c.expected);
    }
}

TEST(FormEncodingTest, LegacyEscapesKeepTheDelimitersUnlikeTheStrictEncoder) {
    struct Case {
        const char* text;
        const char* legacy;
    };
    const Case cases[] = {
        // Delimiters and marks a URL may carry stay as they are.
        {"iosamap://path?a=1&b=2", "iosamap://path?a=1&b=2"},
        {"!#$&'()*+,-./:;=?@_~", "!#$&'()*+,-./:;=?@_~"},
        // Blanks, bars and what a URL may not hold are escaped, "%" too.
        {"latlng:1,2|name:a b", "latlng:1,2%7Cname:a%20b"},
        {"\"<>[\\]^`{}%", "%22%3C%3E%5B%5C%5D%5E%60%7B%7D%25"},
        {"\t\n", "%09%0A"},
        // Every byte of a non-ASCII character, upper-case digits.
        {"name:\xe6\x88\x91", "name:%E6%88%91"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::FormEncoding::addingPercentEscapes(c.text), c.legacy);
    }
    // The strict encoder, by contrast, escapes the delimiters of a value.
    EXPECT_EQ(kit::FormEncoding::escape("x&dlat=0"), "x%26dlat%3D0");
    EXPECT_EQ(kit::FormEncoding::addingPercentEscapes("x&dlat=0"), "x&dlat=0");
}

TEST(HttpClientTest, ResolvesPathsAgainstItsBaseAddress) {
    kit::HttpClient places("https://places.example/maps/api/place");
    EXPECT_EQ(places.baseURL(), "https://places.example/maps/api/place/");
    EXPECT_EQ(places.resolve("textsearch/json?query=a&key=K"),
              "https://places.example/maps/api/place/textsearch/json?query=a&key=K");

    kit::HttpClient own("http://own.example");
    EXPECT_EQ(own.resolve("/devicelog/create"), "http://own.example/devicelog/create");
    EXPECT_EQ(own.resolve("http://other.example/x"), "http://other.example/x");
    EXPECT_EQ(own.resolve("has blank"), std::nullopt);
    EXPECT_EQ(own.resolve("ftp://other.example/x"), std::nullopt);
    EXPECT_EQ(own.resolve("http://other.example:80x/"), std::nullopt) << "no port";

    kit::HttpClient bare;
    EXPECT_EQ(bare.resolve("/devicelog/create"), std::nullopt) << "no base: paths go nowhere";
    EXPECT_EQ(bare.resolve("http://h/a/../b"), "http://h/b");
}

}  // namespace
