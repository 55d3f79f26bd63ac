// The own server's customer-list route over HTTP: the city customer
// dictionary the customer map reads, with distances from the asked position.

#include <gtest/gtest.h>

#include <cmath>

#include "DevServerFixture.h"
#include "devserver/CustomerService.h"

namespace {

using devtest::query;
using nlohmann::json;

// lat and lng below are the GCJ-02 result that the AMap conversion test expects for its first
// point.
class CustomerServiceTest : public ::testing::Test {
protected:
    devtest::RunningServer server;
    // Near Tiananmen, in GCJ-02 as the system sends its position.
    const std::string lat = "39.910103", lng = "116.403744";

    // Posts the form, URL-encoded, to the customer route, requires HTTP 200 and returns only the
    // "result" object.
    json cityList(const std::vector<std::pair<std::string, std::string>>& form) {
        auto reply = server.post(devserver::CustomerService::kPath, query(form));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json()["result"];
    }
    // Linear search by fullName; entries without fullName count as "" and never match, and the
    // answer is nullptr when nothing matches.
    static const json* byName(const json& list, const std::string& name) {
        for (const auto& e : list)
            if (e.value("fullName", "") == name) return &e;
        return nullptr;
    }
};

// Each stored customer gets a distance in kilometres from the asked position. The loop also checks
// that the sample data holds exactly one of each odd shape: an exact 5, a text cSid, no cSid,
// three coordinate values and no coordinates.
TEST_F(CustomerServiceTest, KnownCityAnswersBothListsWithDistances) {
    json result = cityList({{"city", "北京市"}, {"lat", lat}, {"lng", lng}});
    ASSERT_TRUE(result["address"].is_array());
    ASSERT_TRUE(result["mobile"].is_array());
    EXPECT_GE(result["address"].size(), 5u);
    EXPECT_GE(result["mobile"].size(), 1u);
    EXPECT_TRUE(result["location"]["lat"].is_number());
    EXPECT_TRUE(result["location"]["lng"].is_number());

    kit::LocationCoordinate2D from{std::stod(lat), std::stod(lng)};
    int near = 0, far = 0, exactly5 = 0, textId = 0, noId = 0, threeValues = 0, noCoordinates = 0;
    for (const auto& e : result["address"]) {
        SCOPED_TRACE(e.dump());
        // Reading a missing key on a const json is not allowed, hence the contains check first.
        const json& c = e.contains("coordinates") ? e["coordinates"] : json();
        if (c.is_array() && c.size() >= 2) {
            // Coordinates are [longitude, latitude], so c[1] is the latitude. The distance is
            // compared in kilometres to within 0.0006, i.e. 0.6 m.
            double want = devserver::distanceMetres(from, {c[1].get<double>(), c[0].get<double>()}) / 1000;
            ASSERT_TRUE(e["distance"].is_number());
            EXPECT_NEAR(e["distance"].get<double>(), want, 0.0006);
            if (c.size() == 3) ++threeValues;
        } else {
            ++noCoordinates;
        }
        if (e.contains("distance")) {
            double d = e["distance"];
            // An entry at exactly 5 is counted apart from the near and far ones; the next test
            // shows 赵磊's stored distance of 5.
            if (d == 5) ++exactly5;
            else if (d < 5) ++near;
            else ++far;
        }
        if (!e.contains("cSid")) ++noId;
        else if (e["cSid"].is_string()) ++textId;
        if (e.contains("category")) {
            EXPECT_GE(e["category"].get<int>(), 0);
            EXPECT_LE(e["category"].get<int>(), 5);
        }
    }
    EXPECT_GE(near, 1);
    EXPECT_GE(far, 1);
    EXPECT_EQ(exactly5, 1);
    EXPECT_EQ(textId, 1);
    EXPECT_EQ(noId, 1);
    EXPECT_EQ(threeValues, 1);
    EXPECT_EQ(noCoordinates, 1);
    // An address of city and street only.
    const json* partial = byName(result["address"], "刘洋");
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->contains("province"));
    EXPECT_FALSE(partial->contains("district"));
}

TEST_F(CustomerServiceTest, CityNamesAndPositions) {
    // Without the closing 市 the city is still found.
    EXPECT_EQ(cityList({{"city", "北京"}, {"lat", lat}, {"lng", lng}})["address"].size(),
              cityList({{"city", "北京市"}, {"lat", lat}, {"lng", lng}})["address"].size());

    // An unknown city: two empty arrays, centred on the asked position.
    json unknown = cityList({{"city", "杭州市"}, {"lat", "30.25"}, {"lng", "120.16"}});
    EXPECT_EQ(unknown["address"], json::array());
    EXPECT_EQ(unknown["mobile"], json::array());
    EXPECT_EQ(unknown["location"]["lat"], 30.25);

    // No usable position: no distances are made up, stored ones stay.
    for (auto form : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"city", "北京市"}},
             {{"city", "北京市"}, {"lat", "0"}, {"lng", "0"}},
             {{"city", "北京市"}, {"lat", "north"}, {"lng", "116"}}}) {
        json result = cityList(form);
        const json* zhang = byName(result["address"], "张伟");
        ASSERT_TRUE(zhang);
        EXPECT_FALSE(zhang->contains("distance"));
        const json* zhao = byName(result["address"], "赵磊");
        ASSERT_TRUE(zhao);
        EXPECT_EQ((*zhao)["distance"], 5);
    }

    // Without a city the route refuses with HTTP 400 instead of answering an empty list.
    auto missing = server.post(devserver::CustomerService::kPath, query({{"lat", lat}}));
    EXPECT_EQ(missing.status, 400);
}

TEST(CustomerData, RefusesFilesWithoutCities) {
    std::string error;
    EXPECT_FALSE(devserver::CustomerData::parse("[]", &error));
    EXPECT_FALSE(devserver::CustomerData::parse(R"({"cities":[{"address":[]}]})", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(devserver::CustomerData::load("/nonexistent/customers.json", &error));
    // Without data every city is unknown.
    auto reply = devserver::CustomerService::cityList(nullptr, {{"city", "北京市"}});
    EXPECT_EQ(json::parse(reply.body)["result"]["address"], json::array());
}

}  // namespace
