// The sample data file and the matching and distance rules every service
// shares.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DevServerFixture.h"
#include "devserver/TextMatch.h"
#include "kit/location/CoordinateConverter.h"

namespace {

using devserver::SampleData;
using devserver::SamplePlace;

// Groups places by English city name. The map size rules out a fourth city. For places in China
// the six-digit adcode's first two digits and the citycode are fixed per city, as given here;
// elsewhere adcode must be empty.
TEST(SampleData, CoversThreeCitiesWithCompleteRecords) {
    auto data = devtest::sampleData();
    ASSERT_TRUE(data);
    std::map<std::string, int> perCity;
    for (const auto& p : data->places()) {
        SCOPED_TRACE(p.nameEn);
        perCity[p.cityEn] += 1;
        EXPECT_FALSE(p.nameCn.empty());
        // A Chinese name equal to the English one counts as missing.
        EXPECT_NE(p.nameCn, p.nameEn);  // a real Chinese name, not a copy
        EXPECT_FALSE(p.streetEn.empty());
        EXPECT_FALSE(p.postcode.empty());
        EXPECT_FALSE(p.countryCode.empty());
        if (p.inChina()) {
            EXPECT_EQ(p.adcode.size(), 6u);
            EXPECT_EQ(p.adcode.substr(0, 2), p.cityEn == "Beijing" ? "11" : "31");
            EXPECT_EQ(p.citycode, p.cityEn == "Beijing" ? "010" : "021");
        } else {
            EXPECT_TRUE(p.adcode.empty());
        }
    }
    EXPECT_GE(perCity["Beijing"], 10);
    EXPECT_GE(perCity["Shanghai"], 10);
    EXPECT_GE(perCity["Sydney"], 10);
    EXPECT_EQ(perCity.size(), 3u);
}

// Each landmark is checked in the datum its reference position uses. The Opera House is compared
// in WGS-84 and the gate in GCJ-02, each within 100 m.
TEST(SampleData, LandmarksSitWhereTheyAre) {
    // Published positions: the Opera House in WGS-84, Tiananmen as AMap
    // (GCJ-02) shows it.
    const SamplePlace& opera = devtest::place("Sydney Opera House");
    EXPECT_LT(devserver::distanceMetres(opera.wgs84(), {-33.856784, 151.215297}), 100);
    const SamplePlace& gate = devtest::place("Tiananmen");
    EXPECT_LT(devserver::distanceMetres(gate.gcj02(), {39.909187, 116.397455}), 100);
    // Stored in WGS-84: the map datum lies about 600 m east in Beijing.
    EXPECT_GT(devserver::distanceMetres(gate.wgs84(), gate.gcj02()), 400);
}

// Each broken text must make parse return null and put an error containing the given phrase. A
// missing file must name its path in the error.
TEST(SampleData, RefusesBrokenFiles) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"not json", "not a JSON object"},
        {"[]", "not a JSON object"},
        {R"({"list":[]})", "no \"places\" array"},
        {R"({"places":[{"id":1,"nameEn":"A","latitude":"1","longitude":2}]})", "no numeric coordinates"},
        {R"({"places":[{"id":1,"nameEn":"A","latitude":91,"longitude":2}]})", "out of range"},
        {R"({"places":[{"id":1,"latitude":1,"longitude":2}]})", "has no name"},
        {R"({"places":[{"id":1,"nameEn":"A","latitude":1,"longitude":2},{"id":1,"nameEn":"B","latitude":1,"longitude":2}]})",
         "appears twice"},
        {R"({"places":[{"nameEn":"A","latitude":1,"longitude":2}]})", "without an integer id"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(SampleData::parse(c.text, &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    EXPECT_EQ(SampleData::load("/nonexistent/places.json", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/places.json"), std::string::npos);
}

// Results come nearest first, with the centre place itself at 0 m. A brute-force count over all
// places checks completeness.
TEST(SampleData, WithinSortsByDistanceAndHonoursTheRadius) {
    auto data = devtest::sampleData();
    const SamplePlace& opera = devtest::place("Sydney Opera House");
    auto hits = data->within(opera.wgs84(), 1500, false);
    ASSERT_GE(hits.size(), 4u);
    EXPECT_EQ(hits.front().place->id, opera.id);
    EXPECT_EQ(hits.front().metres, 0);
    std::set<long> seen;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_LE(hits[i].metres, 1500);
        EXPECT_EQ(hits[i].place->cityEn, "Sydney");
        if (i > 0) {
            EXPECT_LE(hits[i - 1].metres, hits[i].metres);
        }
        seen.insert(hits[i].place->id);
    }
    // Every place within the radius is there, none twice.
    std::size_t inside = 0;
    for (const auto& p : data->places())
        if (devserver::distanceMetres(opera.wgs84(), p.wgs84()) <= 1500) {
            ++inside;
        }
    // Since seen holds distinct ids, equal counts for seen and hits rule out both a missing place
    // and a repeated one.
    EXPECT_EQ(seen.size(), inside);
    EXPECT_EQ(hits.size(), inside);
}

// On a sphere of mean radius 6371 km, one degree of arc is 6371000 × π / 180 ≈ 111195 m.
TEST(SampleData, DistancesAndBearings) {
    // One degree of latitude is about 111.2 km; across the antimeridian the
    // short way round counts.
    EXPECT_NEAR(devserver::distanceMetres({0, 0}, {1, 0}), 111195, 10);
    // Longitudes 179.5 and -179.5 are one degree apart across the antimeridian, so the distance
    // matches the line above rather than 359 degrees.
    EXPECT_NEAR(devserver::distanceMetres({0, 179.5}, {0, -179.5}), 111195, 10);
    // Bearings run clockwise from north in [0, 360): north 0, east 90, south 180, and west 270
    // rather than -90.
    EXPECT_NEAR(devserver::bearingDegrees({0, 0}, {1, 0}), 0, 1e-9);
    EXPECT_NEAR(devserver::bearingDegrees({0, 0}, {0, 1}), 90, 1e-9);
    EXPECT_NEAR(devserver::bearingDegrees({0, 0}, {-1, 0}), 180, 1e-9);
    EXPECT_NEAR(devserver::bearingDegrees({0, 0}, {0, -1}), 270, 1e-9);
}

// For places in China the number follows the street with 号. A trailing letter A becomes 甲 before
// the number, "Lane N" becomes N弄, and an empty number leaves the street alone.
TEST(SampleData, ChineseHouseNumbers) {
    struct Case {
        const char* number;
        const char* street;
        const char* cn;
    };
    const Case cases[] = {
        {"4", "景山前街", "景山前街4号"},
        {"13A", "毛家湾胡同", "毛家湾胡同甲13号"},
        {"Lane 181", "太仓路", "太仓路181弄"},
        {"", "东长安街", "东长安街"},
    };
    for (const auto& c : cases) {
        SamplePlace p;
        p.countryCode = "CN";
        p.number = c.number;
        p.streetCn = c.street;
        EXPECT_EQ(p.streetLineCn(), c.cn);
    }
    SamplePlace sydney;
    sydney.countryCode = "AU";
    sydney.number = "455";
    sydney.streetEn = "George Street";
    // For a place outside China with only an English street, both lines are number then street.
    EXPECT_EQ(sydney.streetLineCn(), "455 George Street");
    EXPECT_EQ(sydney.streetLineEn(), "455 George Street");
}

// Scores by the table: exact Chinese name 100, part of it 80, the bracketed or English name 60, a
// query containing the name 50, and address words 30 only with withAddress. Blanks, case and
// punctuation, including full-width brackets, are ignored, and a query empty after stripping
// scores 0.
TEST(TextMatch, NamesMatchIgnoringCaseBlanksAndPunctuation) {
    const SamplePlace& palace = devtest::place("Palace Museum (Forbidden City)");
    const SamplePlace& nest = devtest::place("Beijing National Stadium (Bird's Nest)");
    struct Case {
        const SamplePlace* place;
        const char* query;
        bool withAddress;
        int score;
    };
    const Case cases[] = {
        {&palace, "故宫博物院", false, 100},
        {&palace, "故宫", false, 80},
        {&palace, "  故 宫 ", false, 80},
        {&palace, "forbidden city", false, 60},
        {&palace, "FORBIDDENCITY", false, 60},
        {&palace, "去故宫博物院怎么走", false, 50},
        {&nest, "birds nest", false, 60},
        {&nest, "鸟巢", false, 60},
        {&nest, "（鸟巢）", false, 60},
        {&palace, "museum beijing", false, 0},
        {&palace, "museum beijing", true, 30},
        {&palace, "museum sydney", true, 0},
        {&palace, "", true, 0},
        {&palace, " ,.() ", true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(devserver::matchScore(*c.place, c.query, c.withAddress), c.score) << c.query;
}

}  // namespace
