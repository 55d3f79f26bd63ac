// The Google stand-ins over HTTP: reverse geocode (read by the kit's Google
// geocoder) and Places nearby and text search (read as the system reads
// them: "results" -> "geometry" -> "location", "formatted_address" or
// "vicinity", "name").

#include <gtest/gtest.h>

#include "DevServerFixture.h"
#include "kit/foundation/Settings.h"
#include "kit/location/GoogleGeocoder.h"

namespace {

using devtest::query;
using kit::GoogleGeocoder;
using nlohmann::json;

class GoogleServiceTest : public ::testing::Test {
protected:
    devtest::RunningServer server;

    // Both helpers build the query with devtest::query and parse the reply, which gives a
    // discarded value if the body is not JSON.
    json nearby(const std::vector<std::pair<std::string, std::string>>& items) {
        return server.get("/maps/api/place/nearbysearch/json?" + query(items)).json();
    }
    json text(const std::vector<std::pair<std::string, std::string>>& items) {
        return server.get("/maps/api/place/textsearch/json?" + query(items)).json();
    }
};

TEST_F(GoogleServiceTest, ReverseGeocodeOfALandmark) {
    // The request carries seven decimals but the expected coordinate has four. The result
    // therefore holds the landmark's stored position, not the requested point.
    auto reply = server.get("/maps/api/geocode/json?" + query({{"latlng", "-33.8567840,151.2152970"}, {"key", "k"}}));
    EXPECT_EQ(reply.status, 200);
    kit::LocationError error;
    auto response = GoogleGeocoder::parseReply(reply.body, &error);
    ASSERT_TRUE(response) << error.localizedDescription;
    const kit::GoogleAddress* first = response->firstResult();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->coordinate, (kit::LocationCoordinate2D{-33.8568, 151.2153}));
    EXPECT_EQ(first->thoroughfare, "Bennelong Point");
    EXPECT_EQ(first->locality, "Sydney");
    EXPECT_EQ(first->administrativeArea, "New South Wales");
    EXPECT_EQ(first->postalCode, "2000");
    EXPECT_EQ(first->country, "Australia");
    // The address comes back as two lines: the street, then the locality, state, postcode and
    // country.
    EXPECT_EQ(first->lines, (std::vector<std::string>{"Bennelong Point", "Sydney NSW 2000, Australia"}));

    // Chinese on request; a Beijing place keeps its district as sub-locality.
    auto zh = GoogleGeocoder::parseReply(
        server.get("/maps/api/geocode/json?" +
                   query({{"latlng", "39.916,116.3908"}, {"key", "k"}, {"language", "zh-CN"}}))
            .body,
        &error);
    ASSERT_TRUE(zh && zh->firstResult());
    EXPECT_EQ(zh->firstResult()->thoroughfare, "景山前街");
    EXPECT_EQ(zh->firstResult()->subLocality, "东城区");
    EXPECT_EQ(zh->firstResult()->locality, "北京市");
    EXPECT_EQ(zh->firstResult()->country, "中国");
    EXPECT_EQ(zh->firstResult()->lines.front(), "中国北京市东城区景山前街4号 邮政编码: 100009");
}

TEST_F(GoogleServiceTest, ReverseGeocodeStatuses) {
    struct Case {
        std::string query;
        const char* status;
        bool message;
    };
    // Missing and empty keys are denied. A missing latlng, a single number, latitude 95 and a
    // hex-looking number are invalid. Each of these carries an error_message; only the open-ocean
    // point gives ZERO_RESULTS without one.
    const Case cases[] = {
        {"latlng=-33.8568,151.2153", "REQUEST_DENIED", true},
        {"latlng=-33.8568,151.2153&key=", "REQUEST_DENIED", true},
        {"key=k", "INVALID_REQUEST", true},
        {"latlng=-33.8568&key=k", "INVALID_REQUEST", true},
        {"latlng=95,151&key=k", "INVALID_REQUEST", true},
        {"latlng=0x10,151&key=k", "INVALID_REQUEST", true},
        {"latlng=-40.0,-140.0&key=k", "ZERO_RESULTS", false},  // the open Pacific
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto reply = server.get("/maps/api/geocode/json?" + c.query);
        EXPECT_EQ(reply.status, 200);
        auto body = reply.json();
        EXPECT_EQ(body["status"], c.status);
        // Every status here, including ZERO_RESULTS, must come with an empty results array rather
        // than a missing one.
        EXPECT_TRUE(body["results"].is_array() && body["results"].empty());
        EXPECT_EQ(body.contains("error_message"), c.message);
        kit::LocationError error;
        auto response = GoogleGeocoder::parseReply(reply.body, &error);
        // The kit's parser treats ZERO_RESULTS as a valid reply with no first result. Every other
        // status here becomes an error in the geocoder's domain.
        if (std::string(c.status) == "ZERO_RESULTS") {
            ASSERT_TRUE(response);  // found nothing is no failure
            EXPECT_EQ(response->firstResult(), nullptr);
        } else {
            EXPECT_FALSE(response);
            EXPECT_EQ(error.domain, GoogleGeocoder::kErrorDomain);
        }
    }
}

TEST_F(GoogleServiceTest, NearbySearchKeepsToTheRadiusNearestFirst) {
    // As the system asks: location "lat,lng", radius 1000, a name, the key.
    auto withName = nearby({{"location", "-33.856784,151.215297"},
                            {"radius", "1000"},
                            {"name", "Sydney Opera House"},
                            {"key", "k"}});
    EXPECT_EQ(withName["status"], "OK");
    // The name filter narrows the places within the radius to exactly one.
    ASSERT_EQ(withName["results"].size(), 1u);
    const json& r = withName["results"][0];
    EXPECT_EQ(r["name"], "Sydney Opera House");
    // As the real nearby search: the short "vicinity", no "formatted_address"
    // (only the text search writes that).
    EXPECT_EQ(r["vicinity"], "Bennelong Point, Sydney");
    EXPECT_FALSE(r.contains("formatted_address"));
    EXPECT_TRUE(r["geometry"]["location"]["lat"].is_number());
    EXPECT_DOUBLE_EQ(r["geometry"]["location"]["lat"].get<double>(), -33.8568);
    EXPECT_DOUBLE_EQ(r["geometry"]["location"]["lng"].get<double>(), 151.2153);

    // Without a name, at least four places fall within 1000 m of the opera house.
    auto all = nearby({{"location", "-33.856784,151.215297"}, {"radius", "1000"}, {"key", "k"}});
    ASSERT_GE(all["results"].size(), 4u);
    double last = 0;
    for (const auto& result : all["results"]) {
        SCOPED_TRACE(result["name"].get<std::string>());
        kit::LocationCoordinate2D at{result["geometry"]["location"]["lat"].get<double>(),
                                     result["geometry"]["location"]["lng"].get<double>()};
        // Each distance is measured with the server's own distanceMetres. It must be within the
        // radius and no smaller than the one before, which proves nearest-first order; last starts
        // at 0, so the first result always passes.
        double d = devserver::distanceMetres({-33.856784, 151.215297}, at);
        EXPECT_LE(d, 1000);
        EXPECT_GE(d, last);
        last = d;
        EXPECT_FALSE(result.contains("formatted_address"));
        EXPECT_FALSE(result["vicinity"].get<std::string>().empty());
    }
    EXPECT_EQ(all["results"][0]["name"], "Sydney Opera House");

    // rankby=distance replaces the radius. It is accepted here because a type is given, and the
    // nearest park must come first.
    auto typed = nearby({{"location", "-33.856784,151.215297"}, {"rankby", "distance"}, {"type", "park"}, {"key", "k"}});
    ASSERT_FALSE(typed["results"].empty());
    EXPECT_EQ(typed["results"][0]["name"], "Royal Botanic Garden Sydney");

    // A name that matches nothing nearby gives ZERO_RESULTS with an empty list.
    auto nothing = nearby({{"location", "-33.856784,151.215297"}, {"radius", "1000"}, {"name", "Eiffel"}, {"key", "k"}});
    EXPECT_EQ(nothing["status"], "ZERO_RESULTS");
    EXPECT_TRUE(nothing["results"].empty());
}

TEST_F(GoogleServiceTest, NearbySearchRefusals) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;
        const char* status;
    };
    // The cases, in order: no key; an empty location; a single number as location; no radius; a
    // negative radius; rankby=distance sent together with a radius; and rankby=distance with
    // neither name nor type.
    const std::vector<Case> cases = {
        {{{"location", "-33.8,151.2"}, {"radius", "1000"}}, "REQUEST_DENIED"},
        // The system's own unused request sends an empty location.
        {{{"location", ""}, {"radius", "1000"}, {"key", "k"}}, "INVALID_REQUEST"},
        {{{"location", "151.2"}, {"radius", "1000"}, {"key", "k"}}, "INVALID_REQUEST"},
        {{{"location", "-33.8,151.2"}, {"key", "k"}}, "INVALID_REQUEST"},
        {{{"location", "-33.8,151.2"}, {"radius", "-5"}, {"key", "k"}}, "INVALID_REQUEST"},
        {{{"location", "-33.8,151.2"}, {"rankby", "distance"}, {"radius", "5"}, {"name", "a"}, {"key", "k"}},
         "INVALID_REQUEST"},
        {{{"location", "-33.8,151.2"}, {"rankby", "distance"}, {"key", "k"}}, "INVALID_REQUEST"},
    };
    for (const auto& c : cases) {
        auto body = nearby(c.items);
        EXPECT_EQ(body["status"], c.status) << body.dump();
        EXPECT_TRUE(body["results"].empty());
        // Every refusal carries its reason as a string error_message.
        EXPECT_TRUE(body["error_message"].is_string());
    }
}

TEST_F(GoogleServiceTest, TextSearchMatchesNamesInBothLanguages) {
    struct Case {
        std::string query;
        std::string language;
        const char* name;
        const char* address;
    };
    // Matching ignores case, word order and doubled spaces. A Chinese query finds the record whose
    // answer is in English, and language zh-Hans turns an English query's answer into Chinese
    // names and address.
    const Case cases[] = {
        {"Sydney Opera House", "", "Sydney Opera House", "Bennelong Point, Sydney NSW 2000, Australia"},
        {"opera house sydney", "", "Sydney Opera House", "Bennelong Point, Sydney NSW 2000, Australia"},
        {"故宫", "", "Palace Museum (Forbidden City)",
         "4 Jingshan Front Street, Dongcheng District, Beijing, China, 100009"},
        {"forbidden city", "zh-Hans", "故宫博物院", "中国北京市东城区景山前街4号 邮政编码: 100009"},
        {"the  BUND", "", "The Bund", "East Zhongshan 1st Road, Huangpu District, Shanghai, China, 200002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::pair<std::string, std::string>> items{{"query", c.query}, {"key", "k"}};
        if (!c.language.empty()) items.push_back({"language", c.language});
        auto body = text(items);
        EXPECT_EQ(body["status"], "OK");
        ASSERT_FALSE(body["results"].empty());
        EXPECT_EQ(body["results"][0]["name"], c.name);
        EXPECT_EQ(body["results"][0]["formatted_address"], c.address);
        // The text search writes formatted_address and never vicinity, the opposite of the nearby
        // search.
        EXPECT_FALSE(body["results"][0].contains("vicinity"));
        EXPECT_TRUE(body["results"][0]["geometry"]["location"]["lng"].is_number());
    }
    // The remaining checks: no match gives ZERO_RESULTS, a blank query is invalid, a missing key
    // is denied, and a non-numeric location is invalid.
    EXPECT_EQ(text({{"query", "no such place"}, {"key", "k"}})["status"], "ZERO_RESULTS");
    EXPECT_EQ(text({{"query", " "}, {"key", "k"}})["status"], "INVALID_REQUEST");
    EXPECT_EQ(text({{"query", "bund"}})["status"], "REQUEST_DENIED");
    EXPECT_EQ(text({{"query", "bund"}, {"location", "north"}, {"key", "k"}})["status"], "INVALID_REQUEST");
}

// The kit's Google geocoder, configured at this server, gets its answer.
class GoogleGeocoderEndToEnd : public testsupport::KitTest {};

TEST_F(GoogleGeocoderEndToEnd, ReverseGeocodeThroughTheKitGeocoder) {
    devtest::RunningServer server;
    // The kit geocoder reads its base URL and key from the test's settings, so any non-empty key
    // reaches this server.
    settings().set("services.google.geocodeBase", kit::Value(server.baseURL()));
    settings().set("services.google.key", kit::Value("any-key"));
    auto geocoder = GoogleGeocoder::create();
    std::optional<kit::GoogleReverseGeocodeResponse> response;
    std::optional<kit::LocationError> error;
    bool done = false;
    // The callback runs later on the test's event loop. runUntil drives the loop until done is
    // set, and the assertion fails if it returns false.
    geocoder->reverseGeocodeCoordinate({-33.8915, 151.2767}, [&](const auto& r, const auto& e) {
        response = r;
        error = e;
        done = true;
    });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    ASSERT_FALSE(error) << error->localizedDescription;
    ASSERT_TRUE(response && response->firstResult());
    // The requested point lies at Bondi, so the first result must name Bondi Beach with postcode
    // 2026.
    EXPECT_EQ(response->firstResult()->locality, "Bondi Beach");
    EXPECT_EQ(response->firstResult()->postalCode, "2026");
}

}  // namespace
