// The Nominatim-compatible reverse geocoder over HTTP, its replies read by
// the kit's system reverse geocoder.

#include <gtest/gtest.h>

#include "DevServerFixture.h"
#include "kit/foundation/Settings.h"
#include "kit/location/ReverseGeocoder.h"

namespace {

using devtest::query;
using kit::ReverseGeocoder;

class NominatimServiceTest : public ::testing::Test {
protected:
    devtest::RunningServer server;

    // Builds the query with devtest::query and returns the raw reply, so tests can check status
    // and body, or hand the body to the kit's parser.
    devtest::HttpReply reverse(const std::vector<std::pair<std::string, std::string>>& items) {
        return server.get("/reverse?" + query(items));
    }
};

TEST_F(NominatimServiceTest, AnswersTheNearestPlaceWithAddressDetails) {
    // As the kit asks.
    auto reply = reverse({{"format", "jsonv2"},
                          {"lat", "-33.8572"},
                          {"lon", "151.2150"},
                          {"zoom", "18"},
                          {"addressdetails", "1"},
                          {"accept-language", "en-AU"}});
    EXPECT_EQ(reply.status, 200);
    auto body = reply.json();
    EXPECT_TRUE(body["lat"].is_string());  // texts, as Nominatim writes them
    // The suburb shares the city's name and is written once.
    EXPECT_EQ(body["display_name"], "Sydney Opera House, Bennelong Point, Sydney, New South Wales, 2000, Australia");
    std::optional<kit::LocationError> error;
    // parseReply also takes the requested point. The placemark's coordinate is the place's stored
    // position, -33.8568,151.2153, not the requested -33.8572,151.2150.
    auto placemarks = ReverseGeocoder::parseReply(reply.body, {-33.8572, 151.2150}, &error);
    ASSERT_FALSE(error);
    ASSERT_EQ(placemarks.size(), 1u);
    const kit::Placemark& p = placemarks.front();
    EXPECT_EQ(p.name, "Sydney Opera House");
    EXPECT_EQ(p.thoroughfare, "Bennelong Point");
    EXPECT_EQ(p.locality, "Sydney");
    EXPECT_EQ(p.administrativeArea, "New South Wales");
    EXPECT_EQ(p.postalCode, "2000");
    EXPECT_EQ(p.country, "Australia");
    EXPECT_EQ(p.isoCountryCode, "AU");
    EXPECT_EQ(p.coordinate, (kit::LocationCoordinate2D{-33.8568, 151.2153}));

    // With zh-Hans the Palace Museum comes back in Chinese, and its house number 4 is split out as
    // subThoroughfare.
    auto zh = ReverseGeocoder::parseReply(
        reverse({{"format", "jsonv2"}, {"lat", "39.9160"}, {"lon", "116.3908"}, {"accept-language", "zh-Hans"}}).body,
        {39.916, 116.3908}, &error);
    ASSERT_EQ(zh.size(), 1u);
    EXPECT_EQ(zh.front().name, "故宫博物院");
    EXPECT_EQ(zh.front().thoroughfare, "景山前街");
    EXPECT_EQ(zh.front().subThoroughfare, "4");
    EXPECT_EQ(zh.front().subLocality, "东城区");
    EXPECT_EQ(zh.front().locality, "北京市");
    EXPECT_EQ(zh.front().isoCountryCode, "CN");
}

TEST_F(NominatimServiceTest, FarFromPlacesTheAreaThenNothing) {
    std::optional<kit::LocationError> error;
    // Beijing Capital Airport: no place within a few km, its district answers.
    auto area = ReverseGeocoder::parseReply(
        reverse({{"format", "jsonv2"}, {"lat", "40.0799"}, {"lon", "116.6031"}}).body, {40.0799, 116.6031}, &error);
    ASSERT_FALSE(error);
    ASSERT_EQ(area.size(), 1u);
    EXPECT_EQ(area.front().name, "Chaoyang District");
    EXPECT_EQ(area.front().thoroughfare, std::nullopt);
    EXPECT_EQ(area.front().coordinate, (kit::LocationCoordinate2D{40.0799, 116.6031}));

    // The open ocean gets status 200 with only an error object. The kit turns that into an empty
    // list and a GeocodeFoundNoResult error.
    auto ocean = reverse({{"format", "jsonv2"}, {"lat", "-40"}, {"lon", "-140"}});
    EXPECT_EQ(ocean.status, 200);
    EXPECT_EQ(ocean.json(), (nlohmann::json{{"error", "Unable to geocode"}}));
    auto none = ReverseGeocoder::parseReply(ocean.body, {-40, -140}, &error);
    EXPECT_TRUE(none.empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kit::LocationError::GeocodeFoundNoResult);
}

TEST_F(NominatimServiceTest, MalformedRequestsGetTheServiceError) {
    // The cases: no position; no longitude; a non-numeric latitude; latitude 91; longitude written
    // as 1e3; and format xml. Each must get status 400 with a numeric code and a message inside
    // "error".
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"format", "jsonv2"}},
        {{"format", "jsonv2"}, {"lat", "39.9"}},
        {{"format", "jsonv2"}, {"lat", "north"}, {"lon", "116"}},
        {{"format", "jsonv2"}, {"lat", "91"}, {"lon", "116"}},
        {{"format", "jsonv2"}, {"lat", "39.9"}, {"lon", "1e3"}},
        {{"format", "xml"}, {"lat", "39.9"}, {"lon", "116"}},
    };
    for (const auto& items : cases) {
        auto reply = reverse(items);
        SCOPED_TRACE(reply.body);
        EXPECT_EQ(reply.status, 400);
        auto body = reply.json();
        EXPECT_EQ(body["error"]["code"], 400);
        EXPECT_TRUE(body["error"]["message"].is_string());
    }
}

TEST_F(NominatimServiceTest, JsonV1NamesTheCategoryClass) {
    // The jsonv1 format, unlike jsonv2, names the kind under "class" and carries no "category".
    auto body = reverse({{"format", "json"}, {"lat", "31.2278"}, {"lon", "121.4872"}}).json();
    EXPECT_EQ(body["name"], "Yu Garden");
    EXPECT_EQ(body["class"], "leisure");
    EXPECT_FALSE(body.contains("category"));
}

// The kit's reverse geocoder, configured at this server, gets its answer.
class ReverseGeocoderEndToEnd : public testsupport::KitTest {};

TEST_F(ReverseGeocoderEndToEnd, ThroughTheKitGeocoder) {
    devtest::RunningServer server;
    // Setting the nominatim base in the test's settings points the kit's reverse geocoder at this
    // server.
    settings().set("services.nominatim.base", kit::Value(server.baseURL()));
    auto geocoder = ReverseGeocoder::create();
    geocoder->setLanguage("en");
    std::vector<kit::Placemark> placemarks;
    std::optional<kit::LocationError> error;
    bool done = false;
    // The callback runs later on the event loop, and runUntil drives the loop until it has set
    // done.
    geocoder->reverseGeocodeLocation({31.2416, 121.4953}, [&](const auto& p, const auto& e) {
        placemarks = p;
        error = e;
        done = true;
    });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    ASSERT_FALSE(error);
    ASSERT_EQ(placemarks.size(), 1u);
    // The point near the Bund's east bank resolves in English to the Oriental Pearl Tower in
    // Shanghai.
    EXPECT_EQ(placemarks.front().name, "Oriental Pearl Tower");
    EXPECT_EQ(placemarks.front().locality, "Shanghai");
}

}  // namespace
