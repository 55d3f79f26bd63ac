// Zooming either map as a user does, through the UI driver: the wheel over
// the map, the double tap and the zoom keys.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/location/LocationTestSupport.h"
#include "kit/maps/AMapView.h"
#include "kit/maps/GoogleMapView.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"

using kit::LocationCoordinate2D;
using kit::Point;

namespace {

// The reports either map gives a screen, as "begin" (will-change, will-move)
// and "end" (did-change, idle).
class Reports : public kit::AMapViewDelegate, public kit::GoogleMapViewDelegate {
public:
    // AMap region changes are mapped onto the same "begin" and "end" words the Google map uses, so
    // one expected list fits both maps.
    void mapViewRegionWillChangeAnimated(kit::AMapView&, bool) override { events.push_back("begin"); }
    void mapViewRegionDidChangeAnimated(kit::AMapView&, bool) override { events.push_back("end"); }
    void mapViewDidChangeUserTrackingMode(kit::AMapView&, kit::UserTrackingMode, bool) override {
        events.push_back("tracking");
    }
    // A move not started by a gesture is logged as "begin(code)", so it can never match the
    // "begin" that a user's zoom must produce.
    void mapViewWillMove(kit::GoogleMapView&, bool gesture) override {
        events.push_back(gesture ? "begin" : "begin(code)");
    }
    void mapViewIdleAtCameraPosition(kit::GoogleMapView&, const kit::CameraPosition&) override {
        events.push_back("end");
    }
    // Both maps share this list through setDelegate; settle clears it, and the tests compare it
    // whole against the expected sequence.
    std::vector<std::string> events;
};

// Either map, as the tests see it.
struct Road {
    const char* name;
    // Held as the base view type; a test that needs calls only a map has casts it back, as
    // AZoomIsAFingerOnTheMap does.
    std::shared_ptr<kit::View> view;
    std::function<double()> zoom;
    std::function<LocationCoordinate2D(Point)> coordinateAt;  // a point of the map view
    std::function<LocationCoordinate2D()> centre;             // the camera's own centre
    // Derived from the 320 by 240 map and its 0.5, 0.7 anchor: x = 320 × 0.5 = 160 and y = 240 ×
    // 0.7 = 168.
    Point centrePoint;                                         // where it sits in the map view
    std::function<void(double, double)> limit;
};

class MapZoomTest : public locationtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        window = kit::Window::create(kit::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        DeviceTest::TearDown();
    }

    // The map at zoom 14, 40 points below the window's top; the centre (the
    // Google map's target) sits low, as the pickers' pin tip does.
    Road amap() {
        // The frame's y of 40 is what turns the window point pointer (80, 100) into the map point
        // inMap (80, 60).
        auto map = kit::AMapView::create(kit::Rect(0, 40, 320, 240));
        map->setZoomLevel(14);
        map->setCenterCoordinate({39.9087, 116.3975});
        // Puts the centre coordinate 70% of the way down the map, which is why centrePoint is
        // (160, 168) and not the view's middle.
        map->setScreenAnchor({0.5, 0.7});
        map->setDelegate(reports);
        return place(Road{"AMap", map, [map] { return map->zoomLevel(); },
                          [map](Point p) { return map->convertPoint(p, map.get()); },
                          [map] { return map->centerCoordinate(); }, Point{160, 168},
                          [map](double low, double high) {
                              map->setMinZoomLevel(low);
                              map->setMaxZoomLevel(high);
                          }});
    }
    Road google() {
        auto map = kit::GoogleMapView::mapWithFrame(kit::Rect(0, 40, 320, 240),
                                                    kit::CameraPosition::cameraWithLatitude(-33.868, 151.2086, 14));
        map->setCameraAnchor({0.5, 0.7});
        map->setDelegate(reports);
        return place(Road{"Google", map, [map] { return double(map->camera().zoom); },
                          [map](Point p) { return map->coordinateForPoint(p); },
                          [map] { return map->camera().target; }, Point{160, 168},
                          [map](double low, double high) { map->setMinZoom(float(low), float(high)); }});
    }
    Road place(Road road) {
        // Removes the map that an earlier loop pass placed, so any zoom key or delegate report can
        // come only from the new map.
        for (const auto& v : window->subviews()) v->removeFromSuperview();
        window->addSubview(road.view);
        settle();
        return road;
    }
    // Lets the maps settle and forgets what they reported.
    void settle() {
        advance(1);
        // Cleared after the advance, so the set-up's own region changes and anything the advance
        // produced are dropped together.
        reports->events.clear();
    }
    static void expectNear(LocationCoordinate2D a, LocationCoordinate2D b, const char* what) {
        EXPECT_NEAR(a.latitude, b.latitude, 1e-9) << what;
        EXPECT_NEAR(a.longitude, b.longitude, 1e-9) << what;
    }
    using Events = std::vector<std::string>;

    std::shared_ptr<kit::Window> window;
    kit::UIDriver driver;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    // A window point over the map and the same point in the map view.
    const Point pointer{80, 100};
    // 100 − 40 = 60, because the map's frame starts 40 points down the window; x is the same in
    // both.
    const Point inMap{80, 60};
    // Each test runs its body once per entry, AMap first and then Google;
    // EachMapKeepsItsOwnZoomLimits indexes its defaults table in this same order.
    static constexpr Road (MapZoomTest::*kRoads[])() = {&MapZoomTest::amap, &MapZoomTest::google};
};

TEST_F(MapZoomTest, AWheelStepZoomsAboutThePointerAndABurstIsOneZoom) {
    for (auto make : kRoads) {
        Road road = (this->*make)();
        SCOPED_TRACE(road.name);
        settle();
        // Read before any zoom, so the later check shows that the step zoomed about the pointer
        // and not about the centre.
        LocationCoordinate2D under = road.coordinateAt(inMap);
        double before = road.zoom();
        ASSERT_TRUE(driver.wheel(pointer, 0, 1));
        EXPECT_DOUBLE_EQ(road.zoom(), before + kit::UIDriver::kZoomStepLevels);
        expectNear(road.coordinateAt(inMap), under, "the place under the pointer stays");
        // More steps of the burst, in and out, a fraction too (a touchpad).
        driver.wheel(pointer, 0, 1);
        // Net steps 1 + 1 − 0.5 = 1.5, so a fractional delta zooms by that fraction of a step.
        driver.wheel(pointer, 0, -0.5);
        EXPECT_DOUBLE_EQ(road.zoom(), before + 1.5 * kit::UIDriver::kZoomStepLevels);
        expectNear(road.coordinateAt(inMap), under, "after the burst");
        // Three steps but a single "begin": the steps of a burst make up one zoom.
        EXPECT_EQ(reports->events, Events{"begin"}) << "the screens hear of the start once";
        // The zoom ends only once kStepSettle passes with no new step: just short of it nothing
        // more is reported, and just past it the "end" comes.
        advance(kit::PinchGestureRecognizer::kStepSettle - 0.01);
        EXPECT_EQ(reports->events, Events{"begin"}) << "the zoom lasts while the steps come";
        advance(0.02);
        runUntilIdle();
        EXPECT_EQ(reports->events, (Events{"begin", "end"})) << "and ends once";
        // A sideways wheel zooms nothing.
        reports->events.clear();
        // A purely horizontal delta returns false and leaves the map alone, with no report even
        // after advancing.
        EXPECT_FALSE(driver.wheel(pointer, 1, 0));
        advance(1);
        EXPECT_TRUE(reports->events.empty());
    }
}

TEST_F(MapZoomTest, EachMapKeepsItsOwnZoomLimits) {
    for (auto make : kRoads) {
        Road road = (this->*make)();
        SCOPED_TRACE(road.name);
        road.limit(10, 16);
        settle();
        // Five steps up and ten down are expected to run past each limit, and the zoom stops
        // exactly on it.
        for (int i = 0; i < 5; ++i) driver.wheel(pointer, 0, 1);
        EXPECT_EQ(road.zoom(), 16);
        for (int i = 0; i < 10; ++i) driver.wheel(pointer, 0, -1);
        EXPECT_EQ(road.zoom(), 10);
        settle();
        // At the limit a step changes nothing and reports nothing.
        LocationCoordinate2D centre = road.centre();
        // Below the lower limit, neither a wheel step nor the zoom-out key moves the centre or
        // sends a begin.
        driver.wheel(pointer, 0, -1);
        driver.pressZoomKey(false);
        advance(1);
        EXPECT_EQ(road.zoom(), 10);
        EXPECT_EQ(road.centre(), centre);
        EXPECT_TRUE(reports->events.empty());
    }
    // The defaults: 3 ... 19 and 2 ... 21.
    const std::pair<double, double> defaults[] = {{3, 19}, {2, 21}};
    // Index i pairs kRoads[i] with defaults[i]; these maps are fresh and have no limit() set.
    for (int i = 0; i < 2; ++i) {
        Road road = (this->*kRoads[i])();
        SCOPED_TRACE(road.name);
        // 30 steps from zoom 14 are expected to pass either default range, so the zoom lands on
        // its maximum.
        driver.wheel(pointer, 0, 30);
        EXPECT_EQ(road.zoom(), defaults[i].second);
        driver.wheel(pointer, 0, -30);
        EXPECT_EQ(road.zoom(), defaults[i].first);
    }
}

TEST_F(MapZoomTest, ADoubleTapZoomsInThereAndTheKeysZoomAboutTheCentre) {
    for (auto make : kRoads) {
        Road road = (this->*make)();
        SCOPED_TRACE(road.name);
        settle();
        double before = road.zoom();
        driver.tap(pointer);
        EXPECT_EQ(road.zoom(), before) << "a single tap zooms nothing";
        settle();

        LocationCoordinate2D under = road.coordinateAt(inMap);
        // The double tap zooms in by kDoubleTapLevels about the tapped point, so the coordinate
        // under inMap stays where it was.
        ASSERT_TRUE(driver.doubleTap(pointer));
        EXPECT_EQ(road.zoom(), before + kit::MapZoomHandler::kDoubleTapLevels);
        expectNear(road.coordinateAt(inMap), under, "the tapped place stays");
        runUntilIdle();
        // Unlike the wheel burst, this zoom begins and ends without a settle time, and
        // runUntilIdle is enough to see both.
        EXPECT_EQ(reports->events, (Events{"begin", "end"})) << "a whole zoom at once";
        settle();

        LocationCoordinate2D centre = road.centre();
        expectNear(road.coordinateAt(road.centrePoint), centre, "the centre sits at the anchor");
        ASSERT_TRUE(driver.pressZoomKey(true));
        driver.pressZoomKey(true);
        // Counted from the zoom after the double tap, written here as before + 1, plus two key
        // steps.
        EXPECT_EQ(road.zoom(), before + 1 + 2 * kit::UIDriver::kZoomStepLevels);
        expectNear(road.centre(), centre, "+ keeps the centre");
        expectNear(road.coordinateAt(road.centrePoint), centre, "+ keeps the place at the anchor");
        ASSERT_TRUE(driver.pressZoomKey(false));
        EXPECT_EQ(road.zoom(), before + 1 + kit::UIDriver::kZoomStepLevels);
        expectNear(road.centre(), centre, "- keeps the centre");
        expectNear(road.coordinateAt(road.centrePoint), centre, "- keeps the place at the anchor");
        advance(1);
        // Three key presses in a row report one begin and one end.
        EXPECT_EQ(reports->events, (Events{"begin", "end"})) << "key presses in a row are one zoom";
    }
}

TEST_F(MapZoomTest, AZoomIsAFingerOnTheMap) {
    {
        SCOPED_TRACE("the AMap map stops following the user");
        auto road = amap();
        auto map = std::static_pointer_cast<kit::AMapView>(road.view);
        map->setUserTrackingMode(kit::UserTrackingMode::Follow);
        settle();
        driver.wheel(pointer, 0, 1);
        EXPECT_EQ(map->userTrackingMode(), kit::UserTrackingMode::None);
        // A drag during the wheel's zoom ends the zoom first.
        map->drag({30, 0});
        // Tracking mode dropped, wheel zoom begun and then ended by the drag, followed by the
        // drag's own begin and end.
        EXPECT_EQ(reports->events, (Events{"tracking", "begin", "end", "begin", "end"}));
        advance(1);
        // No late "end" arrives from the wheel zoom's settle timer once the drag has already ended
        // that zoom.
        EXPECT_EQ(reports->events.size(), 5u);
    }
    {
        SCOPED_TRACE("a Google map with zoom gestures off stays");
        auto road = google();
        auto map = std::static_pointer_cast<kit::GoogleMapView>(road.view);
        // With zoom gestures off, the wheel, the double tap and the zoom key are all ignored.
        map->settings().setZoomGestures(false);
        settle();
        kit::CameraPosition camera = map->camera();
        driver.wheel(pointer, 0, 1);
        driver.doubleTap(pointer);
        driver.pressZoomKey(true);
        advance(1);
        EXPECT_EQ(map->camera(), camera);
        EXPECT_TRUE(reports->events.empty());
    }
}

TEST_F(MapZoomTest, TheKeysZoomOnlyAMapATapReaches) {
    auto road = google();
    double before = road.zoom();
    // A full-window cover (a search overlay) hides the map from the keys.
    auto cover = kit::View::create(window->bounds());
    window->addSubview(cover);
    EXPECT_FALSE(driver.pressZoomKey(true));
    EXPECT_EQ(road.zoom(), before);
    // A cover over the map's middle only (a pin) does not.
    cover->setFrame(kit::Rect(140, 140, 40, 40));
    EXPECT_TRUE(driver.pressZoomKey(true));
    EXPECT_EQ(road.zoom(), before + kit::UIDriver::kZoomStepLevels);
}

}  // namespace
