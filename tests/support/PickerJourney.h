#pragma once
// Steps of the place-picker journeys, shared by the tests that drive either
// picker (AMap or Google) headless: the list's place names, waiting for a
// first row, tapping a row or confirm as a user would, the alert of a
// failed lookup, leaving a search with Escape, the steps that change the
// map around the pin but not the place it points at; the window they go
// through and the places a lookup around a fix answers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "support/HandInput.h"
#include "support/LoopbackServer.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/RunLoop.h"
#include "kit/location/GeoLocation.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "location/PXLocationBaseViewController.h"

namespace testsupport {

// The app's window as a journey starts it: a navigation controller over an
// empty root, the window key and visible on the main screen, its first
// layout run.
inline void showNavigationWindow(std::shared_ptr<kit::ViewController>& root,
                                 std::shared_ptr<kit::NavigationController>& nav,
                                 std::shared_ptr<kit::Window>& window) {
    root = std::make_shared<kit::ViewController>();
    nav = kit::NavigationController::create(root);
    window = kit::Window::create(kit::Screen::main().bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    kit::RunLoop::main().runUntilIdle();
}

// n places east of (lat, lng), a thousandth of a degree apart, as the AMap
// reverse geocode answers them ("地点0", "地点1" ...).
inline std::string amapPlaces(int n, double lat, double lng) {
    std::string pois;
    for (int i = 0; i < n; ++i) {
        if (i) pois += ",";
        pois += R"({"id":"p)" + std::to_string(i) + R"(","name":"地点)" + std::to_string(i) +
                R"(","type":"t","distance":"10","location":")" + kit::fmt::f(lng + 0.001 * i) + "," +
                kit::fmt::f(lat) + R"(","address":"长安街"})";
    }
    return R"({"status":"1","info":"OK","infocode":"10000","regeocode":{"formatted_address":"北京市东城区",
        "addressComponent":{"country":"中国","province":"北京市","city":[],"citycode":"010","district":"东城区",
        "adcode":"110101"},"pois":[)" +
           pois + "]}}";
}

// n places north of (lat, lng), as Google Places answers them ("Place 0" ...).
inline std::string googlePlaces(int n, double lat, double lng) {
    std::string results;
    for (int i = 0; i < n; ++i) {
        if (i) results += ",";
        results += R"({"geometry":{"location":{"lat":)" + kit::fmt::f(lat + 0.001 * i) + R"(,"lng":)" +
                   kit::fmt::f(lng) + R"(}},"name":"Place )" + std::to_string(i) +
                   R"(","formatted_address":"Chang'an Avenue"})";
    }
    return R"({"status":"OK","results":[)" + results + "]}";
}

// The lookups either picker makes around a fix at Tiananmen besides its
// list of places: the coordinate conversion (to lat, lng), the system's
// and Google's geocode of the fix, AMap's district list.
inline void answerLookupsAtTiananmen(LoopbackServer& server, double lat, double lng) {
    server.reply("GET", "/v3/assistant/coordinate/convert",
                 LoopbackServer::json(R"({"status":"1","info":"ok","infocode":"10000","locations":")" +
                                      kit::fmt::f(lng) + "," + kit::fmt::f(lat) + "\"}"));
    server.reply("GET", "/reverse", LoopbackServer::json(R"({"lat":"39.9087","lon":"116.3975","name":"天安门",
            "display_name":"天安门, 东长安街, 东城区, 北京市, 中国",
            "address":{"road":"东长安街","city":"北京市","country":"中国","country_code":"cn"}})"));
    server.reply("GET", "/maps/api/geocode/json",
                 LoopbackServer::json(R"({"status":"OK","results":[{"formatted_address":"Tiananmen",
                         "geometry":{"location":{"lat":39.9087,"lng":116.3975}}}]})"));
    server.reply("GET", "/v3/config/district", LoopbackServer::json(R"({"status":"1","info":"OK","districts":[]})"));
}

// The picker's rows by place name ("<nil>" for a place without one).
template <typename Picker>
std::vector<std::string> rowNames(const Picker& picker) {
    std::vector<std::string> names;
    for (const auto& place : picker.customerList()) names.push_back(place->poiName.value_or("<nil>"));
    return names;
}

// Waits (real I/O) until the picker's first row is the named place, then
// lets the screen settle.
template <typename Picker>
bool waitForFirstRow(kit::UIDriver& driver, const Picker& picker, const std::string& name) {
    bool ok = kit::RunLoop::main().runUntil(
        [&] { return !picker.customerList().empty() && picker.customerList()[0]->poiName == name; });
    driver.settle();
    return ok;
}

// Opens the picker's search overlay with a tap on its bar, types the
// keyword and waits (real I/O) for the answers; nullptr when a step failed.
template <typename Picker>
auto searchFor(kit::UIDriver& driver, Picker& picker, const std::string& keyword)
    -> std::decay_t<decltype(picker.qvSearchView())> {
    driver.tap(*picker.commonSearchBar());
    EXPECT_TRUE(picker.isSearching()) << "a tap on the bar opens the search overlay";
    auto overlay = picker.qvSearchView();
    if (!overlay || !driver.typeText(keyword)) return nullptr;
    if (!kit::RunLoop::main().runUntil([&] { return !overlay->searchArray().empty(); })) return nullptr;
    driver.settle();
    return overlay;
}

// Opens the search overlay, types the keyword and presses Escape: the
// overlay closes as its cancel button does, and the picker stays on top with
// its bar shown.
template <typename Picker>
void escapeFromSearch(kit::UIDriver& driver, Picker& picker, const std::string& keyword) {
    auto overlay = searchFor(driver, picker, keyword);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(driver.pressEscape());
    driver.settle();
    EXPECT_FALSE(picker.isSearching());
    EXPECT_TRUE(overlay->isHidden());
    auto nav = picker.navigationController();
    ASSERT_TRUE(nav);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(nav->topViewController().get(), &picker);
}

// Taps the row of the first section; fails the test when it is not on screen.
inline void tapRow(kit::UIDriver& driver, kit::TableView& table, long row) {
    table.layoutIfNeeded();
    auto cell = table.cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0));
    ASSERT_TRUE(cell) << "row " << row << " is on screen";
    ASSERT_TRUE(driver.tap(*cell));
}

// Taps the picker's confirm button, as a user would.
template <typename Picker>
void tapConfirm(kit::UIDriver& driver, Picker& picker) {
    auto confirm = picker.navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(confirm && confirm->customView());
    ASSERT_TRUE(driver.tap(*confirm->customView()));
    driver.settle();
}

// Closes the visible alerts with their cancel buttons, as a user would.
inline void dismissAlerts(kit::UIDriver& driver) {
    for (const auto& alert : kit::AlertView::visibleAlerts()) {
        auto cancel = alert->buttonTitleAtIndex(alert->cancelButtonIndex());
        ASSERT_TRUE(cancel && driver.tapAlertButton(*cancel));
    }
    driver.settle();
}

// The alert that tells of a failed lookup: the picker's tag-3 alert, alone.
inline void expectFailureAlert() {
    auto alerts = kit::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "定位");
    EXPECT_EQ(alerts[0]->tag(), PXLocationBaseViewController::kTimeOutAlertTag);
}

// Metres between two coordinates a few kilometres apart at most.
inline double metresBetween(kit::LocationCoordinate2D a, kit::LocationCoordinate2D b) {
    constexpr double kMetresPerDegree = 111320;
    const double kPi = std::acos(-1.0);
    double north = (a.latitude - b.latitude) * kMetresPerDegree;
    double east = (a.longitude - b.longitude) * kMetresPerDegree * std::cos(a.latitude * kPi / 180);
    return std::hypot(north, east);
}

// The tip of the pin image (the middle of its height) as the user sees it,
// in window points.
template <typename Picker>
kit::Point pinTipInWindow(const Picker& picker) {
    const auto& pin = picker.centerBtn();
    return pin->convertPointTo(kit::Point{pin->bounds().width() / 2, PXLocationBaseViewController::kPinTipY},
                               nullptr);
}

// What a user does that changes what the map shows around the pin but not
// the place the pin points at: a zoom key, the wheel turned right over the
// pin's tip, the list slid up over the map by a drag up on it and back by a
// drag down.
struct PinStep {
    enum class Kind { ZoomKey, WheelOverPin, Slide };
    const char* what;
    Kind kind;
    double amount;  // zoom levels (in: above 0), or how far the hand moves (up: below 0)
    double zoomLevels() const { return kind == Kind::Slide ? 0 : amount * kit::UIDriver::kZoomStepLevels; }
};

inline const std::vector<PinStep>& stepsThatKeepThePin() {
    static const std::vector<PinStep> steps = {
        {"+ key", PinStep::Kind::ZoomKey, 1},
        {"- key", PinStep::Kind::ZoomKey, -1},
        {"list slid up", PinStep::Kind::Slide, -120},
        {"+ key over the slid map", PinStep::Kind::ZoomKey, 1},
        {"wheel over the pin", PinStep::Kind::WheelOverPin, -1},
        {"list slid back", PinStep::Kind::Slide, 150},
    };
    return steps;
}

// Takes the step as a user would and lets it end (the wheel's or key's
// pinch, the slide's animation); false when the input reached nothing (or
// the list did not slide).
template <typename Picker>
bool takeStep(kit::UIDriver& driver, Picker& picker, const PinStep& step) {
    bool reached = true;
    switch (step.kind) {
        case PinStep::Kind::ZoomKey: reached = driver.pressZoomKey(step.amount > 0); break;
        case PinStep::Kind::WheelOverPin: reached = driver.wheel(pinTipInWindow(picker), 0, step.amount); break;
        case PinStep::Kind::Slide: {
            // The hand on the list's middle, through the window's input; the
            // slide's animation and the list's spring back then run out.
            const auto& table = picker.tableView();
            const kit::Point middle = table->convertPointTo(
                kit::Point{table->bounds().width() / 2, table->contentOffset().y + table->bounds().height() / 2},
                nullptr);
            kit::InputRouter router(driver.window());
            drag(router, middle, kit::Point{0, step.amount}, 12);
            kit::RunLoop::main().advance(1.0);
            reached = picker.isOnTop() == (step.amount < 0);
            break;
        }
    }
    kit::RunLoop::main().advance(kit::PinchGestureRecognizer::kStepSettle);
    driver.settle();
    return reached;
}

}  // namespace testsupport
