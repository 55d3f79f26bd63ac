/*
 * Tests ReverseGeocoder, which asks a reverse-geocoding service at the configured base and turns
 * its reply into Placemarks. The fixture reuses the simulated device, points the service base at a
 * loopback server and sets the device languages. Each test scripts replies and calls
 * reverseGeocodeLocation with a Completion that records into an Outcome, then runs the loop until
 * it fires. Static parseReply tests cover malformed bodies and the fallback to the asked
 * coordinate. Answers are expected later on the loop, once, and not at all after a cancel or once
 * the geocoder is released.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/location/LocationTestSupport.h"
#include "kit/location/ReverseGeocoder.h"
#include "kit/net/HttpSession.h"
#include "support/LoopbackServer.h"

using kit::LocationError;
using kit::Placemark;
using kit::ReverseGeocoder;
using testsupport::LoopbackServer;

namespace {

// A one-place reply: lat and lon are strings, the address has no state, and display_name holds
// seven comma-separated parts.
const char* kTiananmen = R"({
  "place_id": 1, "lat": "39.9087202", "lon": "116.3974799",
  "name": "天安门",
  "display_name": "天安门, 东长安街, 东华门街道, 东城区, 北京市, 100010, 中国",
  "address": {"tourism": "天安门", "road": "东长安街", "house_number": "1",
              "suburb": "东城区", "city": "北京市", "postcode": "100010",
              "country": "中国", "country_code": "cn"}
})";

// called and calls together tell whether the completion ran and how often.
struct Outcome {
    bool called = false;
    int calls = 0;
    std::vector<Placemark> placemarks;
    std::optional<LocationError> error;
};

class ReverseGeocoderTest : public locationtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The base ends in a slash; requests then arrive at /reverse on the server.
        settings().set("services.nominatim.base", kit::Value(server.baseURL() + "/"));
        // The first language is the one expected in accept-language.
        settings().set("device.languages", kit::Value(kit::Array{"zh-Hans", "en"}));
    }
    // Captures the Outcome by reference, so it must outlive the request.
    ReverseGeocoder::Completion recordInto(Outcome& o) {
        return [&o](const std::vector<Placemark>& p, const std::optional<LocationError>& e) {
            o.called = true;
            ++o.calls;
            o.placemarks = p;
            o.error = e;
        };
    }
    LoopbackServer server;
};

TEST_F(ReverseGeocoderTest, AsksTheServiceAndAnswersPlacemarksWithTheAddressDictionary) {
    server.reply("GET", "/reverse", LoopbackServer::json(kTiananmen));
    auto geocoder = ReverseGeocoder::create();
    Outcome o;
    geocoder->reverseGeocodeLocation({39.910103, 116.403744}, recordInto(o));
    EXPECT_FALSE(o.called) << "never answered inside the call";
    ASSERT_TRUE(loop().runUntil([&] { return o.called; }));
    EXPECT_EQ(o.calls, 1);

    auto request = server.requests().at(0);
    // Latitude and longitude are sent as given, six decimals, neither rounded nor padded.
    EXPECT_EQ(request.queryItem("lat"), "39.910103");
    EXPECT_EQ(request.queryItem("lon"), "116.403744");
    EXPECT_EQ(request.queryItem("format"), "jsonv2");
    EXPECT_EQ(request.queryItem("addressdetails"), "1");
    // Only the first of the device languages is sent.
    EXPECT_EQ(request.queryItem("accept-language"), "zh-Hans");
    EXPECT_FALSE(request.queryItem("email").has_value());
    EXPECT_EQ(request.header("User-Agent"), "placetag") << "the service's usage policy asks for one";

    ASSERT_FALSE(o.error.has_value());
    ASSERT_EQ(o.placemarks.size(), 1u);
    const Placemark& p = o.placemarks[0];
    // Traced mapping: name from name, road to thoroughfare, house_number to subThoroughfare, city
    // to locality and suburb to subLocality. country_code is upper-cased to CN, and the coordinate
    // comes from the reply's lat string, not the asked position.
    EXPECT_EQ(p.name, "天安门");
    EXPECT_EQ(p.thoroughfare, "东长安街");
    EXPECT_EQ(p.subThoroughfare, "1");
    EXPECT_EQ(p.locality, "北京市");
    EXPECT_EQ(p.subLocality, "东城区");
    EXPECT_FALSE(p.administrativeArea.has_value()) << "absent, not an empty text";
    EXPECT_EQ(p.isoCountryCode, "CN");
    EXPECT_DOUBLE_EQ(p.coordinate.latitude, 39.9087202);

    const kit::Value& d = p.addressDictionary;
    EXPECT_EQ(*d.getString("Name"), "天安门");
    EXPECT_EQ(*d.getString("Thoroughfare"), "东长安街");
    // Street joins house number and road with a space, number first.
    EXPECT_EQ(*d.getString("Street"), "1 东长安街");
    EXPECT_EQ(*d.getString("SubLocality"), "东城区");
    EXPECT_EQ(*d.getString("City"), "北京市");
    EXPECT_EQ(*d.getString("ZIP"), "100010");
    EXPECT_EQ(*d.getString("Country"), "中国");
    EXPECT_EQ(*d.getString("CountryCode"), "CN");
    // A reply without a state gives no State key at all.
    EXPECT_EQ(d.get("State"), nullptr);
    const kit::Array* lines = d.get("FormattedAddressLines")->asArray();
    ASSERT_NE(lines, nullptr);
    // The lines are display_name split at each comma: seven parts, from the place name to the
    // country.
    ASSERT_EQ(lines->size(), 7u);
    EXPECT_EQ((*lines)[0], kit::Value("天安门"));
    EXPECT_EQ((*lines)[6], kit::Value("中国"));
}

TEST_F(ReverseGeocoderTest, FailuresAnswerNoPlacemarkAndAnError) {
    struct Case {
        const char* what;
        testsupport::Reply reply;
        int code;
    } cases[] = {
        {"service found nothing", LoopbackServer::json(R"({"error":"Unable to geocode"})"),
         LocationError::GeocodeFoundNoResult},
        {"server error", LoopbackServer::json("{}", 500), LocationError::Network},
        {"not JSON", LoopbackServer::text("<html>busy</html>", "text/html"), LocationError::Network},
    };
    // An error field in a valid object means no result was found, while an HTTP 500 or a non-JSON
    // body is a network failure; all use kDomain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.reply("GET", "/reverse", c.reply);
        auto geocoder = ReverseGeocoder::create();
        Outcome o;
        geocoder->reverseGeocodeLocation({39.9, 116.4}, recordInto(o));
        ASSERT_TRUE(loop().runUntil([&] { return o.called; }));
        EXPECT_TRUE(o.placemarks.empty());
        ASSERT_TRUE(o.error.has_value());
        EXPECT_EQ(o.error->domain, LocationError::kDomain);
        EXPECT_EQ(o.error->code, c.code);
    }
}

TEST_F(ReverseGeocoderTest, WithoutAServiceAddressNothingIsSentAndTheAnswerStillComesOnce) {
    // An empty base address counts as no service.
    settings().set("services.nominatim.base", kit::Value(""));
    auto geocoder = ReverseGeocoder::create();
    Outcome o;
    geocoder->reverseGeocodeLocation({39.9, 116.4}, recordInto(o));
    // Even this immediate failure waits for the loop.
    EXPECT_FALSE(o.called);
    runUntilIdle();
    EXPECT_EQ(o.calls, 1);
    ASSERT_TRUE(o.error.has_value());
    EXPECT_EQ(o.error->code, LocationError::Network);
    // No request reaches the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ReverseGeocoderTest, CancelledAndAbandonedRequestsAnswerNothing) {
    // Replies wait until released; each arrival wakes the test's loop, through
    // a Ref taken here: the handler runs on a server thread, which may still be
    // in it when the test's loop goes.
    server.on("GET", "/reverse", [wake = loop().ref()](const testsupport::RecordedRequest&) {
        testsupport::Reply r = LoopbackServer::json(kTiananmen);
        // Replies for every request here wait behind the same gate.
        r.gate = "hold";
        wake.post([] {});
        return r;
    });
    auto cancelled = ReverseGeocoder::create();
    auto abandoned = ReverseGeocoder::create();
    Outcome a, b;
    cancelled->reverseGeocodeLocation({39.9, 116.4}, recordInto(a));
    abandoned->reverseGeocodeLocation({39.9, 116.4}, recordInto(b));
    // Both requests must be in flight before one is cancelled and the other released.
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 2; }));
    EXPECT_TRUE(cancelled->isGeocoding());
    // cancelGeocode clears isGeocoding at once, before the held reply arrives.
    cancelled->cancelGeocode();
    EXPECT_FALSE(cancelled->isGeocoding());
    // Releases the test's only reference while its request is held.
    abandoned.reset();

    // A third request, released with the others, tells when they are through.
    auto witness = ReverseGeocoder::create();
    Outcome w;
    witness->reverseGeocodeLocation({39.9, 116.4}, recordInto(w));
    // The witness must also be waiting at the gate, so one release sends all three replies.
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 3; }));
    server.release("hold");
    ASSERT_TRUE(loop().runUntil([&] { return w.called; }));
    runUntilIdle();
    // Neither the cancelled nor the released geocoder's completion ran, though their replies were
    // sent.
    EXPECT_FALSE(a.called);
    EXPECT_FALSE(b.called);
    EXPECT_EQ(w.placemarks.size(), 1u);
}

TEST(ReverseGeocoderReplyTest, MalformedRepliesNeverCrashAndFailOrDegradeSafely) {
    const kit::LocationCoordinate2D asked{39.9, 116.4};
    struct Case {
        const char* body;
        std::optional<int> errorCode;  // nullopt: one placemark
        const char* name;              // expected name of that placemark
    } cases[] = {
        {"", LocationError::Network, nullptr},
        {"not json", LocationError::Network, nullptr},
        {"[]", LocationError::Network, nullptr},
        {"\"text\"", LocationError::Network, nullptr},
        {"null", LocationError::Network, nullptr},
        {"42", LocationError::Network, nullptr},
        {"{}", LocationError::GeocodeFoundNoResult, nullptr},
        {R"({"error": null})", LocationError::GeocodeFoundNoResult, nullptr},
        {R"({"address": null, "display_name": null})", LocationError::GeocodeFoundNoResult, nullptr},
        {R"({"address": [], "display_name": ""})", LocationError::GeocodeFoundNoResult, nullptr},
        // An address of the wrong type: the display name still names the place.
        {R"({"address": "x", "display_name": "A, B"})", std::nullopt, "A"},
        // Fields of the wrong type read as absent.
        {R"({"name": {}, "address": {"road": ["x"], "city": null}, "display_name": "C"})",
         std::nullopt, "C"},
        {R"({"name": 7, "address": {"road": "R"}})", std::nullopt, "7"},
        {R"({"address": {"road": "R", "house_number": null}})", std::nullopt, "R"},
    };
    // Non-object bodies are Network errors, and objects with neither a usable address nor a usable
    // display name find no result. Anything else gives one placemark, named from the first
    // display_name part, a numeric name as text, or the road.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::optional<LocationError> error;
        auto placemarks = ReverseGeocoder::parseReply(c.body, asked, &error);
        if (c.errorCode) {
            EXPECT_TRUE(placemarks.empty());
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->code, *c.errorCode);
        } else {
            EXPECT_FALSE(error.has_value());
            ASSERT_EQ(placemarks.size(), 1u);
            EXPECT_EQ(placemarks[0].name, c.name);
            EXPECT_EQ(placemarks[0].coordinate, asked) << "no usable lat/lon: the asked position";
            // A null or absent city never yields a locality.
            EXPECT_EQ(placemarks[0].locality, std::nullopt);
        }
    }
}

TEST(ReverseGeocoderReplyTest, CoordinatesOutOfRangeFallBackToTheAskedPosition) {
    std::optional<LocationError> error;
    // Latitude 95 is out of range, so the placemark takes the asked 1, 2 even though lon is valid.
    auto p = ReverseGeocoder::parseReply(R"({"lat":"95","lon":"10","display_name":"X"})",
                                         {1, 2}, &error);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].coordinate, (kit::LocationCoordinate2D{1, 2}));
}

}  // namespace
