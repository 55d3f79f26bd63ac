/*
 * Drives DeviceLocationManager against the simulated device from LocationTestSupport. Each test
 * sets the location permission, builds a manager with a Recorder as delegate, starts updates, and
 * pushes fixes or errors into the shared position source. It then runs the loop until idle before
 * checking what reached the delegate. Delivery happens on the run loop, so starts, stops and
 * pushes are followed by runUntilIdle before assertions. Together the tests fix which callback a
 * delegate gets, how fixes pair with their previous one, refusals and prompts, stop timing, the
 * distance filter and delegate replacement.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/DeviceLocationManager.h"
#include "kit/location/LocationTestSupport.h"

using kit::AuthorizationStatus;
using kit::DeviceLocationManager;
using kit::GeoLocation;

namespace {

// Records every report in arrival order.
class Recorder : public kit::DeviceLocationManagerDelegate {
public:
    // The flag is what wantsLocationList returns, and it picks between the list callback and the
    // single-fix callback; the tests expect a manager to call only one of them.
    explicit Recorder(bool list) : list_(list) {}
    bool wantsLocationList() const override { return list_; }
    void didUpdateLocations(DeviceLocationManager&, const std::vector<GeoLocation>& l) override {
        lists.push_back(l);
    }
    void didUpdateToLocation(DeviceLocationManager&, const GeoLocation& n,
                             const std::optional<GeoLocation>& o) override {
        // Stores each new fix with its previous one; the first fix of a run arrives with no
        // previous value.
        singles.push_back({n, o});
    }
    void didFailWithError(DeviceLocationManager&, const kit::LocationError& e) override {
        // Only the numeric code is kept, so tests compare against LocationError constants.
        errors.push_back(e.code);
    }
    void didChangeAuthorizationStatus(DeviceLocationManager&, AuthorizationStatus s) override {
        statuses.push_back(s);
    }
    // Public so tests read the reports directly; each vector grows in arrival order and nothing
    // here clears it.
    std::vector<std::vector<GeoLocation>> lists;
    std::vector<std::pair<GeoLocation, std::optional<GeoLocation>>> singles;
    std::vector<int> errors;
    std::vector<AuthorizationStatus> statuses;

private:
    bool list_;
};

// The base fixture has already configured a when-in-use, services-on device whose position source
// delivers only what the test pushes.
class DeviceLocationManagerTest : public locationtest::DeviceTest {
protected:
    // The delegate is set right after creation and before any start; the undetermined-permission
    // test counts on the current status being reported once after this.
    std::shared_ptr<DeviceLocationManager> make(const std::shared_ptr<Recorder>& r) {
        auto m = DeviceLocationManager::create();
        m->setDelegate(r);
        return m;
    }
};

TEST_F(DeviceLocationManagerTest, SingleFixDelegateGetsEachFixWithThePreviousOne) {
    auto r = std::make_shared<Recorder>(false);
    auto m = make(r);
    m->startUpdatingLocation();
    // Runs the loop so the start takes effect before fixes are pushed.
    runUntilIdle();
    source().pushFix(fix(39.9087, 116.3975, 65));
    // Two fixes pushed back to back are both delivered, and the second carries the first as its
    // previous location.
    source().pushFix(fix(39.9100, 116.4000));
    runUntilIdle();
    ASSERT_EQ(r->singles.size(), 2u);
    EXPECT_TRUE(r->lists.empty()) << "never both callbacks";
    EXPECT_EQ(r->singles[0].first.coordinate, (kit::LocationCoordinate2D{39.9087, 116.3975}));
    EXPECT_EQ(r->singles[0].first.horizontalAccuracy, 65);
    EXPECT_FALSE(r->singles[0].second.has_value());
    ASSERT_TRUE(r->singles[1].second.has_value());
    EXPECT_EQ(r->singles[1].second->coordinate, r->singles[0].first.coordinate);
    // location() holds the latest fix, 39.9100 and 116.4000 as pushed.
    EXPECT_EQ(m->location()->coordinate, (kit::LocationCoordinate2D{39.91, 116.4}));
}

TEST_F(DeviceLocationManagerTest, ListDelegateGetsListsOnly) {
    // Built with true, so batches must arrive through didUpdateLocations.
    auto r = std::make_shared<Recorder>(true);
    auto m = make(r);
    m->startUpdatingLocation();
    runUntilIdle();
    source().pushFix(fix(-33.856784, 151.215297));
    runUntilIdle();
    // One push yields one list holding one fix.
    ASSERT_EQ(r->lists.size(), 1u);
    ASSERT_EQ(r->lists[0].size(), 1u);
    EXPECT_EQ(r->lists[0][0].coordinate.latitude, -33.856784);
    EXPECT_TRUE(r->singles.empty());
}

TEST_F(DeviceLocationManagerTest, RefusedStartsReportDeniedAndNoFix) {
    struct Case {
        const char* authorization;
        bool servicesEnabled;
    } cases[] = {{"denied", true}, {"restricted", true}, {"authorizedWhenInUse", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.authorization) + (c.servicesEnabled ? "" : ", services off"));
        // configure rebuilds the shared instances, so every case starts from a fresh device and
        // position source.
        configure(c.authorization, c.servicesEnabled);
        auto r = std::make_shared<Recorder>(false);
        auto m = make(r);
        m->startUpdatingLocation();
        EXPECT_TRUE(r->errors.empty()) << "reports come on the run loop, not inside the call";
        runUntilIdle();
        // Pushed while access is refused; it must not reach the delegate.
        source().pushFix(fix(1, 1));
        runUntilIdle();
        // Exactly one Denied error per start, whatever the reason for the refusal.
        EXPECT_EQ(r->errors, std::vector<int>{kit::LocationError::Denied});
        EXPECT_TRUE(r->singles.empty());
    }
}

TEST_F(DeviceLocationManagerTest, UndeterminedPermissionWaitsForThePromptsAnswer) {
    for (std::string answer : {"allow", "deny"}) {
        SCOPED_TRACE(answer);
        // The third argument is the answer the simulated prompt gives once permission is
        // requested.
        configure("notDetermined", true, answer);
        auto r = std::make_shared<Recorder>(false);
        auto m = make(r);
        m->startUpdatingLocation();
        runUntilIdle();
        EXPECT_EQ(r->statuses, std::vector<AuthorizationStatus>{AuthorizationStatus::NotDetermined})
            << "the current status is reported once after the delegate is set";
        source().pushFix(fix(1, 1));
        runUntilIdle();
        // The fix pushed before permission is dropped silently: no fix and no error.
        EXPECT_TRUE(r->singles.empty()) << "no fix before permission";
        EXPECT_TRUE(r->errors.empty());

        // The prompt is answered on the loop, so the next push is checked only after it runs.
        m->requestWhenInUseAuthorization();
        runUntilIdle();
        source().pushFix(fix(2, 2));
        runUntilIdle();
        if (answer == "allow") {
            EXPECT_EQ(r->statuses.back(), AuthorizationStatus::AuthorizedWhenInUse);
            // Only the fix pushed after the answer arrives; fix(1, 1) from before is not replayed.
            ASSERT_EQ(r->singles.size(), 1u);
            EXPECT_EQ(r->singles[0].first.coordinate.latitude, 2);
        } else {
            EXPECT_EQ(r->statuses.back(), AuthorizationStatus::Denied);
            EXPECT_EQ(r->errors, std::vector<int>{kit::LocationError::Denied});
            EXPECT_TRUE(r->singles.empty());
        }
    }
}

TEST_F(DeviceLocationManagerTest, SourceErrorsKeepUpdatesRunning) {
    auto r = std::make_shared<Recorder>(false);
    auto m = make(r);
    m->startUpdatingLocation();
    runUntilIdle();
    // A source error reaches the delegate without ending the run, so the fix pushed right after
    // still arrives.
    source().pushError(kit::LocationError::LocationUnknown);
    source().pushFix(fix(3, 3));
    runUntilIdle();
    EXPECT_EQ(r->errors, std::vector<int>{0});
    EXPECT_EQ(r->singles.size(), 1u);
    EXPECT_TRUE(m->isUpdatingLocation());
}

TEST_F(DeviceLocationManagerTest, StopDropsEverythingNotYetDelivered) {
    auto r = std::make_shared<Recorder>(false);
    auto m = make(r);
    m->startUpdatingLocation();
    m->stopUpdatingLocation();  // before the start took effect
    runUntilIdle();
    source().pushFix(fix(1, 1));
    runUntilIdle();
    // A start cancelled before it ran leaves no subscription in the source, and the fix pushed
    // meanwhile is never delivered.
    EXPECT_EQ(source().subscriberCount(), 0u);

    m->startUpdatingLocation();
    runUntilIdle();
    source().pushFix(fix(2, 2));  // posted, then stopped before it runs
    m->stopUpdatingLocation();
    runUntilIdle();
    // Neither the fix pushed with no subscription nor the one stopped before it ran reached the
    // delegate.
    EXPECT_TRUE(r->singles.empty());
    EXPECT_TRUE(r->errors.empty());

    // A start after a stop delivers again.
    m->startUpdatingLocation();
    runUntilIdle();
    source().pushFix(fix(4, 4));
    runUntilIdle();
    ASSERT_EQ(r->singles.size(), 1u);
    // The restart delivers fresh fixes only; the dropped fix(2, 2) does not resurface.
    EXPECT_EQ(r->singles[0].first.coordinate.latitude, 4);
}

TEST_F(DeviceLocationManagerTest, DistanceFilterDropsFixesTooCloseToTheLastDeliveredInOneRun) {
    auto r = std::make_shared<Recorder>(false);
    auto m = make(r);
    // Set before the start, in metres, against the last fix delivered in the current run.
    m->setDistanceFilter(500);
    m->startUpdatingLocation();
    runUntilIdle();
    source().pushFix(fix(39.9000, 116.4));
    source().pushFix(fix(39.9030, 116.4));  // about 333 m north
    source().pushFix(fix(39.9060, 116.4));  // about 667 m from the first
    runUntilIdle();
    // Traced: 39.9000 is delivered as the first fix. 39.9030 is about 333 m from it, under 500, so
    // it is dropped. 39.9060 is about 667 m from the last delivered fix, so it is delivered with
    // 39.9000 as its previous.
    ASSERT_EQ(r->singles.size(), 2u);
    EXPECT_EQ(r->singles[1].first.coordinate.latitude, 39.906);
    EXPECT_EQ(r->singles[1].second->coordinate.latitude, 39.9);

    // A new start delivers its first fix even where the last run ended; the
    // filter applies again from there.
    m->stopUpdatingLocation();
    m->startUpdatingLocation();
    runUntilIdle();
    source().pushFix(fix(39.9060, 116.4));
    source().pushFix(fix(39.9070, 116.4));  // about 111 m on
    runUntilIdle();
    // The third delivery is 39.9060 again, 0 m from the last delivered fix but first in the new
    // run; 39.9070, about 111 m on, is dropped.
    ASSERT_EQ(r->singles.size(), 3u);
    EXPECT_EQ(r->singles[2].first.coordinate.latitude, 39.906);
    EXPECT_EQ(r->singles[2].second->coordinate.latitude, 39.906) << "the fix delivered before it";
}

TEST_F(DeviceLocationManagerTest, ReachesNoDelegateThatIsGoneOrReplaced) {
    auto first = std::make_shared<Recorder>(false);
    auto m = make(first);
    m->startUpdatingLocation();
    runUntilIdle();
    auto second = std::make_shared<Recorder>(false);
    // Swapped mid-run, so later fixes must reach only the second recorder.
    m->setDelegate(second);
    source().pushFix(fix(1, 1));
    runUntilIdle();
    EXPECT_TRUE(first->singles.empty());
    EXPECT_EQ(second->singles.size(), 1u);
    // Drops the test's only reference to the second recorder.
    second.reset();
    source().pushFix(fix(2, 2));
    runUntilIdle();  // nothing to reach, nothing breaks
    // The manager keeps its own location current even with no delegate left to report to.
    EXPECT_EQ(m->location()->coordinate.latitude, 2);
}

}  // namespace
