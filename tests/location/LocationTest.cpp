/*
 * Drives the Location service against a loopback geocoder and a fake device position source,
 * recording every address callback in answers. Each test builds a service (make installs the
 * callback, opened also starts it and lets queued work run), feeds it fixes or device errors, and
 * then checks the answered dictionary, locationStatus, the device manager's update state and the
 * requests the server saw. The geocoder is asked at the device's WGS-84 fix, while answers inside
 * China report the GCJ-02 position. When the geocoder finds nothing, a fallback manager with its
 * own device manager takes over and answers from AMap-style replies. Geocoder answers are written
 * to a cache file that a new service reads back on open.
 */
#include "location/Location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/PropertyList.h"
#include "location/PositionServiceTestSupport.h"

namespace {

using testsupport::LoopbackServer;
using testsupport::Reply;

// Reply of the /reverse geocoder for the Tiananmen fix. Its name, road and city come back as Name,
// Thoroughfare and City, but the answer's latitude and longitude come from the shifted fix, not
// from the lat and lon here.
constexpr const char* kTiananmen = R"({"lat":"39.9087202","lon":"116.3974799","name":"天安门",
    "display_name":"天安门, 东长安街, 东城区, 北京市, 100010, 中国",
    "address":{"road":"东长安街","suburb":"东城区","city":"北京市","postcode":"100010",
               "country":"中国","country_code":"cn"}})";

// One callback call, stored as handed over; the tests expect failures with no dict and successes
// with no error.
struct Answer {
    std::optional<kit::Dictionary> dict;
    std::optional<std::string> error;
};

// Returns the string under key, or nullptr when there is no dictionary, no such key, or a value
// that is not a string; the tests dereference the result at once, so they rely on the key being
// present.
const std::string* text(const std::optional<kit::Dictionary>& dict, const std::string& key) {
    if (!dict) return nullptr;
    const kit::Value* v = dict->find(key);
    return v ? v->asString() : nullptr;
}

class LocationTest : public positiontest::PositionServiceTest {
protected:
    // A service that has not been started, whose callback appends each dict and error pair to
    // answers; the lambda captures this, so it writes into the fixture of the running test.
    std::shared_ptr<Location> make() {
        auto location = Location::create();
        location->setGetAddress([this](const std::optional<kit::Dictionary>& dict,
                                       const std::optional<std::string>& error) {
            answers.push_back({dict, error});
        });
        return location;
    }
    // A service that has started and is subscribed to the device's fixes.
    std::shared_ptr<Location> opened() {
        auto location = make();
        location->openLocation();
        // Lets the work queued by openLocation finish, so that a pushed fix reaches a manager that
        // is already listening.
        runUntilIdle();
        return location;
    }
    // Polls through the fixture's waitFor until at least n callbacks have arrived; false if the
    // wait gives up first.
    bool waitForAnswers(std::size_t n) {
        return waitFor([&] { return answers.size() >= n; });
    }
    // Lets the geocoder find nothing, so that the fallback service starts,
    // and waits until that service listens for fixes.
    void reachFallback(const std::shared_ptr<Location>& location) {
        server.reply("GET", "/reverse", LoopbackServer::json(R"({"error":"Unable to geocode"})"));
        pushFix(39.9087, 116.3975);
        // The fallback and its device manager appear only after the failed geocode, so each link
        // is checked for null before asking whether it is updating.
        ASSERT_TRUE(waitFor([&] {
            auto fallback = location->fallbackLocationManager();
            return fallback && fallback->deviceLocationManager() &&
                   fallback->deviceLocationManager()->isUpdatingLocation();
        }));
        // Drains the remaining queued work so that the next pushed fix goes to the fallback's
        // device manager.
        runUntilIdle();
    }

    // Every callback in arrival order; looping tests clear it at the start of each case.
    std::vector<Answer> answers;
};

TEST_F(LocationTest, GeocodesTheDeviceFixAnswersWithItsGcj02PositionAndCaches) {
    server.reply("GET", "/reverse", LoopbackServer::json(kTiananmen));
    auto location = opened();
    // 0 before any answer; it becomes 1 once the geocoder's address has been handed over.
    EXPECT_EQ(location->locationStatus(), 0);

    pushFix(39.9087, 116.3975);
    // Checked straight after the push, before the geocode reply is awaited: updates stop as soon
    // as the fix arrives.
    EXPECT_FALSE(location->m_locationManager()->isUpdatingLocation()) << "one fix is enough";
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_EQ(answers.size(), 1u);
    const Answer& a = answers[0];
    EXPECT_FALSE(a.error.has_value());
    ASSERT_TRUE(a.dict.has_value());
    // The fix 39.9087,116.3975 shifted to GCJ-02 gives 39.910103,116.403744, reported as
    // six-decimal text.
    EXPECT_EQ(*text(a.dict, "latitude"), "39.910103");
    EXPECT_EQ(*text(a.dict, "longitude"), "116.403744");
    EXPECT_EQ(*text(a.dict, "City"), "北京市");
    EXPECT_EQ(*text(a.dict, "Name"), "天安门");
    EXPECT_EQ(*text(a.dict, "Thoroughfare"), "东长安街");
    EXPECT_EQ(*a.dict->find("isGCJ02"), kit::Value(true));
    // The device's own fix travels along, as it is.
    EXPECT_EQ(*a.dict->find("fixLatitude"), kit::Value(39.9087));
    EXPECT_EQ(*a.dict->find("fixLongitude"), kit::Value(116.3975));
    // fixOf rebuilds the device fix from fixLatitude and fixLongitude; it is empty when an answer
    // has no fix behind it.
    EXPECT_EQ(Location::fixOf(*a.dict), (kit::LocationCoordinate2D{39.9087, 116.3975}));
    EXPECT_EQ(location->locationStatus(), 1);
    EXPECT_EQ(location->lastLocationAddressDict(), a.dict);

    auto reverse = requestsTo("/reverse");
    ASSERT_EQ(reverse.size(), 1u);
    // The geocoder works in WGS-84: it is asked with the device's own fix
    // (asked at the GCJ-02 position it would name a neighbouring place).
    EXPECT_EQ(kit::fmt::f(kit::fmt::parseDouble(reverse[0].queryItem("lat").value_or(""))), "39.908700");
    EXPECT_EQ(kit::fmt::f(kit::fmt::parseDouble(reverse[0].queryItem("lon").value_or(""))), "116.397500");

    // The cache lies beside the Caches folder: its path with the name appended.
    std::string caches = kit::AppHome::shared().caches();
    EXPECT_EQ(Location::cacheFilePath(), caches + "userAddressDictionary");
    EXPECT_EQ(std::filesystem::path(Location::cacheFilePath()).parent_path(),
              std::filesystem::path(caches).parent_path());
    auto cached = kit::PropertyList::readFile(Location::cacheFilePath());
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(*cached, kit::Value(*a.dict));

    // The next start reads it back.
    auto again = Location::create();
    // openLocation alone loads the cache: no fix and no callback are needed for
    // lastLocationAddressDict to be filled.
    again->openLocation();
    EXPECT_EQ(again->lastLocationAddressDict(), a.dict);
}

// Asked for a GCJ-02 coordinate, the service asks the geocoder at the
// matching WGS-84 position and answers with the coordinate it was given.
TEST_F(LocationTest, AGcj02CoordinateIsGeocodedAtItsWgs84Position) {
    server.reply("GET", "/reverse", LoopbackServer::json(kTiananmen));
    auto location = make();
    // Taken as GCJ-02: the request goes out within 1e-5 of 39.9087,116.3975, and the answer
    // repeats 39.910103,116.403744 unchanged.
    location->getAddressWithCLLocationCoordinate2D({39.910103, 116.403744});
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(*text(answers[0].dict, "latitude"), "39.910103");
    EXPECT_EQ(*text(answers[0].dict, "longitude"), "116.403744");
    EXPECT_FALSE(Location::fixOf(*answers[0].dict)) << "no device fix behind it";
    auto reverse = requestsTo("/reverse");
    ASSERT_EQ(reverse.size(), 1u);
    EXPECT_NEAR(kit::fmt::parseDouble(reverse[0].queryItem("lat").value_or("")), 39.9087, 1e-5);
    EXPECT_NEAR(kit::fmt::parseDouble(reverse[0].queryItem("lon").value_or("")), 116.3975, 1e-5);
}

TEST_F(LocationTest, OnlyPositionsInsideChinaAreShifted) {
    // Longitude 150 lies outside the box although the latitude is inside, so that fix comes back
    // unchanged, as does the Paris one; only the Beijing fix moves, by about +0.0014 in latitude
    // and +0.0062 in longitude.
    struct Case {
        double latitude, longitude;
        const char* latitudeText;
        const char* longitudeText;
    } cases[] = {
        {39.9087, 116.3975, "39.910103", "116.403744"},
        {39.9087, 150.0, "39.908700", "150.000000"},
        {48.85, 2.35, "48.850000", "2.350000"},
    };
    server.reply("GET", "/reverse", LoopbackServer::json(kTiananmen));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longitudeText);
        answers.clear();
        // A fresh, started service per case; the reply set before the loop serves all three.
        auto location = opened();
        pushFix(c.latitude, c.longitude);
        ASSERT_TRUE(waitForAnswers(1));
        EXPECT_EQ(*text(answers[0].dict, "latitude"), c.latitudeText);
        EXPECT_EQ(*text(answers[0].dict, "longitude"), c.longitudeText);
    }
}

TEST_F(LocationTest, LocationOffOrDeniedIsAnsweredAtOnceWithoutReadingTheCache) {
    // Services off, or authorization denied, each with a callback; the last case has none, and
    // locationStatus then stays 0 instead of -1.
    struct Case {
        bool servicesEnabled;
        const char* authorization;
        bool callback;
    } cases[] = {
        {false, "authorizedWhenInUse", true},
        {true, "denied", true},
        {true, "denied", false},
    };
    // A cache file is written first, so an empty lastLocationAddressDict shows that these paths
    // never read it.
    kit::PropertyList::writeFile(kit::Value(kit::Dictionary{{"City", "旧"}}), Location::cacheFilePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization);
        configureDevice(c.servicesEnabled, c.authorization);
        answers.clear();
        auto location = c.callback ? make() : Location::create();
        location->openLocation();
        if (c.callback) {
            // Answered synchronously inside openLocation, with no waiting or runUntilIdle.
            ASSERT_EQ(answers.size(), 1u) << "answered inside the call";
            EXPECT_FALSE(answers[0].dict.has_value());
            EXPECT_EQ(answers[0].error, "定位服务已被关闭，请前往设置页面打开!");
        }
        EXPECT_EQ(location->locationStatus(), c.callback ? -1 : 0);
        EXPECT_FALSE(location->lastLocationAddressDict().has_value());
        // No device manager is created when the service refuses to start.
        EXPECT_EQ(location->m_locationManager(), nullptr);
    }
}

TEST_F(LocationTest, AccuracyFollowsTheNetworkOfTheFirstStart) {
    // Network 5 selects Best and 3 selects NearestTenMeters; 2, 0 and a missing value all fall to
    // HundredMeters.
    struct Case {
        kit::Value statusBar;
        double accuracy;
    } cases[] = {
        {kit::Value(5), kit::kLocationAccuracyBest},
        {kit::Value(3), kit::kLocationAccuracyNearestTenMeters},
        {kit::Value(2), kit::kLocationAccuracyHundredMeters},
        {kit::Value(0), kit::kLocationAccuracyHundredMeters},
        {kit::Value(), kit::kLocationAccuracyHundredMeters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusBar.description());
        settings().set("device.statusBar.dataNetworkType", c.statusBar);
        auto location = opened();
        auto manager = location->m_locationManager();
        ASSERT_TRUE(manager);
        EXPECT_EQ(manager->desiredAccuracy(), c.accuracy);
        EXPECT_EQ(manager->distanceFilter(), 500);
        EXPECT_FALSE(manager->pausesLocationUpdatesAutomatically());

        // A later start on another network keeps the first configuration.
        settings().set("device.statusBar.dataNetworkType", kit::Value(c.accuracy == kit::kLocationAccuracyBest ? 3 : 5));
        location->openLocation();
        // The same manager object is kept, so the accuracy of the first start stays.
        EXPECT_EQ(location->m_locationManager(), manager);
        EXPECT_EQ(manager->desiredAccuracy(), c.accuracy);
    }
}

TEST_F(LocationTest, FixesWhileAGeocodeIsPendingAreIgnored) {
    Reply held = LoopbackServer::json(kTiananmen);
    // The gate holds the reply until release, keeping the geocode pending while the second fix
    // arrives.
    held.gate = "geocode";
    server.reply("GET", "/reverse", held);
    auto location = opened();
    pushFix(39.9087, 116.3975);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/reverse").size() == 1; }));

    location->openLocation();  // updates start again...
    runUntilIdle();
    EXPECT_TRUE(location->m_locationManager()->isUpdatingLocation());
    pushFix(31.2304, 121.4737);  // ...but this fix is not taken
    server.release("geocode");
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(*text(answers[0].dict, "latitude"), "39.910103");
    // Still one request: the Shanghai fix never reached the geocoder, and the single answer is the
    // Beijing one.
    EXPECT_EQ(requestsTo("/reverse").size(), 1u);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(LocationTest, DeviceErrorsRetryOrAnswerFailure) {
    struct Case {
        int code;
        bool answered;
    } cases[] = {{0, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        answers.clear();
        settings().set("device.statusBar.dataNetworkType", kit::Value(5));
        auto location = opened();
        source().pushError(c.code);
        runUntilIdle();
        auto manager = location->m_locationManager();
        if (c.answered) {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_FALSE(answers[0].dict.has_value());
            EXPECT_EQ(answers[0].error, "定位失败请重新定位");
            EXPECT_EQ(location->locationStatus(), -1);
            EXPECT_FALSE(manager->isUpdatingLocation());
        } else {
            EXPECT_TRUE(answers.empty());
            EXPECT_EQ(location->locationStatus(), 0);
            EXPECT_TRUE(manager->isUpdatingLocation());
            EXPECT_EQ(manager->desiredAccuracy(), kit::kLocationAccuracyHundredMeters);
        }
    }
}

TEST_F(LocationTest, FallbackHandsOverTheDefaultPlaceWithAMunicipalityAsCity) {
    // The converted position is not what the answer reports: the place comes from the regeo
    // reply's first poi, at 116.480724,39.989584.
    server.reply("GET", "/v3/assistant/coordinate/convert",
                 LoopbackServer::json(R"({"status":"1","info":"ok","locations":"116.487586,39.991755"})"));
    server.reply("GET", "/v3/geocode/regeo", LoopbackServer::json(R"({"status":"1","info":"OK","regeocode":{
        "addressComponent":{"province":"北京市","city":"北京","district":"","citycode":"010"},
        "pois":[{"name":"方恒国际中心","distance":"35","location":"116.480724,39.989584","address":"阜通东大街6号"}]}})"));
    auto location = opened();
    reachFallback(location);
    pushFix(39.9088, 116.3976);
    ASSERT_TRUE(waitForAnswers(1));

    const Answer& a = answers[0];
    EXPECT_FALSE(a.error.has_value());
    // The city is answered with the province's value, not with the shorter city value of the
    // reply.
    EXPECT_EQ(*text(a.dict, "city"), "北京市");
    EXPECT_EQ(*text(a.dict, "state"), "北京市");
    EXPECT_EQ(*text(a.dict, "country"), "中国");
    EXPECT_EQ(*text(a.dict, "poiName"), "方恒国际中心");
    EXPECT_EQ(*text(a.dict, "latitude"), "39.989584");
    EXPECT_EQ(*text(a.dict, "longitude"), "116.480724");
    EXPECT_EQ(*text(a.dict, "distance"), "35");
    EXPECT_EQ(*a.dict->find("isGCJ02"), kit::Value(true)) << "an AMap place";
    EXPECT_FALSE(a.dict->contains("street2")) << "unset properties are left out";
    // Unlike the geocoder path, the status stays 0 after a fallback answer.
    EXPECT_EQ(location->locationStatus(), 0);
    EXPECT_FALSE(location->fallbackLocationManager()->deviceLocationManager()->isUpdatingLocation());
    EXPECT_FALSE(std::filesystem::exists(Location::cacheFilePath())) << "only geocoder answers are cached";
}

TEST_F(LocationTest, FallbackFailuresReachTheCallback) {
    struct Case {
        const char* what;
        int deviceError;  // -1: a fix whose conversion the service refuses
                          // -2: a fix with no place around it
                          // -3: a fix the Google road's geocoder knows nothing about
        const char* text;
    } cases[] = {
        {"denied", 1, "定位服务已被关闭，请前往设置页面打开!"},
        {"no position", 2, "定位失败请重新定位"},
        {"map service", -1, "定位失败请重新定位"},
        {"nothing around", -2, "定位失败请重新定位"},
        {"no placemark, Google road", -3, "定位失败请重新定位"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        // Only the -3 case runs in English, which takes the fallback down the Google road; the
        // other cases run in zh-Hans.
        useLanguage(c.deviceError == -3 ? "en" : "zh-Hans");
        // The -2 case gets a successful conversion but a regeo reply whose fields are all empty
        // lists; every other case gets a conversion refused with status 0.
        if (c.deviceError == -2) {
            server.reply("GET", "/v3/assistant/coordinate/convert",
                         LoopbackServer::json(R"({"status":"1","info":"ok","infocode":"10000","locations":"116.4,39.9"})"));
            server.reply("GET", "/v3/geocode/regeo", LoopbackServer::json(R"({"status":"1","info":"OK",
                "infocode":"10000","regeocode":{"formatted_address":[],"addressComponent":{"country":[],
                "province":[],"city":[],"district":[]},"pois":[],"roads":[],"roadinters":[],"aois":[]}})"));
        } else {
            server.reply("GET", "/v3/assistant/coordinate/convert",
                         LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"));
        }
        auto location = opened();
        reachFallback(location);
        // Non-negative values are device error codes; negative ones push an ordinary fix and leave
        // the outcome to the service replies.
        if (c.deviceError >= 0)
            source().pushError(c.deviceError);
        else
            pushFix(39.9088, 116.3976);
        ASSERT_TRUE(waitForAnswers(1));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].dict.has_value());
        EXPECT_EQ(answers[0].error, c.text);
        EXPECT_EQ(location->locationStatus(), -1);
        // Resets the reverse-geocoder flag of the shared status manager before the next case,
        // since that manager outlives each service.
        LocationStatusManager::sharedManager()->setReverseGeoderStatus(true);
    }

    // A finished report without a default place is a failure too.
    answers.clear();
    auto location = make();
    // locationFinished on a fresh service with no default place answers at once with the failure
    // text.
    location->locationFinished();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].error, "定位失败请重新定位");
}

TEST_F(LocationTest, PlaceDictionaryNamesEveryPropertyThatHasAValue) {
    QVCustomerSettingAreaItem place;
    place.country = "中国";
    place.street2 = "";
    place.ZIP = "010";
    place.nIndex = 3;
    place.selected = true;
    kit::Dictionary dict = Location::dictionaryFromPlace(place);
    EXPECT_EQ(*dict.find("country"), kit::Value("中国"));
    EXPECT_EQ(*dict.find("street2"), kit::Value("")) << "an empty text is kept apart from nil";
    EXPECT_EQ(*dict.find("ZIP"), kit::Value("010"));
    EXPECT_EQ(*dict.find("nIndex"), kit::Value(3));
    EXPECT_EQ(*dict.find("selected"), kit::Value(true));
    // isDefaultAddress appears as false without being set, while unset optional texts such as city
    // and latitude are left out.
    EXPECT_EQ(*dict.find("isDefaultAddress"), kit::Value(false));
    EXPECT_FALSE(dict.contains("city"));
    EXPECT_FALSE(dict.contains("latitude"));
}

}  // namespace
