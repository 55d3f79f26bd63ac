/*
 * Checks SystemMapView through a Recorder delegate that keeps each callback's value in its own
 * vector. Each test builds a map with makeMap, which wires in the current recorder. It then drives
 * the map through the test device's location source, the network status or the region setters,
 * runs the loop until idle, and reads the vectors. The tests cover following the user's position,
 * the error codes of failed locating and loading, regionThatFits stretching a span to the view's
 * shape, and setRegion ignoring invalid regions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/device/NetworkStatus.h"
#include "kit/location/LocationTestSupport.h"
#include "kit/maps/SystemMapView.h"

using kit::CoordinateRegion;
using kit::SystemMapView;

namespace {

class Recorder : public kit::SystemMapViewDelegate {
public:
    // Only the error code is kept, so the tests compare plain int lists.
    void mapViewDidFailLoadingMap(SystemMapView&, const kit::LocationError& e) override {
        loadFailures.push_back(e.code);
    }
    void mapViewDidUpdateUserLocation(SystemMapView&, const kit::UserLocation& u) override {
        positions.push_back(u.coordinate());
    }
    void mapViewDidFailToLocateUserWithError(SystemMapView&, const kit::LocationError& e) override {
        locateFailures.push_back(e.code);
    }
    // Keeps each change's animated flag, so the tests check both the count and how each change was
    // made.
    void mapViewRegionDidChange(SystemMapView&, bool animated) override { regionChanges.push_back(animated); }
    std::vector<int> loadFailures;
    std::vector<kit::LocationCoordinate2D> positions;
    std::vector<int> locateFailures;
    std::vector<bool> regionChanges;
};

class SystemMapViewTest : public locationtest::DeviceTest {
protected:
    // The default 320 by 160 frame is the 2:1 shape that RegionThatFitsTakesTheViewsShape relies
    // on.
    std::shared_ptr<SystemMapView> makeMap(kit::Rect frame = kit::Rect(0, 0, 320, 160)) {
        auto map = SystemMapView::create(frame);
        // Wires in recorder as it is at this call, so a test that replaces recorder must do so
        // before makeMap.
        map->setDelegate(recorder);
        return map;
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(SystemMapViewTest, ShowingTheUserLocationFollowsTheDeviceUntilTurnedOff) {
    auto map = makeMap();
    // Pushed before showsUserLocation is set, so this fix must not reach the delegate.
    source().pushFix(fix(1, 1));
    runUntilIdle();
    EXPECT_TRUE(recorder->positions.empty()) << "not showing yet";

    map->setShowsUserLocation(true);
    runUntilIdle();
    source().pushFix(fix(39.9087, 116.3975));
    runUntilIdle();
    ASSERT_EQ(recorder->positions.size(), 1u);
    EXPECT_EQ(recorder->positions[0], (kit::LocationCoordinate2D{39.9087, 116.3975}));
    EXPECT_TRUE(map->userLocation().updating);

    // Once turned off, the later fix goes unreported and updating becomes false, but the last
    // coordinate is kept.
    map->setShowsUserLocation(false);
    source().pushFix(fix(2, 2));
    runUntilIdle();
    EXPECT_EQ(recorder->positions.size(), 1u);
    EXPECT_FALSE(map->userLocation().updating);
    EXPECT_EQ(map->userLocation().coordinate().latitude, 39.9087) << "the last position stays";
    EXPECT_TRUE(recorder->loadFailures.empty()) << "the network is up";
}

TEST_F(SystemMapViewTest, LocateFailuresCarryTheDevicesCode) {
    for (int code : {0, 1, 2}) {
        SCOPED_TRACE(code);
        // A fresh recorder for each code, set before makeMap, so each pass sees only its own
        // failure.
        recorder = std::make_shared<Recorder>();
        auto map = makeMap();
        map->setShowsUserLocation(true);
        runUntilIdle();
        source().pushError(code);
        runUntilIdle();
        EXPECT_EQ(recorder->locateFailures, std::vector<int>{code});
    }
    // With the test device set to "denied", the failure arrives as soon as location is shown, with
    // no error pushed.
    configure("denied");
    recorder = std::make_shared<Recorder>();
    auto map = makeMap();
    map->setShowsUserLocation(true);
    runUntilIdle();
    EXPECT_EQ(recorder->locateFailures, std::vector<int>{kit::LocationError::Denied});
}

TEST_F(SystemMapViewTest, WithoutNetworkTheMapFailsToLoad) {
    // Set before the map is made, so the map's first load already fails.
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::None);
    auto map = makeMap();
    map->setShowsUserLocation(true);
    runUntilIdle();
    ASSERT_EQ(recorder->loadFailures.size(), 1u);
    EXPECT_EQ(recorder->loadFailures[0], -1009);
    // A new region starts another load, which fails again, making two failures in all.
    map->setRegion({{39.9, 116.4}, {0.01, 0.02}}, true);
    runUntilIdle();
    EXPECT_EQ(recorder->loadFailures.size(), 2u);
}

TEST_F(SystemMapViewTest, RegionThatFitsTakesTheViewsShape) {
    struct Case {
        kit::Rect frame;
        double latitude;
        double expectLatDelta, expectLonDelta;
    } cases[] = {
        // 2:1 view at the equator: the longitude span doubles.
        {kit::Rect(0, 0, 320, 160), 0, 0.01, 0.02},
        // At 60 degrees a degree of longitude is half as long on the ground.
        {kit::Rect(0, 0, 320, 160), 60, 0.01, 0.04},
        // 1:2 view: the latitude span grows instead.
        {kit::Rect(0, 0, 160, 320), 0, 0.02, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        auto map = makeMap(c.frame);
        // Starts from a square 0.01 span. The fitted region keeps the centre and widens one delta
        // to the view's shape: 320/160 = 2 gives 0.02 of longitude, and at 60 degrees 1 / cos 60°
        // = 2 doubles that to 0.04.
        CoordinateRegion fitted = map->regionThatFits({{c.latitude, 10}, {0.01, 0.01}});
        EXPECT_EQ(fitted.center, (kit::LocationCoordinate2D{c.latitude, 10}));
        EXPECT_NEAR(fitted.span.latitudeDelta, c.expectLatDelta, 1e-9);
        EXPECT_NEAR(fitted.span.longitudeDelta, c.expectLonDelta, 1e-9);
    }
    // A zero-size view has no shape to fit, and the answer comes back with a NaN centre.
    auto sizeless = makeMap(kit::Rect());
    EXPECT_TRUE(std::isnan(sizeless->regionThatFits({{1, 1}, {0.01, 0.01}}).center.latitude));
    auto map = makeMap();
    // Latitude 91 lies outside −90 to 90, so this result also has a NaN centre.
    EXPECT_TRUE(std::isnan(map->regionThatFits({{91, 1}, {0.01, 0.01}}).center.latitude));
}

TEST_F(SystemMapViewTest, InvalidRegionsAreIgnored) {
    auto map = makeMap();
    CoordinateRegion good{{39.9, 116.4}, {0.01, 0.02}};
    map->setRegion(good, true);
    const double nan = std::nan("");
    // A NaN latitude, a negative latitude delta, longitude 200 and a longitude delta of 400: each
    // is out of range.
    for (CoordinateRegion bad : {CoordinateRegion{{nan, 1}, {0, 0}}, CoordinateRegion{{1, 1}, {-1, 0}},
                                 CoordinateRegion{{1, 200}, {0, 0}}, CoordinateRegion{{1, 1}, {0, 400}}}) {
        // Set without animation, so any region that was accepted would show up as a false in
        // regionChanges.
        map->setRegion(bad, false);
    }
    runUntilIdle();
    EXPECT_EQ(map->region(), good);
    // Only the good region's change is reported, and it is animated.
    EXPECT_EQ(recorder->regionChanges, std::vector<bool>{true});
}

}  // namespace
