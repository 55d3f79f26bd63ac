// The AMap stand-in over HTTP, its replies read by the kit's own AMap
// readers (and once end to end by the kit's search client).

#include <gtest/gtest.h>

#include "DevServerFixture.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Settings.h"
#include "kit/location/AMapSearchClient.h"
#include "kit/location/CoordinateConverter.h"

namespace {

using devtest::query;
using kit::AMapSearchClient;

// Formats a coordinate as AMap's "longitude,latitude" text with six decimals, while
// kit::LocationCoordinate2D takes latitude first; e.g. {39.9087, 116.3975} becomes
// "116.397500,39.908700".
std::string lngLat(kit::LocationCoordinate2D c) {
    return kit::fmt::fixed(c.longitude, 6) + "," + kit::fmt::fixed(c.latitude, 6);
}

// Not a KitTest: these tests call only the static AMapSearchClient readers on reply bodies, so no
// run loop, clock or settings are needed. Each test gets its own devtest::RunningServer as a
// fixture member.
class AMapServiceTest : public ::testing::Test {
protected:
    devtest::RunningServer server;
};

// The expected text is the GCJ-02 form of the first point, and it is the same position
// CustomerServiceTest sends as Tiananmen. Later points are checked against
// kit::CoordinateConverter itself, so the server and the kit must shift coordinates the same way.
TEST_F(AMapServiceTest, ConversionUsesTheRealTransform) {
    auto reply = server.get("/v3/assistant/coordinate/convert?" +
                            query({{"key", "k"}, {"locations", "116.397500,39.908700"}, {"coordsys", "gps"}}));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
    auto json = reply.json();
    EXPECT_EQ(json["status"], "1");
    EXPECT_EQ(json["info"], "ok");
    // Worked shift: 116.397500 → 116.403744 (+0.006244) and 39.908700 → 39.910103 (+0.001403).
    EXPECT_EQ(json["locations"], "116.403744,39.910103");

    // Several points, inside and outside China; autonavi input is already converted.
    kit::LocationCoordinate2D shanghai{31.2304, 121.4737}, sydney{-33.8688, 151.2093};
    // Points are sent joined by "|" but answered joined by ";". Shanghai comes back shifted, while
    // Sydney, outside China, comes back exactly as sent.
    auto many = server.get("/v3/assistant/coordinate/convert?" +
                           query({{"key", "k"},
                                  {"locations", lngLat(shanghai) + "|" + lngLat(sydney)},
                                  {"coordsys", "gps"}}))
                    .json();
    EXPECT_EQ(many["locations"],
              lngLat(kit::CoordinateConverter::wgs84ToGcj02(shanghai)) + ";" + lngLat(sydney));
    // coordsys "autonavi" means the input is already in the map datum, so the service echoes it
    // unchanged.
    auto same = server.get("/v3/assistant/coordinate/convert?" +
                           query({{"key", "k"}, {"locations", lngLat(shanghai)}, {"coordsys", "autonavi"}}))
                    .json();
    EXPECT_EQ(same["locations"], lngLat(shanghai));
}

// A refusal is still HTTP 200; the failure lives in the JSON envelope as status "0" plus info and
// infocode. 10001 is a missing or empty key, 20001 a missing required parameter, and 20000 a
// malformed one.
TEST_F(AMapServiceTest, RefusalsKeepTheEnvelope) {
    struct Case {
        std::string path;
        const char* info;
        const char* infocode;
    };
    // The second case has an empty key and no coordsys, yet answers 10001, so the key is checked
    // first. Cases without coordsys but with bad locations answer 20000, so coordsys may be left
    // out. A keywords value of a single space counts as missing, and page=0 is out of range.
    const Case cases[] = {
        {"/v3/assistant/coordinate/convert?locations=116.4,39.9&coordsys=gps", "INVALID_USER_KEY", "10001"},
        {"/v3/assistant/coordinate/convert?key=&locations=116.4,39.9", "INVALID_USER_KEY", "10001"},
        {"/v3/assistant/coordinate/convert?key=k&coordsys=gps", "MISSING_REQUIRED_PARAMS", "20001"},
        {"/v3/assistant/coordinate/convert?key=k&locations=116.4&coordsys=gps", "INVALID_PARAMS", "20000"},
        {"/v3/assistant/coordinate/convert?key=k&locations=abc,def", "INVALID_PARAMS", "20000"},
        {"/v3/assistant/coordinate/convert?key=k&locations=nan,inf", "INVALID_PARAMS", "20000"},
        {"/v3/assistant/coordinate/convert?key=k&locations=200,39.9", "INVALID_PARAMS", "20000"},
        {"/v3/assistant/coordinate/convert?key=k&locations=116.4,39.9&coordsys=mars", "INVALID_PARAMS", "20000"},
        {"/v3/geocode/regeo?key=k", "MISSING_REQUIRED_PARAMS", "20001"},
        {"/v3/geocode/regeo?key=k&location=39.9", "INVALID_PARAMS", "20000"},
        {"/v3/geocode/regeo?key=k&location=116.4,39.9&radius=far", "INVALID_PARAMS", "20000"},
        {"/v3/geocode/regeo?key=k&location=116.4,39.9&radius=-1", "INVALID_PARAMS", "20000"},
        {"/v3/geocode/regeo?key=k&location=116.4,39.9&output=XML", "INVALID_PARAMS", "20000"},
        {"/v3/place/text?key=k", "MISSING_REQUIRED_PARAMS", "20001"},
        {"/v3/place/text?key=k&keywords=%20", "MISSING_REQUIRED_PARAMS", "20001"},
        {"/v3/place/text?key=k&keywords=a&page=0", "INVALID_PARAMS", "20000"},
        {"/v3/place/around?key=k&keywords=a", "MISSING_REQUIRED_PARAMS", "20001"},
        {"/v3/place/around?key=k&location=116.4,39.9&offset=x", "INVALID_PARAMS", "20000"},
        {"/v3/geocode/geo?key=k", "MISSING_REQUIRED_PARAMS", "20001"},
        {"/v3/config/district?keywords=a", "INVALID_USER_KEY", "10001"},
        {"/v3/config/district?key=k&subdistrict=two", "INVALID_PARAMS", "20000"},
    };
    for (const auto& c : cases) {
        // Tags every failure inside the loop with the request path that caused it.
        SCOPED_TRACE(c.path);
        auto reply = server.get(c.path);
        EXPECT_EQ(reply.status, 200);
        auto json = reply.json();
        EXPECT_EQ(json["status"], "0");
        EXPECT_EQ(json["info"], c.info);
        EXPECT_EQ(json["infocode"], c.infocode);
        // The kit reads the service's code and text out of it.
        kit::LocationError error;
        // parsePlace is used for the refusals of every route, which works only because each route
        // wraps its refusal in the same envelope. The numeric error code is turned back into text
        // to compare with infocode, e.g. 10001 ↔ "10001".
        EXPECT_FALSE(AMapSearchClient::parsePlace(reply.body, &error));
        EXPECT_EQ(error.domain, AMapSearchClient::kErrorDomain);
        EXPECT_EQ(std::to_string(error.code), c.infocode);
        EXPECT_EQ(error.localizedDescription, c.info);
    }
}

// The request asks for radius 10000, which the service caps at 3000. The first POI is the gate
// itself at distance 0, and the rest follow in ascending distance.
TEST_F(AMapServiceTest, ReverseGeocodeNamesTheNearestPlaceAndListsPoisByDistance) {
    const auto& gate = devtest::place("Tiananmen");
    // The system sends radius 10000; the service's bound of 3000 applies.
    auto reply = server.get("/v3/geocode/regeo?" + query({{"key", "k"},
                                                          {"location", lngLat(gate.gcj02())},
                                                          {"radius", "10000"},
                                                          {"extensions", "all"},
                                                          {"output", "JSON"}}));
    kit::LocationError error;
    auto response = AMapSearchClient::parseReGeocode(reply.body, &error);
    ASSERT_TRUE(response) << error.localizedDescription;
    ASSERT_TRUE(response->regeocode);
    const auto& r = *response->regeocode;
    EXPECT_EQ(r.formattedAddress, "北京市东城区东长安街天安门");
    EXPECT_EQ(r.addressComponent.country, "中国");
    EXPECT_EQ(r.addressComponent.province, "北京市");
    // Beijing is a municipality, so AMap leaves city empty and gives the province as 北京市.
    EXPECT_EQ(r.addressComponent.city, "");  // a municipality
    EXPECT_EQ(r.addressComponent.district, "东城区");
    EXPECT_EQ(r.addressComponent.adcode, "110101");
    EXPECT_EQ(r.addressComponent.citycode, "010");
    EXPECT_EQ(r.addressComponent.streetNumber.street, "东长安街");

    ASSERT_GE(r.pois.size(), 5u);
    EXPECT_EQ(r.pois.front().name, "天安门");
    EXPECT_EQ(r.pois.front().distance, 0);
    for (std::size_t i = 0; i < r.pois.size(); ++i) {
        SCOPED_TRACE(r.pois[i].name);
        ASSERT_TRUE(r.pois[i].location);
        EXPECT_LE(r.pois[i].distance, 3000);
        EXPECT_FALSE(r.pois[i].address.empty());
        if (i > 0) {
            EXPECT_LE(r.pois[i - 1].distance, r.pois[i].distance);
        }
    }
    // Points of interest are in the map datum.
    const auto& first = *r.pois.front().location;
    EXPECT_NEAR(first.latitude, gate.gcj02().latitude, 1e-6);
    EXPECT_NEAR(first.longitude, gate.gcj02().longitude, 1e-6);

    // Without extensions=all the reply carries no POIs, but the formatted address is the same as
    // in the full reply.
    auto base = server.get("/v3/geocode/regeo?" + query({{"key", "k"}, {"location", lngLat(gate.gcj02())}}));
    auto baseResponse = AMapSearchClient::parseReGeocode(base.body, &error);
    ASSERT_TRUE(baseResponse && baseResponse->regeocode);
    EXPECT_TRUE(baseResponse->regeocode->pois.empty());
    EXPECT_EQ(baseResponse->regeocode->formattedAddress, r.formattedAddress);
}

// Far from every sample place the reply still parses with a regeocode object: only the area is
// named, or nothing at all. The street is empty and there are no POIs either way.
TEST_F(AMapServiceTest, ReverseGeocodeFarFromPlacesAnswersLessButStillAnswers) {
    struct Case {
        kit::LocationCoordinate2D wgs;
        const char* formatted;
        const char* district;
    };
    const Case cases[] = {
        // Beijing Capital Airport: no sample place within a few km, the area only.
        {{40.0799, 116.6031}, "北京市朝阳区", "朝阳区"},
        // The open Pacific: an empty answer in AMap's empty-array form.
        {{20.0, 160.0}, "", ""},
    };
    for (const auto& c : cases) {
        // The cases are written in WGS-84 and shifted here because the service expects map-datum
        // input.
        auto gcj = kit::CoordinateConverter::wgs84ToGcj02(c.wgs);
        auto reply = server.get("/v3/geocode/regeo?" +
                                query({{"key", "k"}, {"location", lngLat(gcj)}, {"extensions", "all"}}));
        kit::LocationError error;
        auto response = AMapSearchClient::parseReGeocode(reply.body, &error);
        // Prints the raw body on failure so the shape of an empty-array reply can be seen.
        ASSERT_TRUE(response && response->regeocode) << reply.body;
        EXPECT_EQ(response->regeocode->formattedAddress, c.formatted);
        EXPECT_EQ(response->regeocode->addressComponent.district, c.district);
        EXPECT_EQ(response->regeocode->addressComponent.streetNumber.street, "");
        EXPECT_TRUE(response->regeocode->pois.empty());
    }
}

// city may be a city code ("010"), a name ("上海") or absent. English keywords find the
// Chinese-named entries, and "东方 明珠" matches despite the space.
TEST_F(AMapServiceTest, KeywordSearchFindsChineseAndEnglishNamesAndPages) {
    struct Case {
        std::string keywords;
        std::string city;
        const char* first;
    };
    const Case cases[] = {
        {"故宫", "010", "故宫博物院"},
        {"Forbidden City", "", "故宫博物院"},
        {"东方 明珠", "021", "东方明珠广播电视塔"},
        {"opera house", "", "悉尼歌剧院"},
        {"外滩", "上海", "外滩"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keywords);
        std::vector<std::pair<std::string, std::string>> items{{"key", "k"}, {"keywords", c.keywords}};
        if (!c.city.empty()) items.push_back({"city", c.city});
        items.push_back({"extensions", "all"});
        kit::LocationError error;
        auto response = AMapSearchClient::parsePlace(server.get("/v3/place/text?" + query(items)).body, &error);
        ASSERT_TRUE(response) << error.localizedDescription;
        ASSERT_FALSE(response->pois.empty());
        EXPECT_EQ(response->pois.front().name, c.first);
        // In these cases the whole match fits on the first page, so count equals the number of
        // POIs returned.
        EXPECT_EQ(response->count, long(response->pois.size()));
    }

    // The city ranks its places first without excluding others; citylimit excludes.
    auto ranked = AMapSearchClient::parsePlace(
        server.get("/v3/place/text?" + query({{"key", "k"}, {"keywords", "station"}, {"city", "021"}})).body, nullptr);
    // city only ranks: for "station" with city 021, 上海站 comes first and 北京站 is still listed.
    ASSERT_TRUE(ranked);
    ASSERT_EQ(ranked->pois.size(), 2u);
    EXPECT_EQ(ranked->pois[0].name, "上海站");
    EXPECT_EQ(ranked->pois[1].name, "北京站");
    // With citylimit=true only the entry whose citycode is 021 remains.
    auto limited = AMapSearchClient::parsePlace(
        server.get("/v3/place/text?" +
                   query({{"key", "k"}, {"keywords", "station"}, {"city", "021"}, {"citylimit", "true"}}))
            .body,
        nullptr);
    ASSERT_TRUE(limited);
    ASSERT_EQ(limited->pois.size(), 1u);
    EXPECT_EQ(limited->pois.front().citycode, "021");

    // Pages: the count is the whole match, each page its slice.
    auto all = AMapSearchClient::parsePlace(
        server.get("/v3/place/text?" + query({{"key", "k"}, {"types", "110000"}, {"offset", "25"}})).body, nullptr);
    auto page2 = AMapSearchClient::parsePlace(
        server.get("/v3/place/text?" + query({{"key", "k"}, {"types", "110000"}, {"offset", "3"}, {"page", "2"}}))
            .body,
        nullptr);
    ASSERT_TRUE(all && page2);
    ASSERT_GE(all->pois.size(), 6u);
    EXPECT_EQ(page2->count, all->count);
    ASSERT_EQ(page2->pois.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page2->pois[i].uid, all->pois[3 + i].uid);
    // Type 110000 keeps only entries whose typecode starts with "11".
    for (const auto& p : all->pois) EXPECT_EQ(p.typecode.substr(0, 2), "11") << p.name;

    // A search with no match is a success with count 0, not a refusal.
    auto none = AMapSearchClient::parsePlace(
        server.get("/v3/place/text?" + query({{"key", "k"}, {"keywords", "no such place anywhere"}})).body, nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count, 0);
    EXPECT_TRUE(none->pois.empty());
}

TEST_F(AMapServiceTest, AroundSearchKeepsToTheRadiusNearestFirst) {
    const auto& bund = devtest::place("The Bund");
    auto reply = server.get("/v3/place/around?" +
                            query({{"key", "k"}, {"location", lngLat(bund.gcj02())}, {"radius", "2000"}}));
    kit::LocationError error;
    auto response = AMapSearchClient::parsePlace(reply.body, &error);
    ASSERT_TRUE(response) << error.localizedDescription;
    ASSERT_GE(response->pois.size(), 4u);
    EXPECT_EQ(response->pois.front().name, "外滩");
    // Counts the sample places within 2000 m with the same devserver::distanceMetres the server
    // uses. The reply must list exactly those, no more and no fewer.
    std::size_t inside = 0;
    for (const auto& p : devtest::sampleData()->places())
        if (devserver::distanceMetres(bund.gcj02(), p.gcj02()) <= 2000) ++inside;
    EXPECT_EQ(response->pois.size(), inside);
    for (std::size_t i = 0; i < response->pois.size(); ++i) {
        const auto& poi = response->pois[i];
        ASSERT_TRUE(poi.location);
        // The POI's AMapGeoPoint is turned into a LocationCoordinate2D, latitude first, to measure
        // from the Bund.
        double metres = devserver::distanceMetres(bund.gcj02(), {poi.location->latitude, poi.location->longitude});
        // The reported distance is whole metres, so it may differ from the exact distance by up to
        // 1 m.
        EXPECT_NEAR(double(poi.distance), metres, 1.0) << poi.name;
        EXPECT_LE(poi.distance, 2000);
        if (i > 0) {
            EXPECT_LE(response->pois[i - 1].distance, poi.distance);
        }
    }
    // A keyword narrows the same circle.
    auto narrowed = AMapSearchClient::parsePlace(
        server.get("/v3/place/around?" + query({{"key", "k"},
                                                {"location", lngLat(bund.gcj02())},
                                                {"radius", "2000"},
                                                {"keywords", "豫园"}}))
            .body,
        nullptr);
    ASSERT_TRUE(narrowed);
    ASSERT_EQ(narrowed->pois.size(), 1u);
    EXPECT_EQ(narrowed->pois.front().name, "豫园");
}

// A full street address resolves to a point of interest (level 兴趣点) at the Palace Museum's GCJ-02
// position. A district name alone resolves to level 区县 with that district's adcode.
TEST_F(AMapServiceTest, GeocodeAndDistrictSearch) {
    kit::LocationError error;
    auto geo = AMapSearchClient::parseGeocode(
        server.get("/v3/geocode/geo?" + query({{"key", "k"}, {"address", "北京市东城区景山前街4号"}})).body, &error);
    ASSERT_TRUE(geo) << error.localizedDescription;
    ASSERT_GE(geo->geocodes.size(), 1u);
    EXPECT_EQ(geo->geocodes.front().formattedAddress, "北京市东城区景山前街4号故宫博物院");
    EXPECT_EQ(geo->geocodes.front().level, "兴趣点");
    ASSERT_TRUE(geo->geocodes.front().location);
    EXPECT_NEAR(geo->geocodes.front().location->latitude,
                devtest::place("Palace Museum (Forbidden City)").gcj02().latitude, 1e-6);

    auto district = AMapSearchClient::parseGeocode(
        server.get("/v3/geocode/geo?" + query({{"key", "k"}, {"address", "上海市浦东新区"}})).body, &error);
    ASSERT_TRUE(district);
    ASSERT_EQ(district->geocodes.size(), 1u);
    EXPECT_EQ(district->geocodes.front().level, "区县");
    EXPECT_EQ(district->geocodes.front().adcode, "310115");

    // subdistrict=2 asks for two levels below the match, giving the tree province 北京市 → city →
    // districts. The districts therefore carry no children of their own.
    auto tree = AMapSearchClient::parseDistrict(
        server.get("/v3/config/district?" + query({{"key", "k"}, {"keywords", "北京"}, {"subdistrict", "2"}})).body,
        &error);
    ASSERT_TRUE(tree) << error.localizedDescription;
    ASSERT_EQ(tree->districts.size(), 1u);
    const auto& beijing = tree->districts.front();
    EXPECT_EQ(beijing.name, "北京市");
    EXPECT_EQ(beijing.adcode, "110000");
    EXPECT_EQ(beijing.level, "province");
    ASSERT_EQ(beijing.districts.size(), 1u);
    EXPECT_EQ(beijing.districts.front().level, "city");
    std::set<std::string> names;
    for (const auto& d : beijing.districts.front().districts) {
        EXPECT_EQ(d.level, "district");
        // Every Beijing district adcode shares the prefix "1101" of the city level below 110000.
        EXPECT_EQ(d.adcode.substr(0, 4), "1101");
        EXPECT_TRUE(d.center);
        EXPECT_TRUE(d.districts.empty());  // two levels asked for
        names.insert(d.name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"东城区", "西城区", "朝阳区", "海淀区"}));

    // A keyword with no district is a success with count 0.
    auto unknown = AMapSearchClient::parseDistrict(
        server.get("/v3/config/district?" + query({{"key", "k"}, {"keywords", "悉尼"}})).body, &error);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->count, 0);
}

// The kit's search client, configured at this server, gets its answer.
class AMapClientEndToEnd : public testsupport::KitTest, public kit::AMapSearchDelegate {
protected:
    // Keeps the response for the test body. loop().runUntil polls these optionals until one is
    // set.
    void onReGeocodeSearchDone(const std::shared_ptr<kit::AMapReGeocodeSearchRequest>&,
                               const kit::AMapReGeocodeSearchResponse& response) override {
        regeo = response;
    }
    void searchRequestDidFail(const std::shared_ptr<kit::AMapSearchRequest>&, const kit::LocationError& e) override {
        failure = e;
    }
    // Exactly one of these is expected to be set once the client has answered.
    std::optional<kit::AMapReGeocodeSearchResponse> regeo;
    std::optional<kit::LocationError> failure;
};

// Settings are set after KitTest::SetUp has emptied them and before the client is made, pointing
// the kit's AMap client at the local server with an arbitrary key.
TEST_F(AMapClientEndToEnd, ReverseGeocodeThroughTheKitClient) {
    devtest::RunningServer server;
    settings().set("services.amap.restBase", kit::Value(server.baseURL()));
    settings().set("services.amap.key", kit::Value("any-key"));
    // The fixture is owned by the test framework, so this shared_ptr gets a no-op deleter and
    // never deletes it.
    auto delegate = std::shared_ptr<kit::AMapSearchDelegate>(this, [](kit::AMapSearchDelegate*) {});
    auto client = AMapSearchClient::create(delegate);
    auto request = std::make_shared<kit::AMapReGeocodeSearchRequest>();
    auto opera = devtest::place("Sydney Opera House").gcj02();
    request->location = kit::AMapGeoPoint{opera.latitude, opera.longitude};
    request->radius = 10000;
    request->requireExtension = true;
    client->searchReGeocode(request);
    // Waits on the main loop until either callback has run. If runUntil reports that neither did,
    // the test stops here.
    ASSERT_TRUE(loop().runUntil([&] { return regeo || failure; }));
    ASSERT_FALSE(failure) << failure->localizedDescription;
    ASSERT_TRUE(regeo->regeocode);
    EXPECT_EQ(regeo->regeocode->addressComponent.country, "澳大利亚");
    ASSERT_FALSE(regeo->regeocode->pois.empty());
    EXPECT_EQ(regeo->regeocode->pois.front().name, "悉尼歌剧院");
}

}  // namespace
