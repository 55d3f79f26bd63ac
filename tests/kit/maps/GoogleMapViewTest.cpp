/*
 * Drives a map view through a recording delegate and checks what it reports. A camera change
 * reports willMove and didChange at once, and idle, tiles and snapshot follow only after the run
 * loop runs or the animation time passes. The fixture builds each map at the same starting camera,
 * with the shared Recorder attached, and the tests move time with runUntilIdle and advance from
 * the device test base. Other cases cover held events sent in a chosen order, the camera anchor,
 * zoom limits, fitting bounds inside insets, the observable myLocation key and its button, and a
 * snapshot that waits for a gated tile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/LocationTestSupport.h"
#include "kit/maps/GoogleMapView.h"
#include "kit/maps/TileLayer.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "support/LoopbackServer.h"

using kit::CameraPosition;
using kit::CameraUpdate;
using kit::CoordinateBounds;
using kit::GoogleMapEvent;
using kit::GoogleMapView;
using kit::LocationCoordinate2D;

namespace {

// Records each delegate call as a short name, in order, so tests can compare whole sequences
// against kMove and kSettle. Camera reports also keep the position passed in, and the snapshot
// report keeps the map's target at that moment, which shows which camera the snapshot belongs to.
class Recorder : public kit::GoogleMapViewDelegate {
public:
    void mapViewWillMove(GoogleMapView&, bool gesture) override {
        events.push_back(gesture ? "willMove(gesture)" : "willMove");
    }
    void mapViewDidChangeCameraPosition(GoogleMapView&, const CameraPosition& c) override {
        events.push_back("didChange");
        cameras.push_back(c);
    }
    void mapViewIdleAtCameraPosition(GoogleMapView&, const CameraPosition& c) override {
        events.push_back("idle");
        cameras.push_back(c);
    }
    void mapViewDidFinishTileRendering(GoogleMapView&) override { events.push_back("tiles"); }
    void mapViewSnapshotReady(GoogleMapView& map) override {
        events.push_back("snapshot");
        targetsAtSnapshot.push_back(map.camera().target);
    }
    // The return value decides whether the delegate takes the tap; with false the map centres on
    // the device location itself, as the button test checks.
    bool didTapMyLocationButtonForMapView(GoogleMapView&) override {
        events.push_back("myLocationTap");
        return takesMyLocationTap;
    }
    std::vector<std::string> events;
    std::vector<CameraPosition> cameras;
    std::vector<LocationCoordinate2D> targetsAtSnapshot;
    bool takesMyLocationTap = false;
};

// The two report groups of one camera change: kMove is reported at once, and kSettle comes once
// the move has finished and the run loop has run.
const std::vector<std::string> kMove = {"willMove", "didChange"};
const std::vector<std::string> kSettle = {"idle", "tiles", "snapshot"};

// Appends b to a copy of a, so join(kMove, kSettle) gives the five names of one full move in
// order.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class GoogleMapViewTest : public locationtest::DeviceTest {
protected:
    // Every map starts at the same camera at zoom 12, in a square frame of side points (320 by
    // default), outside any window, with the shared recorder attached before the test makes its
    // first call.
    std::shared_ptr<GoogleMapView> makeMap(double side = 320) {
        auto map = GoogleMapView::mapWithFrame(kit::Rect(0, 0, side, side),
                                               CameraPosition::cameraWithLatitude(-33.868, 151.2086, 12));
        map->setDelegate(recorder);
        return map;
    }
    // Held by shared pointer so the map can keep the delegate; a test that swaps delegates makes
    // its own Recorder.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(GoogleMapViewTest, CameraChangesReportAtOnceAndSettleOnTheRunLoop) {
    auto map = makeMap();
    EXPECT_EQ(map->camera(), CameraPosition::cameraWithLatitude(-33.868, 151.2086, 12));
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty()) << "a map outside a window settles only when moved";

    map->setCamera(CameraPosition::cameraWithLatitude(39.9, 116.4, 14));
    EXPECT_EQ(recorder->events, kMove);
    runUntilIdle();
    EXPECT_EQ(recorder->events, join(kMove, kSettle));
    EXPECT_EQ(recorder->targetsAtSnapshot.back(), (LocationCoordinate2D{39.9, 116.4}));

    recorder->events.clear();
    map->setCamera(map->camera());
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty()) << "the same camera is no move";

    map->animateToCameraPosition(CameraPosition::cameraWithLatitude(39.91, 116.41, 14));
    EXPECT_EQ(map->camera().target, (LocationCoordinate2D{39.91, 116.41})) << "lands at once";
    // The camera has already landed, but the settle waits for kAnimationDuration: 0.01 before it
    // only kMove has been seen, and 0.01 after it the whole group has.
    advance(GoogleMapView::kAnimationDuration - 0.01);
    EXPECT_EQ(recorder->events, kMove);
    advance(0.02);
    EXPECT_EQ(recorder->events, join(kMove, kSettle));

    // A move during a move: one settle, for the last camera.
    recorder->events.clear();
    map->animateToCameraPosition(CameraPosition::cameraWithLatitude(39.92, 116.42, 14));
    map->setCamera(CameraPosition::cameraWithLatitude(39.93, 116.43, 14));
    // One second is well past the animation time, so a settle raised for the first camera would
    // have gone out by now.
    advance(1);
    EXPECT_EQ(recorder->events, join(join(kMove, kMove), kSettle));
    EXPECT_EQ(recorder->targetsAtSnapshot.back(), (LocationCoordinate2D{39.93, 116.43}));
}

TEST_F(GoogleMapViewTest, EnteringAWindowRendersOnceAndDragsAreGestures) {
    auto window = kit::Window::create(kit::Rect(0, 0, 320, 480));
    auto map = makeMap();
    window->addSubview(map);
    runUntilIdle();
    // Entering a window renders once, so a map that never moved still gets the settle group,
    // without any kMove.
    EXPECT_EQ(recorder->events, kSettle);

    recorder->events.clear();
    // The point 100 to the right of the centre (160, 160); dragging the map 100 points left should
    // bring that coordinate under the centre, where the default anchor puts the target.
    auto east = map->coordinateForPoint({260, 160});
    map->drag({-100, 0});
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"willMove(gesture)", "didChange"}));
    EXPECT_NEAR(map->camera().target.longitude, east.longitude, 1e-9);
    runUntilIdle();
    EXPECT_EQ(recorder->events.back(), "snapshot");

    recorder->events.clear();
    // With scroll gestures off the drag is ignored entirely: no willMove and no settle.
    map->settings().setScrollGestures(false);
    map->drag({-100, 0});
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(GoogleMapViewTest, HeldEventsGoOutInTheOrderTheTestChooses) {
    auto map = makeMap();
    // While the map holds events, reports queue in the order they were raised. deliverEvent sends
    // one queued event of the given kind and returns false when none of that kind is left, as the
    // second SnapshotReady call shows.
    map->setHoldsEvents(true);
    map->setCamera(CameraPosition::cameraWithLatitude(1, 2, 10));
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(map->pendingEvents(),
              (std::vector<GoogleMapEvent>{GoogleMapEvent::WillMove, GoogleMapEvent::DidChangeCameraPosition,
                                           GoogleMapEvent::IdleAtCameraPosition, GoogleMapEvent::DidFinishTileRendering,
                                           GoogleMapEvent::SnapshotReady}));
    EXPECT_TRUE(map->deliverEvent(GoogleMapEvent::SnapshotReady));
    EXPECT_FALSE(map->deliverEvent(GoogleMapEvent::SnapshotReady));
    EXPECT_TRUE(map->deliverEvent(GoogleMapEvent::IdleAtCameraPosition));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"snapshot", "idle"}));
    // Held reports keep the camera they were raised with.
    map->setCamera(CameraPosition::cameraWithLatitude(3, 4, 10));
    // The queue now holds the first move's WillMove, DidChange and DidFinishTileRendering and the
    // second move's WillMove and DidChange. The second move's settle has not been raised yet
    // because the run loop has not run since that move.
    map->deliverAllEvents();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"snapshot", "idle", "willMove", "didChange", "tiles",
                                                          "willMove", "didChange"}));
    // cameras[0] came from the idle report. cameras[1] is the first move's didChange, which still
    // carries (1, 2) although the camera was at (3, 4) when it was delivered; cameras[2] is the
    // second move's.
    EXPECT_EQ(recorder->cameras[1].target, (LocationCoordinate2D{1, 2}));
    EXPECT_EQ(recorder->cameras[2].target, (LocationCoordinate2D{3, 4}));
    map->setHoldsEvents(false);
    runUntilIdle();
    EXPECT_EQ(recorder->events.back(), "snapshot");
}

// The camera anchor places the target on the view: moving it changes what
// the map shows but not the camera, so nothing is reported.
TEST_F(GoogleMapViewTest, TheCameraAnchorPlacesTheTargetAndMovesNoCamera) {
    auto map = makeMap();
    const CameraPosition camera = map->camera();
    EXPECT_EQ(map->cameraAnchor(), (kit::Point{0.5, 0.5}));
    EXPECT_EQ(map->pointForCoordinate(camera.target), (kit::Point{160, 160}));
    // The anchor is a fraction of the view's size: 0.77 * 320 = 246.4 and 0.25 * 320 = 80. An
    // anchor of (-1, 2) is clamped to (0, 1), which puts the target at the corner (0, 320).
    struct Case {
        kit::Point anchor, kept, targetAt;
    } cases[] = {
        {{0.5, 0.77}, {0.5, 0.77}, {160, 246.4}},
        {{0.25, 0.5}, {0.25, 0.5}, {80, 160}},
        {{-1, 2}, {0, 1}, {0, 320}},  // kept within the view
    };
    for (const auto& c : cases) {
        map->setCameraAnchor(c.anchor);
        EXPECT_EQ(map->cameraAnchor(), c.kept);
        EXPECT_EQ(map->camera(), camera);
        kit::Point at = map->pointForCoordinate(camera.target);
        EXPECT_NEAR(at.x, c.targetAt.x, 1e-6);
        EXPECT_NEAR(at.y, c.targetAt.y, 1e-6);
        // The inverse conversion must agree: the coordinate under the anchored point is still the
        // camera's target.
        LocationCoordinate2D under = map->coordinateForPoint(c.targetAt);
        EXPECT_NEAR(under.latitude, camera.target.latitude, 1e-9);
        EXPECT_NEAR(under.longitude, camera.target.longitude, 1e-9);
    }
    runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(GoogleMapViewTest, ZoomLimitsBindEveryCamera) {
    auto map = makeMap();
    // Both limits are set together, and every later camera's zoom is clamped into [5, 18].
    map->setMinZoom(5, 18);
    map->setCamera(CameraPosition::cameraWithLatitude(0, 0, 20));
    EXPECT_EQ(map->camera().zoom, 18);
    map->setCamera(CameraPosition::cameraWithLatitude(0, 0, 1));
    EXPECT_EQ(map->camera().zoom, 5);
    map->setMinZoom(10, 8);  // refused
    // A minimum above the maximum is refused, so both limits keep their earlier values.
    EXPECT_EQ(map->minZoom(), 5);
    EXPECT_EQ(map->maxZoom(), 18);
    map->setMinZoom(6, 7);  // the camera is brought within
    // The camera was at zoom 5; the nearest value in the new range [6, 7] is 6.
    EXPECT_EQ(map->camera().zoom, 6);
}

TEST_F(GoogleMapViewTest, FittingBoundsLeavesThePaddingFree) {
    auto map = makeMap();
    map->setMinZoom(5, 18);
    LocationCoordinate2D picked{31.2304, 121.4737};

    // One point: centred, at the largest zoom allowed.
    map->moveCamera(CameraUpdate::fitBounds(CoordinateBounds(picked, picked).includingCoordinate(picked), 50));
    // A box of zero size fits at any zoom, so the largest one allowed, 18, is chosen, with the
    // point as the target.
    EXPECT_NEAR(map->camera().target.latitude, picked.latitude, 1e-9);
    EXPECT_NEAR(map->camera().target.longitude, picked.longitude, 1e-9);
    EXPECT_EQ(map->camera().zoom, 18);

    struct Case {
        LocationCoordinate2D a, b;
        kit::EdgeInsets insets;
    } cases[] = {
        {{31.20, 121.40}, {31.26, 121.50}, {50, 50, 50, 50}},  // wider than high
        {{31.10, 121.45}, {31.30, 121.47}, {50, 50, 50, 50}},  // higher than wide
        {{31.20, 121.40}, {31.26, 121.50}, {10, 80, 30, 20}},  // uneven insets
    };
    // Wherever the target sits (the camera anchor).
    for (kit::Point anchor : {kit::Point{0.5, 0.5}, kit::Point{0.5, 0.77}}) {
        // Labels failures with the anchor's y, since both anchors run the same cases.
        SCOPED_TRACE(anchor.y);
        map->setCameraAnchor(anchor);
        for (const auto& c : cases) {
            map->moveCamera(CameraUpdate::fitBounds(CoordinateBounds(c.a, c.b), c.insets));
            auto sw = map->pointForCoordinate(
                {std::min(c.a.latitude, c.b.latitude), std::min(c.a.longitude, c.b.longitude)});
            auto ne = map->pointForCoordinate(
                {std::max(c.a.latitude, c.b.latitude), std::max(c.a.longitude, c.b.longitude)});
            // Slack is the free room between the box and the inset edge on each side of an axis,
            // on the 320-point view made by makeMap; the smaller side's value stands for the axis.
            double slackX = std::min(sw.x - c.insets.left, 320 - c.insets.right - ne.x);
            double slackY = std::min(ne.y - c.insets.top, 320 - c.insets.bottom - sw.y);
            // Within the padding, one side exactly (to the precision of a
            // single-precision zoom), centred in the room the insets leave.
            EXPECT_GE(slackX, -1e-9);
            EXPECT_GE(slackY, -1e-9);
            EXPECT_NEAR(std::min(slackX, slackY), 0, 1e-3) << "one side fits exactly";
            EXPECT_NEAR(sw.x - c.insets.left, 320 - c.insets.right - ne.x, 1e-6);
            EXPECT_NEAR(ne.y - c.insets.top, 320 - c.insets.bottom - sw.y, 1e-6);
        }
    }
    auto before = map->camera();
    // Neither an empty bounds nor a box with 200-point insets on a 320-point view (400 points of
    // padding per axis) moves the camera.
    map->moveCamera(CameraUpdate::fitBounds(CoordinateBounds(), 50));
    map->moveCamera(CameraUpdate::fitBounds(CoordinateBounds(picked, {31.3, 121.5}), 200));  // no room
    EXPECT_EQ(map->camera(), before);
}

TEST_F(GoogleMapViewTest, MyLocationIsObservableAndFedByTheDevice) {
    auto map = makeMap();
    std::vector<std::optional<LocationCoordinate2D>> seen;
    // The value is an optional GeoLocation; nullopt is recorded when the location goes away.
    auto id = map->addObserver("myLocation", [&](const std::string& key, const std::optional<kit::GeoLocation>& v) {
        EXPECT_EQ(key, "myLocation");
        seen.push_back(v ? std::optional(v->coordinate) : std::nullopt);
    });
    // Observes a key that is not supported: any call fails the test, so only myLocation
    // notifications may arrive.
    auto other = map->addObserver("camera", [&](const std::string&, const std::optional<kit::GeoLocation>&) {
        ADD_FAILURE() << "only myLocation is observable";
    });
    source().pushFix(fix(1, 1));
    runUntilIdle();
    EXPECT_TRUE(seen.empty()) << "the layer is off";

    map->setMyLocationEnabled(true);
    runUntilIdle();
    source().pushFix(fix(-33.87, 151.21));
    source().pushFix(fix(-33.88, 151.22));
    runUntilIdle();
    // Each fix after the layer is enabled yields one notification, so two fixes give two entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (LocationCoordinate2D{-33.87, 151.21})) << "WGS-84, as the device gives it";
    EXPECT_EQ(map->myLocation()->coordinate, (LocationCoordinate2D{-33.88, 151.22}));
    EXPECT_EQ(map->camera().target, (LocationCoordinate2D{-33.868, 151.2086})) << "the camera stays";

    map->setMyLocationEnabled(false);
    // Turning the layer off notifies at once with nullopt, without running the loop.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen.back());
    // After cancel the observer gets nothing, even with the layer back on and a new fix.
    id.cancel();
    map->setMyLocationEnabled(true);
    source().pushFix(fix(2, 2));
    runUntilIdle();
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(GoogleMapViewTest, TheMyLocationButtonShowsWhenAskedAndMovesTheCamera) {
    auto window = kit::Window::create(kit::Rect(0, 0, 320, 480));
    window->setHidden(false);
    auto map = makeMap();
    window->addSubview(map);
    map->setMyLocationEnabled(true);
    window->layoutIfNeeded();
    // The location layer alone leaves the button hidden; the setting shows it after a layout pass.
    EXPECT_TRUE(map->myLocationButton().isHidden());
    map->settings().setMyLocationButton(true);
    window->layoutIfNeeded();
    EXPECT_FALSE(map->myLocationButton().isHidden());
    kit::UIDriver driver(window);
    auto before = map->camera();
    driver.tap(map->myLocationButton());
    EXPECT_EQ(map->camera(), before) << "no position yet";
    source().pushFix(fix(-33.9, 151.3));
    runUntilIdle();
    driver.tap(map->myLocationButton());
    // The tap centres on the latest fix and keeps the zoom.
    EXPECT_EQ(map->camera().target, (LocationCoordinate2D{-33.9, 151.3}));
    EXPECT_EQ(map->camera().zoom, before.zoom);

    // A delegate that moves the camera itself takes the tap; one that does
    // not leaves the map to centre.
    auto recorder = std::make_shared<Recorder>();
    map->setDelegate(recorder);
    // Resets the camera so that a centring move would show.
    map->setCamera(before);
    recorder->events.clear();
    recorder->takesMyLocationTap = true;
    driver.tap(map->myLocationButton());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"myLocationTap"});
    EXPECT_EQ(map->camera(), before);
    recorder->takesMyLocationTap = false;
    driver.tap(map->myLocationButton());
    // front() is used because, when the map centres itself, its own camera reports follow the tap
    // entry.
    EXPECT_EQ(recorder->events.front(), "myLocationTap");
    EXPECT_EQ(map->camera().target, (LocationCoordinate2D{-33.9, 151.3}));
}

TEST_F(GoogleMapViewTest, SnapshotReadyWaitsForTheVisibleTiles) {
    testsupport::LoopbackServer server;
    testsupport::Reply held = testsupport::LoopbackServer::text("no picture", "image/png");
    held.gate = "tiles";
    // Only the tile z2/x1/y1 is served, behind the gate "tiles", so it stays pending until that
    // gate is released.
    server.on("GET", "/t/2/1/1.png", [held](const testsupport::RecordedRequest&) { return held; });
    settings().set("maps.tileURL", kit::Value(server.url("/t/{z}/{x}/{y}.png")));
    auto map = GoogleMapView::mapWithFrame(kit::Rect(0, 0, 100, 100), CameraPosition::cameraWithLatitude(20, -60, 2));
    map->setDelegate(recorder);
    map->setCamera(CameraPosition::cameraWithLatitude(21, -60, 2));
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() >= 1 && map->tileLayer()->pendingCount() == 1; }));
    // Idle goes out while the tile is pending, but tiles and snapshot wait for it.
    EXPECT_EQ(recorder->events, join(kMove, {"idle"}));
    // The reply body is text, yet the test expects tiles and snapshot to follow once the request
    // is answered.
    server.release("tiles");
    ASSERT_TRUE(loop().runUntil([&] { return !recorder->events.empty() && recorder->events.back() == "snapshot"; }));
    EXPECT_EQ(recorder->events, join(kMove, kSettle));
}

}  // namespace
