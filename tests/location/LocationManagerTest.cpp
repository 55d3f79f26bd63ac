/*
 * Tests LocationManager, which turns device fixes and direct lookup calls into lists of place
 * records and reports outcomes to a Recorder delegate. Requests go to a LoopbackServer that plays
 * the coordinate-conversion, reverse-geocode and place-search services. Replies can be held behind
 * a named gate and released later, to test ordering, overlap and teardown. flagIdle tells whether
 * the busy flag shared across instances is free; a conversion takes it, and every ending (answer,
 * failure, close or destruction) must free it. The AMap road converts a fix, then reverse-geocodes
 * it; the Google road geocodes the raw fix, then asks for nearby places; keyword search fills a
 * separate list.
 */
#include "location/LocationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Format.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/location/ReplyFields.h"
#include "location/PositionServiceTestSupport.h"

namespace {

using positiontest::kAMapKey;
using positiontest::kGoogleKey;
using positiontest::Recorder;
using testsupport::LoopbackServer;
using testsupport::Reply;

// Request paths answered by the loopback server: the first three are the AMap conversion, reverse
// geocode and text search, the last two the Google Places nearby and text searches.
constexpr const char* kConvert = "/v3/assistant/coordinate/convert";
constexpr const char* kReGeo = "/v3/geocode/regeo";
constexpr const char* kPlaceText = "/v3/place/text";
constexpr const char* kNearby = "/maps/api/place/nearbysearch/json";
constexpr const char* kTextSearch = "/maps/api/place/textsearch/json";

// A successful conversion reply whose locations field carries the given text unchanged, so
// malformed pairs can be tested inside an otherwise valid reply.
Reply conversion(const std::string& locations) {
    return LoopbackServer::json(R"({"status":"1","info":"ok","infocode":"10000","locations":")" + locations +
                                R"("})");
}

// A reverse-geocode reply; city is JSON ("[]" is the service's empty text).
Reply regeo(const std::string& city, const std::string& district, const std::string& pois) {
    // city is spliced in as raw JSON, while district is placed inside quotes. pois is spliced
    // inside the array brackets, so an empty string gives an answer with no point of interest.
    return LoopbackServer::json(R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
        "formatted_address":"北京市朝阳区阜通东大街6号",
        "addressComponent":{"country":"中国","province":"北京市","city":)" +
                                city + R"(,"citycode":"010","district":")" + district +
                                R"(","adcode":"110105"},"pois":[)" + pois + "]}}");
}

// Two points of interest in a fixed order, at distances 35 and 120, which become records with
// nIndex 0 and 1.
constexpr const char* kTwoPois =
    R"({"id":"1","name":"方恒国际中心","type":"商务住宅","distance":"35",
        "location":"116.480724,39.989584","address":"阜通东大街6号"},
       {"id":"2","name":"望京SOHO","type":"商务写字楼","distance":"120",
        "location":"116.481488,39.990464","address":"望京街"})";

// Rounds a value through a 32-bit float, as the converted coordinates are, so equality checks
// compare like with like.
double f32(double v) { return static_cast<double>(static_cast<float>(v)); }

// The reverse geocode of a point outside China, as the service documents and
// sends it: every text is [], no point of interest.
constexpr const char* kRegeoAbroad = R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
    "formatted_address":[],"addressComponent":{"country":[],"province":[],"city":[],"citycode":[],
    "district":[],"adcode":[],"township":[],"towncode":[],"neighborhood":{"name":[],"type":[]},
    "building":{"name":[],"type":[]},"streetNumber":{"street":[],"number":[],"direction":[],"distance":[]},
    "businessAreas":[]},"pois":[],"roads":[],"roadinters":[],"aois":[]}})";

class LocationManagerTest : public positiontest::PositionServiceTest {
protected:
    // Creates an instance, attaches the recorder and initialises it without starting. Tests that
    // call a lookup method directly use this so that no device fixes are involved.
    std::shared_ptr<LocationManager> make(const std::shared_ptr<Recorder>& recorder) {
        auto lm = LocationManager::create();
        lm->setDelegate(recorder);
        lm->initLocationManager();
        return lm;
    }
    // A started instance that is subscribed to the device's fixes.
    std::shared_ptr<LocationManager> started(const std::shared_ptr<Recorder>& recorder) {
        auto lm = make(recorder);
        // The return value is false both here and when location services are off (see the disabled
        // test), so success is judged by later events, not by it.
        EXPECT_FALSE(lm->startLocationManager());
        runUntilIdle();
        return lm;
    }
    // True once at least n events are recorded; false if they do not arrive within waitFor's
    // limit, so callers wrap it in ASSERT_TRUE.
    bool waitForEvents(const Recorder& r, std::size_t n) {
        return waitFor([&] { return r.events.size() >= n; });
    }
};

TEST_F(LocationManagerTest, AMapRoadTurnsAFixIntoPlaceRecords) {
    server.reply("GET", kConvert, conversion("116.487586,39.991755"));
    server.reply("GET", kReGeo, regeo("[]", "朝阳区", kTwoPois));
    auto r = std::make_shared<Recorder>();
    auto lm = started(r);

    pushFix(39.9087, 116.3975);
    // The flag is taken inside pushFix, before the conversion reply can arrive.
    EXPECT_FALSE(flagIdle()) << "busy while the conversion is in flight";
    // The last fix is kept as text with six decimals, from the raw fix before any conversion.
    EXPECT_EQ(lm->getLastLatitude(), "39.908700");
    EXPECT_EQ(lm->getLastLongtitude(), "116.397500");
    ASSERT_TRUE(waitForEvents(*r, 1));
    EXPECT_EQ(r->events, std::vector<std::string>{"finished"});
    EXPECT_TRUE(flagIdle());
    EXPECT_TRUE(lm->isLocationFinished());
    EXPECT_TRUE(lm->isMapABCReverseOffset());
    EXPECT_FALSE(lm->isRoadAddress());

    auto convert = requestsTo(kConvert);
    ASSERT_EQ(convert.size(), 1u);
    // The conversion request sends longitude first, then latitude, each with six decimals, and
    // names the coordinate system gps.
    EXPECT_EQ(convert[0].queryItems,
              (std::vector<std::pair<std::string, std::string>>{
                  {"key", kAMapKey}, {"locations", "116.397500,39.908700"}, {"coordsys", "gps"}}));

    // The converted position is rounded through 32-bit floats.
    kit::LocationCoordinate2D converted{f32(39.991755), f32(116.487586)};
    EXPECT_EQ(lm->getLocationCoordinate(), converted);
    EXPECT_EQ(lm->getLocationOffsetCoordinate(), converted);
    auto regeoRequests = requestsTo(kReGeo);
    ASSERT_EQ(regeoRequests.size(), 1u);
    EXPECT_EQ(regeoRequests[0].queryItem("radius"), "3000") << "the service's widest radius";
    EXPECT_EQ(regeoRequests[0].queryItem("extensions"), "all");
    // The regeo location is parsed back rather than compared as text, so the check allows for how
    // the float is printed. It must be the converted position, not the raw fix.
    auto where = kit::ReplyFields::lngLat(regeoRequests[0].queryItem("location").value_or(""));
    ASSERT_TRUE(where.has_value());
    EXPECT_NEAR(where->latitude, converted.latitude, 1e-6);
    EXPECT_NEAR(where->longitude, converted.longitude, 1e-6);

    auto list = lm->getLocationPoiArray();
    ASSERT_EQ(list->size(), 2u);
    const auto& first = *(*list)[0];
    EXPECT_EQ(first.country, "中国");
    EXPECT_EQ(first.state, "北京市");
    // With city given as [], the record's city is the district alone;
    // RecordCityJoinsCityAndDistrict covers the other cases.
    EXPECT_EQ(first.city, "朝阳区");
    EXPECT_EQ(first.street, "阜通东大街6号");
    // ZIP takes the citycode. latitude and longitude come from the POI's own "lng,lat" location
    // text, not from the converted fix.
    EXPECT_EQ(first.ZIP, "010");
    EXPECT_EQ(first.longitude, "116.480724");
    EXPECT_EQ(first.latitude, "39.989584");
    EXPECT_EQ(first.poiAddress, "阜通东大街6号");
    EXPECT_EQ(first.poiName, "方恒国际中心");
    EXPECT_EQ(first.title, "方恒国际中心");
    EXPECT_EQ(first.distance, "35");
    EXPECT_EQ(first.nIndex, 0);
    EXPECT_FALSE(first.selected || first.isRoadAddress || first.isDefaultAddress);
    EXPECT_TRUE(first.isGCJ02);
    EXPECT_FALSE(first.street2.has_value());
    EXPECT_FALSE(first.detail.has_value());
    EXPECT_EQ((*list)[1]->distance, "120");
    EXPECT_EQ((*list)[1]->nIndex, 1);
    // The default place is the first record of the list; EXPECT_EQ on shared pointers requires the
    // same object.
    EXPECT_EQ(lm->defaultLCModel(), (*list)[0]);
}

TEST_F(LocationManagerTest, RecordCityJoinsCityAndDistrict) {
    // A [] city counts as no city. A quoted city is joined to the district with no separator, and
    // an empty district leaves the city alone.
    struct Case {
        const char* city;
        const char* district;
        const char* expected;
    } cases[] = {
        {"[]", "朝阳区", "朝阳区"},
        {R"("北京市")", "朝阳区", "北京市朝阳区"},
        {R"("杭州市")", "", "杭州市"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        server.reply("GET", kReGeo, regeo(c.city, c.district, kTwoPois));
        auto r = std::make_shared<Recorder>();
        auto lm = make(r);
        // Asks for the reverse geocode of a position given as latitude and longitude text.
        lm->getLactionInfo("39.991755", "116.487586");
        ASSERT_TRUE(waitForEvents(*r, 1));
        EXPECT_EQ(lm->getLocationPoiArray()->front()->city, c.expected);
    }
}

TEST_F(LocationManagerTest, OneConversionAtATimeAcrossInstances) {
    Reply held = conversion("116.487586,39.991755");
    // The gate holds the conversion reply until released, so the second instance sees the fix
    // while the first still owns the flag.
    held.gate = "conversion";
    server.reply("GET", kConvert, held);
    server.reply("GET", kReGeo, regeo("[]", "朝阳区", kTwoPois));
    auto ra = std::make_shared<Recorder>();
    auto rb = std::make_shared<Recorder>();
    auto a = started(ra);
    auto b = started(rb);

    pushFix(39.9087, 116.3975);  // both instances get it; the first one takes it
    EXPECT_FALSE(flagIdle());
    EXPECT_EQ(b->getLastLatitude(), "39.908700") << "the fix reached the second instance too";
    ASSERT_TRUE(waitFor([&] { return requestsTo(kConvert).size() == 1; }));
    server.release("conversion");
    ASSERT_TRUE(waitForEvents(*ra, 1));
    EXPECT_EQ(ra->events, std::vector<std::string>{"finished"});
    // The second instance got the same fix but found the flag taken, so it sent no conversion of
    // its own, never reports, and keeps an empty list.
    EXPECT_TRUE(rb->events.empty());
    EXPECT_EQ(requestsTo(kConvert).size(), 1u);
    EXPECT_TRUE(b->getLocationPoiArray()->empty());
    EXPECT_TRUE(flagIdle());
}

TEST_F(LocationManagerTest, EveryStartDeliversFixesAndAStillUserGetsAList) {
    server.reply("GET", kConvert, conversion("116.487586,39.991755"));
    server.reply("GET", kReGeo, regeo("[]", "朝阳区", kTwoPois));
    auto r = std::make_shared<Recorder>();
    auto lm = started(r);
    pushFix(39.9087, 116.3975);
    ASSERT_TRUE(waitForEvents(*r, 1));

    // The same six-decimal place again within this start: nothing new to ask.
    kit::GeoLocation same;
    // Differs from the first fix only past the sixth decimal, so it formats to the same text and
    // counts as the same place.
    same.coordinate = {39.90870001, 116.39750001};
    // Calls the device callback directly with the instance's own device manager, bypassing the
    // fake source.
    lm->didUpdateToLocation(*lm->deviceLocationManager(), same, std::nullopt);
    // Still idle: no conversion was started for the repeated place.
    EXPECT_TRUE(flagIdle());

    // The pickers stop after a result; a new start takes the same place again.
    lm->stopLocationManager();
    // A stop and a new start forget the place already asked, so the same position leads to a new
    // conversion and a second finished.
    lm->startLocationManager();
    runUntilIdle();
    lm->didUpdateToLocation(*lm->deviceLocationManager(), same, std::nullopt);
    EXPECT_FALSE(flagIdle());
    ASSERT_TRUE(waitForEvents(*r, 2));

    // The location button starts again after a stop: device fixes arrive.
    lm->stopLocationManager();
    lm->startLocationManager();
    runUntilIdle();
    pushFix(39.9100, 116.4000);
    ASSERT_TRUE(waitForEvents(*r, 3));

    // The picker goes away and comes back with the user at the first place.
    lm->closeLocationManager();
    lm->initLocationManager();
    lm->startLocationManager();
    runUntilIdle();
    pushFix(39.9087, 116.3975);
    ASSERT_TRUE(waitForEvents(*r, 4));

    // Four conversions in order. The first place is asked three times, because each repeat follows
    // a stop or a close.
    std::vector<std::string> asked;
    for (const auto& q : requestsTo(kConvert)) asked.push_back(q.queryItem("locations").value_or(""));
    EXPECT_EQ(asked, (std::vector<std::string>{"116.397500,39.908700", "116.397500,39.908700",
                                               "116.400000,39.910000", "116.397500,39.908700"}));
    EXPECT_EQ(r->events, std::vector<std::string>(4, "finished"));
}

TEST_F(LocationManagerTest, ConversionFailuresFreeTheFlagAndAreReported) {
    // Every malformed conversion reply is reported as INVALID_RESPONSE: a non-JSON body, a missing
    // field, a pair that is not two numbers, an empty part, a longitude of 200.5, a non-text
    // locations or a top-level array. A refusal with status 0 passes the service's info text
    // instead.
    struct Case {
        const char* what;
        Reply reply;
        const char* message;
    } cases[] = {
        {"not JSON", LoopbackServer::text("<html>busy</html>", "text/html"), "INVALID_RESPONSE"},
        {"empty object", LoopbackServer::json("{}"), "INVALID_RESPONSE"},
        {"refused key", LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"),
         "INVALID_USER_KEY"},
        {"not a pair", conversion("116.487586"), "INVALID_RESPONSE"},
        {"three parts", conversion("116.48,39.99,1"), "INVALID_RESPONSE"},
        {"words", conversion("east,north"), "INVALID_RESPONSE"},
        {"empty latitude", conversion("116.48,"), "INVALID_RESPONSE"},
        {"out of range", conversion("200.5,39.99"), "INVALID_RESPONSE"},
        {"not a text", LoopbackServer::json(R"({"status":"1","locations":[116.48,39.99]})"), "INVALID_RESPONSE"},
        {"array", LoopbackServer::json(R"(["116.48,39.99"])"), "INVALID_RESPONSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.reply("GET", kConvert, c.reply);
        auto r = std::make_shared<Recorder>();
        auto lm = make(r);
        // Starts the conversion directly from a latitude and longitude, without the device.
        lm->startedReverseGeoderBylatitude(39.9087, 116.3975);
        EXPECT_FALSE(flagIdle());
        ASSERT_TRUE(waitForEvents(*r, 1));
        EXPECT_EQ(r->events, std::vector<std::string>{std::string("mapFailed:") + c.message});
        EXPECT_TRUE(flagIdle());
        EXPECT_TRUE(lm->isLocationFinished());
        EXPECT_FALSE(lm->isMapABCReverseOffset());
        EXPECT_EQ(lm->getLocationCoordinate(), (kit::LocationCoordinate2D{0, 0})) << "never 0,0 geocoded";
    }
    // No failing conversion goes on to the reverse geocode.
    EXPECT_TRUE(requestsTo(kReGeo).empty());
}

TEST_F(LocationManagerTest, UnreachableOrMissingConversionServiceIsReported) {
    // A base URL nothing answers and an empty base URL; both must end in exactly one mapFailed
    // that carries a reason.
    for (const char* base : {"http://127.0.0.1:1", ""}) {
        SCOPED_TRACE(base);
        settings().set("services.amap.convertBase", kit::Value(base));
        auto r = std::make_shared<Recorder>();
        auto lm = make(r);
        lm->startedReverseGeoderBylatitude(39.9087, 116.3975);
        ASSERT_TRUE(waitForEvents(*r, 1));
        ASSERT_EQ(r->events.size(), 1u);
        // rfind at position 0 checks that the event starts with the prefix.
        EXPECT_EQ(r->events[0].rfind("mapFailed:", 0), 0u);
        EXPECT_GT(r->events[0].size(), std::string("mapFailed:").size()) << "with the reason";
        EXPECT_TRUE(flagIdle());
    }
}

TEST_F(LocationManagerTest, OnlyTheNewestConversionCountsAndCloseDropsIt) {
    // The first position's conversion is held behind the gate "old"; any other position gets its
    // answer at once.
    server.on("GET", kConvert, [](const testsupport::RecordedRequest& q) {
        if (q.queryItem("locations") == "116.397500,39.908700") {
            Reply old = conversion("116.397500,39.908700");
            old.gate = "old";
            return old;
        }
        return conversion("121.473700,31.230400");
    });
    server.reply("GET", kReGeo, regeo(R"("上海市")", "黄浦区", kTwoPois));
    auto r = std::make_shared<Recorder>();
    auto lm = make(r);
    lm->startedReverseGeoderBylatitude(39.9087, 116.3975);
    ASSERT_TRUE(waitFor([&] { return requestsTo(kConvert).size() == 1; }));
    // A second request while the first is held; only its answer may be used.
    lm->startedReverseGeoderBylatitude(31.2304, 121.4737);
    ASSERT_TRUE(waitForEvents(*r, 1));
    // Releasing the older answer afterwards must neither overwrite the coordinate nor start a
    // second reverse geocode.
    server.release("old");
    EXPECT_EQ(lm->getLocationCoordinate(), (kit::LocationCoordinate2D{f32(31.2304), f32(121.4737)}));
    EXPECT_EQ(requestsTo(kReGeo).size(), 1u);

    // A close while a conversion is in flight: its answer is never used.
    Reply held = conversion("116.487586,39.991755");
    held.gate = "late";
    server.reply("GET", kConvert, held);
    lm->startedReverseGeoderBylatitude(39.9087, 116.3975);
    // Three conversion requests so far: the held old one, the newer one and this one.
    ASSERT_TRUE(waitFor([&] { return requestsTo(kConvert).size() == 3; }));
    // Close frees the flag at once, with the request still in flight.
    lm->closeLocationManager();
    EXPECT_TRUE(flagIdle());
    server.release("late");
    // Still only the first finished: the late answer is dropped and sets no offset flag.
    EXPECT_EQ(r->events, std::vector<std::string>{"finished"});
    EXPECT_FALSE(lm->isMapABCReverseOffset());
}

TEST_F(LocationManagerTest, AnInstanceThatGoesAwayMidConversionFreesTheFlag) {
    for (const char* heldPath : {kConvert, kReGeo}) {
        SCOPED_TRACE(heldPath);
        Reply convert = conversion("116.487586,39.991755");
        Reply answer = regeo("[]", "朝阳区", kTwoPois);
        (std::string(heldPath) == kConvert ? convert : answer).gate = heldPath;
        server.reply("GET", kConvert, convert);
        server.reply("GET", kReGeo, answer);
        auto r = std::make_shared<Recorder>();
        auto lm = make(r);
        std::size_t before = requestsTo(heldPath).size();
        lm->startedReverseGeoderBylatitude(39.9087, 116.3975);
        ASSERT_TRUE(waitFor([&] { return requestsTo(heldPath).size() == before + 1; }));
        EXPECT_FALSE(flagIdle());
        // Destroying the instance frees the flag synchronously. The reply released afterwards
        // reaches no delegate.
        lm.reset();
        EXPECT_TRUE(flagIdle());
        server.release(heldPath);
        EXPECT_TRUE(r->events.empty());
    }

    // Also before its failure without a configured service is told.
    settings().set("services.amap.convertBase", kit::Value(""));
    // No delegate is set. The only check is that destruction before the failure is delivered frees
    // the flag.
    auto lm = LocationManager::create();
    lm->startedReverseGeoderBylatitude(39.9087, 116.3975);
    lm.reset();
    EXPECT_TRUE(flagIdle());
}

TEST_F(LocationManagerTest, DeviceErrorsEndTheAttemptExceptAMissingFix) {
    // Error code 0 reports nothing and leaves the attempt open; 1 reports denied and 2 reports
    // failed, both ending it. Device updates keep running in every case.
    struct Case {
        int code;
        std::vector<std::string> events;
        bool ends;
    } cases[] = {
        {0, {}, false},
        {1, {"denied"}, true},
        {2, {"failed"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto r = std::make_shared<Recorder>();
        auto lm = started(r);
        // Sets the shared status so that flagIdle reads false until the error handling frees it.
        LocationStatusManager::sharedManager()->setReverseGeoderStatus(false);
        source().pushError(c.code);
        runUntilIdle();
        EXPECT_EQ(r->events, c.events);
        EXPECT_EQ(lm->isLocationFinished(), c.ends);
        EXPECT_EQ(flagIdle(), c.ends);
        EXPECT_TRUE(lm->deviceLocationManager()->isUpdatingLocation());
        lm->closeLocationManager();
    }

    // After a close nothing is reported, though the flags still change.
    auto r = std::make_shared<Recorder>();
    auto lm = started(r);
    auto device = lm->deviceLocationManager();
    lm->closeLocationManager();
    LocationStatusManager::sharedManager()->setReverseGeoderStatus(false);
    // A platform error with code 1 after close still ends the attempt and frees the flag, but
    // reaches no delegate.
    lm->didFailWithError(*device, kit::LocationError::platform(1));
    EXPECT_TRUE(r->events.empty());
    EXPECT_TRUE(flagIdle());
    EXPECT_TRUE(lm->isLocationFinished());
}

TEST_F(LocationManagerTest, StartWithLocationServicesOffReportsAndStartsNothing) {
    // Location services are off for this test.
    configureDevice(false);
    auto r = std::make_shared<Recorder>();
    auto lm = make(r);
    EXPECT_FALSE(lm->isLocationServerEnable());
    EXPECT_FALSE(lm->startLocationManager());
    EXPECT_EQ(r->events, std::vector<std::string>{"disabled"});
    // A refused start makes no device location manager.
    EXPECT_EQ(lm->deviceLocationManager(), nullptr);
}

TEST_F(LocationManagerTest, ReverseGeocodeFailureOrEmptyReplyKeepsTheDefaultPlace) {
    // Each case first gets a normal answer, so a default place exists, then a second lookup gets
    // the case's reply. A refusal is reported as mapFailed with the service's info; a reply with
    // no usable place is reported as foundNothing, at once.
    struct Case {
        const char* what;
        Reply reply;
        std::vector<std::string> events;
    } cases[] = {
        {"service refusal", LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"),
         {"mapFailed:INVALID_USER_KEY"}},
        // An answer without a place ends the lookup at once (not by the
        // asker's time-out), and leaves the default place as it was.
        {"no point of interest", regeo("[]", "朝阳区", ""), {"foundNothing"}},
        {"outside China", LoopbackServer::json(kRegeoAbroad), {"foundNothing"}},
        {"no result", LoopbackServer::json(R"({"status":"1","info":"OK","infocode":"10000"})"), {"foundNothing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first lookup always succeeds and gives the default place that is compared against
        // later.
        server.reply("GET", kReGeo, regeo("[]", "朝阳区", kTwoPois));
        auto r = std::make_shared<Recorder>();
        auto lm = make(r);
        lm->getLactionInfo("39.991755", "116.487586");
        ASSERT_TRUE(waitForEvents(*r, 1));
        auto place = lm->defaultLCModel();
        r->events.clear();

        server.reply("GET", kReGeo, c.reply);
        LocationStatusManager::sharedManager()->setReverseGeoderStatus(false);
        std::size_t before = requestsTo(kReGeo).size();
        lm->getLactionInfo("39.991755", "116.487586");
        ASSERT_TRUE(waitFor([&] { return flagIdle(); })) << "every answer frees the flag";
        EXPECT_EQ(requestsTo(kReGeo).size(), before + 1);
        EXPECT_EQ(r->events, c.events);
        // The default place is still the same object in every case.
        EXPECT_EQ(lm->defaultLCModel(), place);
        if (c.events == std::vector<std::string>{"foundNothing"}) {
            EXPECT_TRUE(lm->getLocationPoiArray()->empty());
            EXPECT_TRUE(lm->isLocationFinished());
        }
    }
}

// ---- Google road ----

constexpr const char* kOperaHouse = R"({"lat":"-33.8567","lon":"151.2152","name":"Opera House",
    "display_name":"Opera House, Bennelong Point, Sydney, New South Wales, Australia",
    "address":{"road":"Bennelong Point","city":"Sydney","county":"Council of the City of Sydney",
               "state":"New South Wales","country":"Australia","country_code":"au"}})";

// One result with an address and one without. The numbers are written so that their own text can
// be checked on the records.
constexpr const char* kTwoResults = R"({"status":"OK","results":[
    {"geometry":{"location":{"lat":39.9087123,"lng":116.3974799}},"formatted_address":"A Street 1","name":"First"},
    {"geometry":{"location":{"lat":-33.8,"lng":151}},"name":"Second"}]})";

TEST_F(LocationManagerTest, GoogleRoadGeocodesTheRawFixThenAsksForNearbyPlaces) {
    useLanguage("en");
    // The raw fix is reverse geocoded at /reverse. The nearby search is held, so the default place
    // can be checked before the list arrives.
    server.reply("GET", "/reverse", LoopbackServer::json(kOperaHouse));
    Reply nearby = LoopbackServer::json(kTwoResults);
    nearby.gate = "nearby";
    server.reply("GET", kNearby, nearby);
    auto r = std::make_shared<Recorder>();
    auto lm = started(r);

    pushFix(-33.856784, 151.215297);
    // Device updates stop once a fix is taken on this road.
    EXPECT_FALSE(lm->deviceLocationManager()->isUpdatingLocation());
    EXPECT_TRUE(flagIdle()) << "the Google road leaves the shared flag alone";
    ASSERT_TRUE(waitFor([&] { return requestsTo(kNearby).size() == 1; }));
    auto reverse = requestsTo("/reverse");
    ASSERT_EQ(reverse.size(), 1u);
    EXPECT_EQ(reverse[0].queryItem("lat"), "-33.856784") << "the raw fix, not converted";
    EXPECT_EQ(reverse[0].queryItem("lon"), "151.215297");

    auto place = lm->defaultLCModel();
    ASSERT_TRUE(place);
    EXPECT_EQ(place->country, "Australia");
    EXPECT_EQ(place->state, "New South Wales");
    EXPECT_EQ(place->city, "Sydney");
    // street takes the county field, and poiAddress the road.
    EXPECT_EQ(place->street, "Council of the City of Sydney");
    EXPECT_EQ(place->latitude, "-33.856784");
    EXPECT_EQ(place->longitude, "151.215297");
    EXPECT_EQ(place->poiAddress, "Bennelong Point");
    EXPECT_EQ(place->poiName, "Opera House");
    EXPECT_EQ(place->title, "Opera House");
    // The default place is the fix itself, so its distance is 0.
    EXPECT_EQ(place->distance, "0");
    EXPECT_TRUE(place->selected && place->isDefaultAddress);
    EXPECT_FALSE(place->isRoadAddress);
    EXPECT_EQ(place->nIndex, 0);
    EXPECT_FALSE(place->isGCJ02) << "the raw fix";
    // Parameters keep this order, the name comes from the geocoded place, and its space is encoded
    // as %20.
    EXPECT_EQ(requestsTo(kNearby)[0].query,
              std::string("location=-33.856784,151.215297&radius=1000&name=Opera%20House&key=") + kGoogleKey);

    server.release("nearby");
    ASSERT_TRUE(waitForEvents(*r, 1));
    EXPECT_EQ(r->events, std::vector<std::string>{"finished"});
    auto list = lm->getLocationPoiArray();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->latitude, "39.9087123") << "the number's own text";
    EXPECT_EQ((*list)[0]->longitude, "116.3974799");
    EXPECT_EQ((*list)[0]->poiAddress, "A Street 1");
    EXPECT_EQ((*list)[0]->poiName, "First");
    EXPECT_EQ((*list)[1]->latitude, "-33.8");
    EXPECT_EQ((*list)[1]->longitude, "151");
    // A result with neither formatted_address nor vicinity gets no address.
    EXPECT_FALSE((*list)[1]->poiAddress.has_value());
    EXPECT_FALSE((*list)[0]->isGCJ02);
    EXPECT_EQ(lm->defaultLCModel(), (*list)[0]);
}

TEST_F(LocationManagerTest, NearbySearchSendsEachValueEncodedOnItsOwn) {
    server.reply("GET", kNearby, LoopbackServer::json(R"({"results":[]})"));
    // Each value is percent-encoded on its own, so &, =, #, + and spaces in a name cannot add or
    // change parameters, and UTF-8 text is encoded byte by byte. With withName false the name
    // parameter is left out and its text ignored.
    struct Case {
        const char* name;
        bool withName;
        std::string query;
    } cases[] = {
        {"Opera House", true, std::string("location=1.5,2.5&radius=1000&name=Opera%20House&key=") + kGoogleKey},
        {"ignored", false, std::string("location=1.5,2.5&radius=1000&key=") + kGoogleKey},
        {"天安门", true, std::string("location=1.5,2.5&radius=1000&name=%E5%A4%A9%E5%AE%89%E9%97%A8&key=") + kGoogleKey},
        {"a&key=x#y+z =", true,
         std::string("location=1.5,2.5&radius=1000&name=a%26key%3Dx%23y%2Bz%20%3D&key=") + kGoogleKey},
    };
    auto r = std::make_shared<Recorder>();
    auto lm = make(r);
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the name, the location as "lat,lng" text and whether to send the name.
        lm->getGoogleNearby(c.name, "1.5,2.5", c.withName);
        ASSERT_TRUE(waitFor([&] { return requestsTo(kNearby).size() == n + 1; }));
        auto q = requestsTo(kNearby)[n++];
        EXPECT_EQ(q.query, c.query);
        // queryItem decodes the item, so the decoded name must equal the original text.
        EXPECT_EQ(q.queryItem("key"), kGoogleKey);
        if (c.withName) {
            EXPECT_EQ(q.queryItem("name"), c.name);
        }
    }
}

TEST_F(LocationManagerTest, NearbyAnswerIsReportedEvenAfterClose) {
    server.reply("GET", kNearby, LoopbackServer::json(kTwoResults));
    auto r = std::make_shared<Recorder>();
    auto lm = started(r);
    // Unlike the conversion road, a nearby answer that arrives after close is still reported.
    lm->closeLocationManager();
    lm->getGoogleNearby("x", "1,2", false);
    ASSERT_TRUE(waitForEvents(*r, 1));
    EXPECT_EQ(r->events, std::vector<std::string>{"finished"});
    EXPECT_EQ(lm->getLocationPoiArray()->size(), 2u);
}

// Replies shaped as the Places service documents them.
TEST_F(LocationManagerTest, NearbyRepliesAsTheServiceSendsThem) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> events;
        const char* logged;  // a log line that names the service's reason
    };
    // ZERO_RESULTS is foundNothing, not a failure. A refusal or quota answer is reported as
    // nearbyFailed with the status and any error_message, and the log names the same reason
    // without showing the key.
    const Case cases[] = {
        // Nearby results carry "vicinity", not "formatted_address".
        {"vicinity only", R"({"html_attributions":[],"results":[{"business_status":"OPERATIONAL",
            "geometry":{"location":{"lat":-33.8587323,"lng":151.2100055},"viewport":{"northeast":
            {"lat":-33.85739,"lng":151.21136},"southwest":{"lat":-33.86009,"lng":151.20866}}},
            "name":"Cruise Bar","place_id":"ChIJi6C1MxquEmsR9-c-3O48ykI","types":["bar","restaurant"],
            "vicinity":"Level 1, 2 and 3, Overseas Passenger Terminal, Circular Quay W, The Rocks"}],"status":"OK"})",
         {"finished"}, nullptr},
        {"nothing around", R"({"html_attributions":[],"results":[],"status":"ZERO_RESULTS"})", {"foundNothing"},
         nullptr},
        // A refusal is a failure, reported like a transport failure, with the
        // service's reason in the log and in the report.
        {"key refused", R"({"error_message":"The provided API key is invalid.","html_attributions":[],
            "results":[],"status":"REQUEST_DENIED"})",
         {"nearbyFailed:Google Places: REQUEST_DENIED: The provided API key is invalid."},
         "REQUEST_DENIED: The provided API key is invalid."},
        {"over the limit", R"({"error_message":"You have exceeded your daily request quota for this API.",
            "html_attributions":[],"results":[],"status":"OVER_QUERY_LIMIT"})",
         {"nearbyFailed:Google Places: OVER_QUERY_LIMIT: You have exceeded your daily request quota for this API."},
         "OVER_QUERY_LIMIT: You have exceeded your daily request quota for this API."},
        {"bad request", R"({"html_attributions":[],"results":[],"status":"INVALID_REQUEST"})",
         {"nearbyFailed:Google Places: INVALID_REQUEST"}, "Google Places: INVALID_REQUEST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::LogCapture log;
        server.reply("GET", kNearby, LoopbackServer::json(c.body));
        auto r = std::make_shared<Recorder>();
        auto lm = make(r);
        std::size_t before = requestsTo(kNearby).size();
        // An empty name with withName false sends only location, radius and key.
        lm->getGoogleNearby("", "-33.8670522,151.1957362", false);
        ASSERT_TRUE(waitFor([&] { return requestsTo(kNearby).size() == before + 1; }));
        if (c.events.empty()) {
            ASSERT_TRUE(waitFor([&] { return log.contains(c.logged); }));
            runUntilIdle();
        } else {
            ASSERT_TRUE(waitForEvents(*r, 1));
        }
        EXPECT_EQ(r->events, c.events);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
            EXPECT_FALSE(log.contains(kGoogleKey)) << "the key stays hidden";
        }
        if (c.events == std::vector<std::string>{"finished"}) {
            auto places = lm->getLocationPoiArray();
            ASSERT_EQ(places->size(), 1u);
            EXPECT_EQ((*places)[0]->poiName, "Cruise Bar");
            EXPECT_EQ((*places)[0]->poiAddress,
                      "Level 1, 2 and 3, Overseas Passenger Terminal, Circular Quay W, The Rocks");
            EXPECT_EQ((*places)[0]->latitude, "-33.8587323");
        }
    }

    // Wherever a result becomes a record: "formatted_address" (text
    // search), else "vicinity" (nearby search).
    struct Address {
        const char* fields;
        std::optional<std::string> address;
    };
    // formatted_address wins when it is present and not empty; an empty one falls back to
    // vicinity; with neither there is no address.
    const Address addresses[] = {
        {R"("formatted_address":"1 Macquarie St, Sydney NSW 2000, Australia")",
         "1 Macquarie St, Sydney NSW 2000, Australia"},
        {R"("vicinity":"1 Macquarie St, Sydney")", "1 Macquarie St, Sydney"},
        {R"("formatted_address":"Full","vicinity":"Short")", "Full"},
        {R"("formatted_address":"","vicinity":"Short")", "Short"},
        {R"("name":"x")", std::nullopt},
    };
    for (const Address& a : addresses) {
        SCOPED_TRACE(a.fields);
        auto reply = kit::Json::parse(std::string(R"({"results":[{"geometry":{"location":{"lat":1,"lng":2}},)") +
                                      a.fields + "}]}");
        ASSERT_TRUE(reply.has_value());
        // placesFromGoogleReply is static, so the mapping is checked without a request.
        auto places = LocationManager::placesFromGoogleReply(*reply);
        ASSERT_EQ(places.size(), 1u);
        EXPECT_EQ(places[0]->poiAddress, a.address);
    }
}

TEST_F(LocationManagerTest, GoogleRepliesWithoutUsablePlacesGiveNoRecords) {
    // Anything that is not an object with a results array gives no records. A result is kept only
    // if geometry.location holds numeric lat and lng, and a lat of 95 is rejected. The last case
    // keeps its one valid result while dropping the null name and the non-text address.
    struct Case {
        const char* body;
        std::size_t records;
    } cases[] = {
        {"[]", 0},
        {"{}", 0},
        {R"({"results":{}})", 0},
        {R"({"results":"none"})", 0},
        {R"({"results":[1,"x",null,[]]})", 0},
        {R"({"results":[{"name":"no geometry"}]})", 0},
        {R"({"results":[{"geometry":[]}]})", 0},
        {R"({"results":[{"geometry":{"location":{"lat":"39.9","lng":"116.4"}}}]})", 0},
        {R"({"results":[{"geometry":{"location":{"lat":true,"lng":116}}}]})", 0},
        {R"({"results":[{"geometry":{"location":{"lat":95,"lng":116}}}]})", 0},
        {R"({"results":[{"geometry":{"location":{"lat":39.9}}}]})", 0},
        {R"({"results":[{"geometry":{"location":{"lat":39,"lng":116}},"name":null,"formatted_address":{}},
                        {"geometry":{"location":null}}]})",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto reply = kit::Json::parse(c.body);
        ASSERT_TRUE(reply.has_value());
        auto places = LocationManager::placesFromGoogleReply(*reply);
        ASSERT_EQ(places.size(), c.records);
        if (c.records) {
            // Integer coordinates keep their own text, with no decimals added.
            EXPECT_EQ(places[0]->latitude, "39");
            EXPECT_EQ(places[0]->longitude, "116");
            EXPECT_FALSE(places[0]->poiName.has_value());
            EXPECT_FALSE(places[0]->poiAddress.has_value());
        }
    }
}

// ---- Keyword search ----

TEST_F(LocationManagerTest, GoogleKeywordSearchReplacesTheKeywordList) {
    // With this language tag the keyword search goes to the Google text search.
    useLanguage("en-GB");
    // Only the exact decoded keyword gets two results; any other gets an empty list.
    server.on("GET", kTextSearch, [](const testsupport::RecordedRequest& q) {
        return q.queryItem("query") == "咖啡 a&b" ? LoopbackServer::json(kTwoResults)
                                                 : LoopbackServer::json(R"({"results":[]})");
    });
    auto r = std::make_shared<Recorder>();
    auto lm = make(r);
    lm->searchPoiByKeyword("咖啡 a&b");
    ASSERT_TRUE(waitForEvents(*r, 1));
    auto q = requestsTo(kTextSearch).at(0);
    // The keyword is encoded on its own: the space as %20 and & as %26.
    EXPECT_EQ(q.query, std::string("query=%E5%92%96%E5%95%A1%20a%26b&key=") + kGoogleKey);
    auto list = lm->getLocationSearchPoiArray();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->poiName, "First");
    EXPECT_TRUE(lm->getLocationPoiArray()->empty()) << "the nearby list is another list";

    lm->searchPoiByKeyword("nothing");
    ASSERT_TRUE(waitForEvents(*r, 2));
    EXPECT_EQ(r->events, (std::vector<std::string>{"searchFinished", "searchFinished"}));
    // list still points to the same shared list, which the second search emptied in place.
    EXPECT_TRUE(list->empty()) << "an empty answer is announced with an empty list";
}

TEST_F(LocationManagerTest, AMapKeywordSearchReplacesTheKeywordListEvenWithNoPoints) {
    server.on("GET", kPlaceText, [](const testsupport::RecordedRequest& q) {
        // The first keyword gets three points, one with an empty location and one with a []
        // address; "refused" gets a status 0 reply; any other keyword gets none.
        if (q.queryItem("keywords") == "咖啡")
            return LoopbackServer::json(R"({"status":"1","count":"2","pois":[
                {"name":"咖啡馆","address":"东城区1号","location":"116.1,39.2","tel":"010-1"},
                {"name":"无坐标","address":"x","location":""},
                {"name":"咖啡店","address":[],"location":"116.123456789,39.987654321"}]})");
        if (q.queryItem("keywords") == "refused")
            return LoopbackServer::json(R"({"status":"0","info":"DAILY_QUERY_OVER_LIMIT","infocode":"10003"})");
        return LoopbackServer::json(R"({"status":"1","count":"0","pois":[]})");
    });
    auto r = std::make_shared<Recorder>();
    auto lm = make(r);
    lm->searchPoiByKeyword("咖啡");
    ASSERT_TRUE(waitForEvents(*r, 1));
    auto q = requestsTo(kPlaceText).at(0);
    EXPECT_EQ(q.queryItem("city"), "010");
    EXPECT_EQ(q.queryItem("extensions"), "all");
    auto list = lm->getLocationSearchPoiArray();
    ASSERT_EQ(list->size(), 2u) << "a place without a position cannot be chosen";
    // Locations are reformatted with six decimals, so 116.1 becomes 116.100000 and 116.123456789
    // is rounded to 116.123457.
    EXPECT_EQ((*list)[0]->longitude, "116.100000");
    EXPECT_EQ((*list)[0]->latitude, "39.200000");
    EXPECT_EQ((*list)[0]->poiAddress, "东城区1号");
    EXPECT_EQ((*list)[0]->poiName, "咖啡馆");
    EXPECT_TRUE((*list)[0]->isGCJ02);
    // Keyword records carry no city.
    EXPECT_FALSE((*list)[0]->city.has_value());
    EXPECT_EQ((*list)[1]->longitude, "116.123457");
    EXPECT_EQ((*list)[1]->latitude, "39.987654");

    lm->searchPoiByKeyword("没有");
    ASSERT_TRUE(waitForEvents(*r, 2));
    EXPECT_TRUE(list->empty()) << "no stale places of the previous keyword";

    lm->searchPoiByKeyword("refused");
    // A refusal yields two events in this order, mapFailed then searchFailed, and frees the flag.
    ASSERT_TRUE(waitForEvents(*r, 4));
    EXPECT_EQ(r->events, (std::vector<std::string>{"searchFinished", "searchFinished",
                                                   "mapFailed:DAILY_QUERY_OVER_LIMIT",
                                                   "searchFailed:DAILY_QUERY_OVER_LIMIT"}));
    EXPECT_TRUE(flagIdle());
}

// A Google search that fails is reported as a failure, never as an answer
// without places, and leaves its list as it was.
TEST_F(LocationManagerTest, FailedGoogleSearchesAreReportedAsFailures) {
    useLanguage("en");
    // A base URL that nothing answers, for the no-connection case.
    const std::string goneBase = LoopbackServer::unreachableBaseURL();
    struct Case {
        const char* what;
        Reply reply;
        bool unreachable;
        const char* reason;  // part of the reported text
    };
    const Case cases[] = {
        {"server error", LoopbackServer::json(R"({"error":"busy"})", 500), false, "500"},
        {"key refused", LoopbackServer::json(R"({"status":"REQUEST_DENIED","results":[]})"), false, "REQUEST_DENIED"},
        {"over the limit", LoopbackServer::json(R"({"status":"OVER_QUERY_LIMIT","results":[]})"), false,
         "OVER_QUERY_LIMIT"},
        {"no connection", LoopbackServer::json("{}"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case points the Places service either at the loopback server or at the unreachable
        // base.
        settings().set("services.google.placesBase", kit::Value(c.unreachable ? goneBase : server.baseURL()));
        kit::SharedInstances::resetAll();  // the Places client takes its base anew
        server.reply("GET", kNearby, LoopbackServer::json(kTwoResults));
        server.reply("GET", kTextSearch, LoopbackServer::json(kTwoResults));
        auto r = std::make_shared<Recorder>();
        auto lm = make(r);
        lm->getGoogleNearby("", "1,2", false);
        lm->searchPoiByKeyword("first");
        // The first round fills both lists so the failure round can show they stay. When
        // unreachable, the first round also fails; its events are counted in before and skipped.
        if (!c.unreachable) {
            ASSERT_TRUE(waitForEvents(*r, 2));
            ASSERT_EQ(lm->getLocationPoiArray()->size(), 2u);
            ASSERT_EQ(lm->getLocationSearchPoiArray()->size(), 2u);
        }

        server.reply("GET", kNearby, c.reply);
        server.reply("GET", kTextSearch, c.reply);
        const std::size_t before = r->events.size();
        lm->getGoogleNearby("", "1,2", false);
        lm->searchPoiByKeyword("second");
        ASSERT_TRUE(waitForEvents(*r, before + 2));
        std::vector<std::string> failures(r->events.begin() + static_cast<long>(before), r->events.end());
        // Sorted because the nearby and keyword answers may arrive in either order; nearbyFailed
        // sorts before searchFailed.
        std::sort(failures.begin(), failures.end());
        ASSERT_EQ(failures.size(), 2u);
        EXPECT_EQ(failures[0].rfind("nearbyFailed:", 0), 0u) << failures[0];
        EXPECT_EQ(failures[1].rfind("searchFailed:", 0), 0u) << failures[1];
        for (const auto& f : failures) {
            // For no connection the reason is empty, which find matches at once, so only the
            // prefix and the hidden key are checked.
            EXPECT_NE(f.find(c.reason), std::string::npos) << f;
            EXPECT_EQ(f.find(kGoogleKey), std::string::npos) << "the key stays hidden";
        }
        if (!c.unreachable) {
            EXPECT_EQ(lm->getLocationPoiArray()->size(), 2u) << "the nearby list stays";
            EXPECT_EQ(lm->getLocationSearchPoiArray()->size(), 2u) << "the keyword list stays";
        }
    }
}

}  // namespace
