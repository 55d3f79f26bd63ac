/*
 * Tests GoogleGeocoder's reverse geocoding against a loopback HTTP server whose address and a key
 * the fixture writes into settings. Each test scripts a reply and issues a request with a Handler
 * that records calls, response and error into an Outcome. It then runs the loop until that handler
 * fires. Other tests call the static parseReply directly to check how malformed bodies and address
 * text are read. The handler is expected to get a response or an error, never both, at most once,
 * and nothing after cancel.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/foundation/Log.h"
#include "kit/location/GoogleGeocoder.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

using kit::GoogleGeocoder;
using kit::GoogleReverseGeocodeResponse;
using kit::LocationError;
using testsupport::LoopbackServer;

namespace {

// A fixed key that the first test expects in the request query but in no captured log line.
const char* kKey = "AIzaTESTKEY0123456789abcdefghijklmnopq";

// A two-result reply; only the first result has address components, and the tests read just that
// one through firstResult.
const char* kOperaHouse = R"({"status":"OK","results":[
  {"formatted_address":"Bennelong Point, Sydney NSW 2000, Australia",
   "geometry":{"location":{"lat":-33.8567844,"lng":151.2152967}},
   "address_components":[
     {"long_name":"Bennelong Point","types":["route"]},
     {"long_name":"Sydney","types":["locality","political"]},
     {"long_name":"New South Wales","types":["administrative_area_level_1","political"]},
     {"long_name":"Australia","types":["country","political"]},
     {"long_name":"2000","types":["postal_code"]}]},
  {"formatted_address":"Sydney NSW, Australia","geometry":{"location":{"lat":-33.86,"lng":151.2}}}
]})";

// calls counts handler invocations, so a test can tell one answer from several or none.
struct Outcome {
    int calls = 0;
    std::optional<GoogleReverseGeocodeResponse> response;
    std::optional<LocationError> error;
};

class GoogleGeocoderTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Points the geocoder's base address at the loopback server and supplies a key.
        settings().set("services.google.geocodeBase", kit::Value(server.baseURL()));
        settings().set("services.google.key", kit::Value(kKey));
    }
    // The handler captures the Outcome by reference, so each test keeps its Outcome alive until
    // the answer has come or the request is cancelled.
    GoogleGeocoder::Handler into(Outcome& o) {
        return [&o](const std::optional<GoogleReverseGeocodeResponse>& r,
                    const std::optional<LocationError>& e) {
            ++o.calls;
            o.response = r;
            o.error = e;
        };
    }
    LoopbackServer server;
};

TEST_F(GoogleGeocoderTest, FirstResultGivesItsLinesAndCoordinate) {
    kit::LogCapture log;
    server.reply("GET", "/maps/api/geocode/json", LoopbackServer::json(kOperaHouse));
    auto geocoder = GoogleGeocoder::create();
    Outcome o;
    geocoder->reverseGeocodeCoordinate({-33.856784, 151.215297}, into(o));
    // If the handler never fires, runUntil returns false and the test stops; the runUntilIdle that
    // follows gives any second call a chance to show up before calls is checked.
    ASSERT_TRUE(loop().runUntil([&] { return o.calls > 0; }));
    runUntilIdle();
    EXPECT_EQ(o.calls, 1);

    auto sent = server.requests().at(0);
    // Coordinates go out with seven decimals: -33.856784 becomes -33.8567840 and 151.215297
    // becomes 151.2152970.
    EXPECT_EQ(sent.queryItem("latlng"), "-33.8567840,151.2152970");
    EXPECT_EQ(sent.queryItem("key"), kKey);
    // Every captured log line is searched for the key text.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;

    ASSERT_FALSE(o.error);
    ASSERT_TRUE(o.response);
    ASSERT_EQ(o.response->results.size(), 2u);
    const kit::GoogleAddress* first = o.response->firstResult();
    ASSERT_NE(first, nullptr);
    // The formatted address splits at its first comma into two lines; the rest is kept whole
    // without its leading space.
    EXPECT_EQ(first->lines, (std::vector<std::string>{"Bennelong Point", "Sydney NSW 2000, Australia"}));
    EXPECT_DOUBLE_EQ(first->coordinate.latitude, -33.8567844);
    EXPECT_DOUBLE_EQ(first->coordinate.longitude, 151.2152967);
    // Components map by type: route, locality, administrative_area_level_1, postal_code and
    // country. With no sublocality component, subLocality stays unset.
    EXPECT_EQ(first->thoroughfare, "Bennelong Point");
    EXPECT_EQ(first->locality, "Sydney");
    EXPECT_EQ(first->administrativeArea, "New South Wales");
    EXPECT_EQ(first->postalCode, "2000");
    EXPECT_EQ(first->country, "Australia");
    EXPECT_FALSE(first->subLocality.has_value());
}

TEST_F(GoogleGeocoderTest, OutcomesOtherThanAPlace) {
    struct Case {
        const char* what;
        testsupport::Reply reply;
        bool error;
        std::string text;
    } cases[] = {
        {"nothing found", LoopbackServer::json(R"({"status":"ZERO_RESULTS","results":[]})"), false, ""},
        {"refused", LoopbackServer::json(R"({"status":"REQUEST_DENIED","error_message":"The provided API key is invalid."})"),
         true, "The provided API key is invalid."},
        {"refused without message", LoopbackServer::json(R"({"status":"OVER_QUERY_LIMIT"})"), true,
         "OVER_QUERY_LIMIT"},
        {"server error", LoopbackServer::json("{}", 503), true, ""},
    };
    // ZERO_RESULTS is a response without a first result, not an error. REQUEST_DENIED carries
    // error_message as its text, and a refusal without a message uses the status itself. An HTTP
    // 503 is an error whose text is not compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the scripted reply for the same path before a fresh geocoder sends.
        server.reply("GET", "/maps/api/geocode/json", c.reply);
        auto geocoder = GoogleGeocoder::create();
        Outcome o;
        geocoder->reverseGeocodeCoordinate({1, 2}, into(o));
        ASSERT_TRUE(loop().runUntil([&] { return o.calls > 0; }));
        EXPECT_EQ(o.error.has_value(), c.error);
        EXPECT_EQ(o.response.has_value(), !c.error) << "a response or an error, never both";
        if (o.response) {
            EXPECT_EQ(o.response->firstResult(), nullptr);
        }
        // An empty expected text means the description is not compared.
        if (o.error && !c.text.empty()) {
            EXPECT_EQ(o.error->localizedDescription, c.text);
        }
    }
}

TEST_F(GoogleGeocoderTest, UnconfiguredOrCancelledRequestsSendOrAnswerNothingMore) {
    // An empty key counts as unconfigured.
    settings().set("services.google.key", kit::Value(""));
    auto geocoder = GoogleGeocoder::create();
    Outcome o;
    geocoder->reverseGeocodeCoordinate({1, 2}, into(o));
    runUntilIdle();
    // The not-configured error arrives once, through the loop, and nothing reaches the server.
    EXPECT_EQ(o.calls, 1);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, GoogleGeocoder::kNotConfigured);
    EXPECT_EQ(server.requestCount(), 0u);

    settings().set("services.google.key", kit::Value(kKey));
    // Replies wait until released; each arrival wakes the test's loop, through
    // a Ref taken here: the handler runs on a server thread, which may still be
    // in it when the test's loop goes.
    server.on("GET", "/maps/api/geocode/json", [wake = loop().ref()](const testsupport::RecordedRequest&) {
        testsupport::Reply r = LoopbackServer::json(kOperaHouse);
        // The named gate holds each reply until release("hold").
        r.gate = "hold";
        // The empty task only wakes the loop so runUntil re-checks its condition.
        wake.post([] {});
        return r;
    });
    Outcome cancelled, witnessed;
    geocoder->reverseGeocodeCoordinate({1, 2}, into(cancelled));
    // A second geocoder acts as witness: once its handler has run, the held replies have been
    // released and handled.
    auto witness = GoogleGeocoder::create();
    witness->reverseGeocodeCoordinate({1, 2}, into(witnessed));
    // Both requests must reach the server first, so the cancel acts on a request in flight.
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 2; }));
    geocoder->cancel();
    server.release("hold");
    ASSERT_TRUE(loop().runUntil([&] { return witnessed.calls > 0; }));
    runUntilIdle();
    // The reply to the cancelled request was released after the cancel, yet its handler never ran.
    EXPECT_EQ(cancelled.calls, 0);
}

// parseReply is static and needs no server; on failure it returns nothing and fills the error with
// kErrorDomain.
TEST(GoogleGeocoderReplyTest, MalformedRepliesFailOrSkipTheBrokenResults) {
    struct Case {
        const char* body;
        std::optional<std::size_t> results;  // nullopt: an error
    } cases[] = {
        {"", std::nullopt},
        {"not json", std::nullopt},
        {"[]", std::nullopt},
        {"null", std::nullopt},
        {"\"OK\"", std::nullopt},
        {"{}", std::nullopt},
        {R"({"status":null})", std::nullopt},
        {R"({"status":7})", std::nullopt},
        {R"({"status":"OK"})", std::nullopt},
        {R"({"status":"OK","results":{}})", std::nullopt},
        {R"({"status":"OK","results":null})", std::nullopt},
        {R"({"status":"OK","results":[]})", 0},
        {R"({"status":"OK","results":[null,1,"x",[]]})", 0},
        {R"({"status":"OK","results":[{"geometry":null},{"geometry":{"location":[]}}]})", 0},
        {R"({"status":"OK","results":[{"geometry":{"location":{"lat":"1","lng":"2"}}}]})", 0},
        {R"({"status":"OK","results":[{"geometry":{"location":{"lat":91,"lng":2}}}]})", 0},
        {R"({"status":"OK","results":[{"geometry":{"location":{"lat":1,"lng":2}},
            "formatted_address":null,"address_components":"x"}]})", 1},
        {R"({"status":"OK","results":[{"geometry":{"location":{"lat":1,"lng":2}},
            "address_components":[null,{"long_name":5,"types":"route"},{"types":["locality"]}]}]})", 1},
    };
    // Bodies fail if they are not an object, lack a string status, or lack a results array.
    // Results are skipped when they are not objects, have no object location, or have a
    // non-numeric or out-of-range latitude such as 91. A result whose address fields have the
    // wrong types is kept, with no lines, thoroughfare or locality.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LocationError error;
        auto r = GoogleGeocoder::parseReply(c.body, &error);
        if (!c.results) {
            EXPECT_FALSE(r);
            EXPECT_EQ(error.domain, GoogleGeocoder::kErrorDomain);
            continue;
        }
        ASSERT_TRUE(r);
        ASSERT_EQ(r->results.size(), *c.results);
        for (const auto& a : r->results) {
            EXPECT_TRUE(a.lines.empty());
            EXPECT_FALSE(a.thoroughfare);
            EXPECT_FALSE(a.locality);
        }
    }
}

// Only the first comma splits: text without commas gives one line, and an empty formatted address
// gives none.
TEST(GoogleGeocoderReplyTest, AddressLinesSplitAtTheFirstComma) {
    struct Case {
        const char* formatted;
        std::vector<std::string> lines;
    } cases[] = {
        {"Australia", {"Australia"}},
        {"Bennelong Point, Sydney NSW 2000, Australia", {"Bennelong Point", "Sydney NSW 2000, Australia"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatted);
        // The text is spliced into an otherwise valid one-result body, so only the address varies.
        std::string body = std::string(R"({"status":"OK","results":[{"formatted_address":")") + c.formatted +
                           R"(","geometry":{"location":{"lat":1,"lng":2}}}]})";
        LocationError error;
        auto r = GoogleGeocoder::parseReply(body, &error);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->results.size(), 1u);
        EXPECT_EQ(r->results[0].lines, c.lines);
    }
}

}  // namespace
