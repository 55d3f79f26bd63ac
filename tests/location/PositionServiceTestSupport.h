/*
 * PositionServiceTest points every AMap, Google and Nominatim base-URL setting at the one loopback
 * server, writes both service keys, and sets up the device's authorization, services switch and
 * position mode before resetting the shared reverse-geocoder flag and choosing Chinese. Tests
 * drive the device with pushFix, then read back what reached the server by path with requestsTo
 * and what the service reported through a Recorder. The shared LocationStatusManager and the
 * server both outlive single calls, so SetUp and TearDown each restore the flag, and TearDown
 * stops the server only after the base teardown has run.
 */
#pragma once
// A simulated device whose position only moves when the test pushes fixes,
// and one loopback server that stands for every map web service (AMap
// conversion and search, Google Places, the system reverse geocoder).

#include <memory>
#include <string>
#include <vector>

#include "kit/device/Device.h"
#include "kit/device/PositionSource.h"
#include "kit/foundation/UserDefaults.h"
#include "location/LocationManagerDelegate.h"
#include "location/LocationStatusManager.h"
#include "shell/PlacesAPIClient.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

namespace positiontest {

using testsupport::LoopbackServer;

// Written into the services.amap.key and services.google.key settings by SetUp.
inline constexpr const char* kAMapKey = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kGoogleKey = "AIzaTestKey_0123456789abcdefghijklmnop";

// Every report of the position service, in arrival order.
class Recorder : public LocationManagerDelegate {
public:
    // Each callback appends one short tag, so a test compares the whole sequence with a single
    // vector equality.
    void locationFinished() override { events.push_back("finished"); }
    void locationFoundNothing() override { events.push_back("foundNothing"); }
    void locationSearchPoiFinished() override { events.push_back("searchFinished"); }
    void locationFailed() override { events.push_back("failed"); }
    void locationDenied() override { events.push_back("denied"); }
    void locationServerDisibled() override { events.push_back("disabled"); }
    // The three failure reports carry a message, kept after a tag and a colon, so kind and text
    // sit in one string.
    void locationMapABCFailed(const std::string& message) override { events.push_back("mapFailed:" + message); }
    void locationSearchPoiFailed(const std::string& message) override { events.push_back("searchFailed:" + message); }
    void locationNearbyFailed(const std::string& message) override { events.push_back("nearbyFailed:" + message); }
    std::vector<std::string> events;
};

class PositionServiceTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        settings().set("services.amap.convertBase", kit::Value(server.baseURL()));
        settings().set("services.amap.restBase", kit::Value(server.baseURL()));
        settings().set("services.amap.key", kit::Value(kAMapKey));
        settings().set("services.google.placesBase", kit::Value(server.baseURL()));
        settings().set("services.google.key", kit::Value(kGoogleKey));
        settings().set("services.nominatim.base", kit::Value(server.baseURL()));
        configureDevice();
        // The shared manager survives from one test to the next, so its flag is forced to true
        // here and again in TearDown; flagIdle reads this same flag.
        LocationStatusManager::sharedManager()->setReverseGeoderStatus(true);
        useLanguage("zh-Hans");
    }
    void TearDown() override {
        KitTest::TearDown();
        LocationStatusManager::sharedManager()->setReverseGeoderStatus(true);
        // The routes of derived fixtures read their members: no handler may
        // run once those are destroyed.
        server.stop();
    }

    // SetUp calls this with its defaults; a test can call it again with other values to change
    // what the device reports.
    void configureDevice(bool servicesEnabled = true, const std::string& authorization = "authorizedWhenInUse") {
        settings().set("device.locationAuthorization", kit::Value(authorization));
        settings().set("device.locationServicesEnabled", kit::Value(servicesEnabled));
        settings().set("device.position", kit::Value(kit::Dictionary{{"mode", "none"}}));
    }
    // AppleLanguages is stored as a one-element array holding the chosen language.
    static void useLanguage(const std::string& language) {
        kit::UserDefaults::standard().set("AppleLanguages", kit::Value(kit::Array{kit::Value(language)}));
    }
    static bool flagIdle() { return LocationStatusManager::sharedManager()->getReverseGeoderStatus(); }

    kit::PositionSource& source() { return kit::PositionSource::shared(); }
    // Only latitude and longitude are filled in; the loop runs until idle so the fix has been
    // delivered before this returns.
    void pushFix(double latitude, double longitude) {
        kit::Fix f;
        f.latitude = latitude;
        f.longitude = longitude;
        source().pushFix(f);
        runUntilIdle();
    }
    bool waitFor(const std::function<bool()>& pred) { return loop().runUntil(pred); }
    // Exact path match, in the order the server recorded them; the result is empty when nothing
    // reached that path.
    std::vector<testsupport::RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<testsupport::RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    LoopbackServer server;
};

}  // namespace positiontest
