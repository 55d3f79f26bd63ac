/*
 * Drives LocationManagerServer against the fake device position source of locationtest::DeviceTest
 * and checks what it reports to a delegate. Each test builds a server and attaches a Reports
 * recorder. InitLocationManagerServer must come before any push, because until then there is no
 * map view and a start subscribes nothing. After each push, runUntilIdle lets queued callbacks run
 * before the checks. The tests cover the map view's frame and region, failures from the source and
 * from map loading, and how start, stop and release change the subscriber count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/device/NetworkStatus.h"
#include "kit/foundation/Log.h"
#include "kit/location/LocationTestSupport.h"
#include "kit/ui/Screen.h"
#include "location/LocationManagerServer.h"

namespace {

// Records delegate callbacks as strings in call order, so a test can compare the whole sequence
// with one EXPECT_EQ.
class Reports : public LocationManagerServerDelegate {
public:
    void locationServerFailed() override { events.push_back("failed"); }
    void locationServerDenied() override { events.push_back("denied"); }
    std::vector<std::string> events;
};

class LocationManagerServerTest : public locationtest::DeviceTest {
protected:
    // Returns a server that is initialised and has drained its queued work. The delegate is
    // attached here, so reports must already hold the recorder a test wants; the failure cases
    // replace it before calling this.
    std::shared_ptr<LocationManagerServer> makeStarted() {
        auto server = LocationManagerServer::create();
        server->setDelegate(reports);
        server->InitLocationManagerServer();
        runUntilIdle();
        return server;
    }
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
};

TEST_F(LocationManagerServerTest, IdleUntilInitThenFitsASmallRegionAroundTheFirstPosition) {
    auto server = LocationManagerServer::create();
    server->setDelegate(reports);
    // Before InitLocationManagerServer there is no map view, and the start below adds no
    // subscriber to the source.
    EXPECT_EQ(server->mapView(), nullptr);
    server->startLocationManagerServer();  // nothing to start yet
    EXPECT_EQ(source().subscriberCount(), 0u);

    server->InitLocationManagerServer();
    auto map = server->mapView();
    ASSERT_NE(map, nullptr);
    kit::Rect screen = kit::Screen::main().bounds();
    EXPECT_EQ(map->frame(), kit::Rect(0, 0, screen.width(), screen.height()));
    EXPECT_EQ(map->superview(), nullptr) << "never put on screen";
    EXPECT_TRUE(map->showsUserLocation());
    server->InitLocationManagerServer();
    EXPECT_EQ(server->mapView(), map) << "the map view is made once";

    runUntilIdle();
    // Only the first fix sets the region. The second is pushed to show that later fixes change
    // nothing once showing the user location is off.
    source().pushFix(fix(39.9087, 116.3975));
    source().pushFix(fix(10, 10));  // a second position changes nothing
    runUntilIdle();
    EXPECT_FALSE(map->showsUserLocation()) << "one position is enough";
    // The expected region is computed by the map itself from a 0.01 by 0.01 span around the fix,
    // so the check does not depend on the screen size. The two GE checks require the fitted span
    // to be at least 0.01 each way.
    kit::CoordinateRegion expected = map->regionThatFits({{39.9087, 116.3975}, {0.01, 0.01}});
    EXPECT_EQ(map->region(), expected);
    EXPECT_GE(map->region().span.latitudeDelta, 0.01);
    EXPECT_GE(map->region().span.longitudeDelta, 0.01);
    EXPECT_TRUE(reports->events.empty()) << "a found position is not reported";
}

TEST_F(LocationManagerServerTest, MapViewWithoutSizeGetsTheUserPositionWithZeroSpan) {
    auto server = makeStarted();
    // With a zero-size frame the region is the fix itself with a zero span, not a fitted one.
    server->mapView()->setFrame(kit::Rect());
    source().pushFix(fix(31.2304, 121.4737));
    runUntilIdle();
    EXPECT_EQ(server->mapView()->region(), (kit::CoordinateRegion{{31.2304, 121.4737}, {0, 0}}));
}

TEST_F(LocationManagerServerTest, LocateFailuresReportDenialOnlyForCodeZero) {
    struct Case {
        int code;
        std::vector<std::string> events;
        bool logged;
    } cases[] = {{0, {"denied"}, true}, {1, {}, false}, {2, {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        kit::LogCapture log;
        // A fresh recorder for each case, set before makeStarted attaches it, so events of one
        // case do not carry into the next.
        reports = std::make_shared<Reports>();
        auto server = makeStarted();
        source().pushError(c.code);
        runUntilIdle();
        EXPECT_EQ(reports->events, c.events);
        EXPECT_EQ(log.contains("mapView didFailToLocateUserWithError"), c.logged);
        EXPECT_FALSE(server->mapView()->showsUserLocation()) << "every failure turns showing off";
    }
}

TEST_F(LocationManagerServerTest, MapThatCannotLoadReportsFailure) {
    // With no network, the map fails to load during makeStarted's runUntilIdle, which reports
    // failed and logs the offline error text.
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::None);
    kit::LogCapture log;
    auto server = makeStarted();
    EXPECT_EQ(reports->events, std::vector<std::string>{"failed"});
    EXPECT_TRUE(log.contains("mapViewDidFailLoadingMap Error The Internet connection appears to be offline."));
    EXPECT_FALSE(server->mapView()->showsUserLocation());
}

TEST_F(LocationManagerServerTest, StartStopAndReleaseControlTheUpdates) {
    auto server = makeStarted();
    EXPECT_EQ(source().subscriberCount(), 1u);
    server->stopLocationManagerServer();
    EXPECT_FALSE(server->mapView()->showsUserLocation());
    EXPECT_EQ(source().subscriberCount(), 0u);
    server->startLocationManagerServer();
    runUntilIdle();
    EXPECT_EQ(source().subscriberCount(), 1u);

    // Reports to a delegate that went away reach nobody.
    reports.reset();
    // Error code 0 reports denied to a live delegate; with the recorder released, the push and
    // drain only have to complete.
    source().pushError(0);
    runUntilIdle();

    server->startLocationManagerServer();
    runUntilIdle();
    // Releasing a started server drops its subscription.
    server.reset();
    EXPECT_EQ(source().subscriberCount(), 0u) << "release turns showing the user location off";
}

}  // namespace
