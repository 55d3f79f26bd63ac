// Whole journeys through the Google place picker, as a user goes: a shown
// window, the fake position source, one loopback server for every map
// service (system geocoder, Google geocoder, Google Places) and the manual
// clock.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/maps/GoogleMapView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/LocationManager.h"
#include "location/PXGoogleLocationViewController.h"
#include "location/PositionServiceTestSupport.h"
#include "location/QVSearchView.h"
#include "shell/QVDefaultView.h"
#include "support/PickerJourney.h"

namespace {

using kit::GoogleMapEvent;
using testsupport::expectFailureAlert;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::Reply;
using testsupport::rowNames;
using testsupport::searchFor;
using testsupport::tapRow;
using testsupport::waitForFirstRow;
using Place = std::shared_ptr<QVCustomerSettingAreaItem>;

constexpr const char* kSystemGeocode = "/reverse";
constexpr const char* kGoogleGeocode = "/maps/api/geocode/json";
constexpr const char* kNearby = "/maps/api/place/nearbysearch/json";
constexpr const char* kTextSearch = "/maps/api/place/textsearch/json";
constexpr const char* kConvert = "/v3/assistant/coordinate/convert";

// The device's fix, and the location text the position service makes of it.
constexpr double kFixLat = -33.856784, kFixLng = 151.215297;
constexpr const char* kAtFix = "-33.856784,151.215297";
// Where the Google geocoder puts the camera's place by default.
constexpr const char* kAtCamera = "-33.857000,151.215000";

// The system geocoder's answer for the fix.
constexpr const char* kOperaHouse = R"({"lat":"-33.8567","lon":"151.2152","name":"Opera House",
    "display_name":"Opera House, Bennelong Point, Sydney, New South Wales, Australia",
    "address":{"road":"Bennelong Point","city":"Sydney","state":"New South Wales","country":"Australia"}})";

// A Google geocoder answer whose first result lies at lat,lng.
std::string googleGeocode(double lat, double lng, const std::string& formatted = "Bennelong Point, Sydney NSW 2000") {
    return R"({"status":"OK","results":[{"formatted_address":")" + formatted +
           R"(","geometry":{"location":{"lat":)" + kit::fmt::number(lat) + R"(,"lng":)" + kit::fmt::number(lng) +
           "}}}]}";
}

// A Places answer with one result per name, spread around lat,lng.
std::string places(const std::vector<std::string>& names, double lat = -33.86, double lng = 151.21) {
    std::string body = R"({"status":"OK","results":[)";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) body += ",";
        body += R"({"geometry":{"location":{"lat":)" + kit::fmt::number(lat + 0.001 * double(i)) + R"(,"lng":)" +
                kit::fmt::number(lng) + R"(}},"name":")" + names[i] + R"(","formatted_address":")" + names[i] +
                R"( Street"})";
    }
    return body + "]}";
}

class GooglePickerJourneyTest : public positiontest::PositionServiceTest {
protected:
    void SetUp() override {
        PositionServiceTest::SetUp();
        useLanguage("en");
        settings().set("services.google.geocodeBase", kit::Value(server.baseURL()));
        server.on("GET", kSystemGeocode, [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            Reply reply =
                serviceRoad ? LoopbackServer::json(kOperaHouse) : LoopbackServer::text("gone", "text/plain", 404);
            if (!firstReverseGate.empty()) {
                reply.gate = firstReverseGate;
                firstReverseGate.clear();
            }
            return reply;
        });
        server.on("GET", kGoogleGeocode, [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            Reply reply = LoopbackServer::json(geocodeBody);
            if (!firstGeocodeGate.empty()) {
                reply.gate = firstGeocodeGate;
                firstGeocodeGate.clear();
            }
            return reply;
        });
        server.on("GET", kNearby, [this](const RecordedRequest& request) {
            std::lock_guard<std::mutex> lock(mutex);
            if (failNearby > 0) {
                --failNearby;
                return LoopbackServer::json(R"({"error":"busy"})", 500);
            }
            if (nearbyOverride) return *nearbyOverride;
            auto it = placesAt.find(request.queryItem("location").value_or(""));
            return LoopbackServer::json(it != placesAt.end() ? it->second
                                                             : std::string(R"({"status":"ZERO_RESULTS","results":[]})"));
        });
        server.on("GET", kTextSearch, [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            if (textSearchOverride) return *textSearchOverride;
            return LoopbackServer::json(R"({"status":"OK","results":[{"geometry":{"location":
                {"lat":-33.852306,"lng":151.210787}},"name":"Harbour Bridge",
                "formatted_address":"Sydney Harbour Bridge, Sydney NSW"}]})");
        });
        answerNearby(kAtFix, places({"Fix A1", "Fix A2"}));
        answerNearby(kAtCamera, places({"Camera B1", "Camera B2", "Camera B3"}));

        testsupport::showNavigationWindow(root, nav, window);
        driver = std::make_unique<kit::UIDriver>(window);
    }
    void TearDown() override {
        server.release("first");
        server.release("pick");
        server.release("service");
        server.release("geocode");
        driver.reset();
        window.reset();
        nav.reset();
        root.reset();
        PositionServiceTest::TearDown();
    }

    // Whether the service's own road (system geocoder of the fix, then the
    // places around it) finds a place. Off, only the map's lookups give
    // lists, so a test knows which list comes last.
    void useServiceRoad(bool on) {
        std::lock_guard<std::mutex> lock(mutex);
        serviceRoad = on;
    }
    void answerGeocode(const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        geocodeBody = body;
    }
    void answerNearby(const std::string& location, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        placesAt[location] = body;
    }
    // Every nearby search (text search) gets this reply; nullopt: the
    // usual answers.
    void overrideNearby(std::optional<Reply> reply) {
        std::lock_guard<std::mutex> lock(mutex);
        nearbyOverride = std::move(reply);
    }
    void overrideTextSearch(std::optional<Reply> reply) {
        std::lock_guard<std::mutex> lock(mutex);
        textSearchOverride = std::move(reply);
    }
    // The next answer of a route waits on the gate (firstGeocodeGate or
    // firstReverseGate), which the server's thread reads.
    void holdFirst(std::string& routeGate, const std::string& gate) {
        std::lock_guard<std::mutex> lock(mutex);
        routeGate = gate;
    }
    // A new picker as the home screen makes it; `hold` keeps the map's
    // reports until the test delivers them.
    std::shared_ptr<PXGoogleLocationViewController> makePicker(bool hold = false) {
        auto picker = PXGoogleLocationViewController::create();
        picker->setIsPush(true);
        picker->setUpdateLocationBlock([this](Place place) { handedOver.push_back(place); });
        picker->view();  // loads the screen and makes the map
        if (hold) picker->googleMap()->setHoldsEvents(true);
        return picker;
    }
    std::shared_ptr<PXGoogleLocationViewController> pushPicker(bool hold = false) {
        auto picker = makePicker(hold);
        nav->pushViewController(picker, false);
        driver->settle();
        return picker;
    }
    void tapConfirm(PXGoogleLocationViewController& picker) { testsupport::tapConfirm(*driver, picker); }
    // The device's first position; the list whose first row is `first`
    // follows.
    void firstPosition(PXGoogleLocationViewController& picker, const std::string& first) {
        pushFix(kFixLat, kFixLng);
        ASSERT_TRUE(waitForFirstRow(*driver, picker, first));
    }
    std::size_t count(const char* path) { return requestsTo(path).size(); }
    // The location texts of the nearby searches so far.
    std::vector<std::string> nearbyLocations() {
        std::vector<std::string> out;
        for (const auto& r : requestsTo(kNearby)) out.push_back(r.queryItem("location").value_or(""));
        return out;
    }
    static std::string at(const kit::LocationCoordinate2D& c) {
        return kit::fmt::f(c.latitude) + "," + kit::fmt::f(c.longitude);
    }
    static bool anyAlert() { return !kit::AlertView::visibleAlerts().empty(); }
    // Closes the visible alerts with their cancel buttons, as a user would.
    void dismissAlerts() { testsupport::dismissAlerts(*driver); }
    // Drags the map where its lookup fails: the user is told at once, with
    // no time-out to wait for, and no place of the earlier position stays to
    // be confirmed. The alert is left for the caller.
    void dragToAFailedLookup(PXGoogleLocationViewController& picker, kit::Point offset) {
        picker.googleMap()->drag(offset);
        driver->settle();
        ASSERT_TRUE(waitFor([&] { return anyAlert(); })) << "told at once, with no time-out to wait for";
        driver->settle();
        ASSERT_NO_FATAL_FAILURE(expectFailureAlert());
        EXPECT_TRUE(picker.customerList().empty()) << "no place of the earlier position stays to be confirmed";
    }
    // The place under the pin's tip as the user sees it: the tip of the pin
    // image (the middle of its height) on the screen, turned into a
    // coordinate by the map.
    static kit::LocationCoordinate2D underPinTip(const PXGoogleLocationViewController& picker) {
        const auto& pin = picker.centerBtn();
        auto map = picker.googleMap();
        kit::Point tip =
            pin->convertPointTo(kit::Point{pin->bounds().width() / 2, PXLocationBaseViewController::kPinTipY}, nullptr);
        return map->coordinateForPoint(map->convertPointFrom(tip, nullptr));
    }
    static void expectNear(kit::LocationCoordinate2D a, kit::LocationCoordinate2D b, double degrees = 1e-7) {
        EXPECT_NEAR(a.latitude, b.latitude, degrees);
        EXPECT_NEAR(a.longitude, b.longitude, degrees);
    }

    std::mutex mutex;
    std::string geocodeBody = googleGeocode(-33.857, 151.215);
    std::string firstGeocodeGate;
    std::string firstReverseGate;  // holds the system geocoder's next answer
    std::map<std::string, std::string> placesAt;
    int failNearby = 0;
    std::optional<Reply> nearbyOverride;
    std::optional<Reply> textSearchOverride;
    bool serviceRoad = true;
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::UIDriver> driver;
    std::vector<Place> handedOver;
};

TEST_F(GooglePickerJourneyTest, FirstPositionCameraSnapshotGeocodeNearbyRowsConfirm) {
    auto picker = pushPicker(/*hold=*/true);
    auto map = picker->googleMap();
    ASSERT_TRUE(map);
    double w = kit::Screen::main().bounds().size.width;

    // The screen: a square map from the top, under the search bar and pin.
    EXPECT_EQ(picker->view()->subviews().front().get(), map.get()) << "the map lies under everything";
    EXPECT_EQ(map->frame(), kit::Rect(0, 0, w, w));
    EXPECT_EQ(map->camera(), kit::CameraPosition::cameraWithLatitude(-33.868, 151.2086, 12));
    EXPECT_EQ(map->minZoom(), 5);
    EXPECT_EQ(map->maxZoom(), 18);
    EXPECT_TRUE(map->settings().compassButton());
    EXPECT_TRUE(map->settings().myLocationButton());
    EXPECT_TRUE(map->isMyLocationEnabled());
    EXPECT_EQ(map->delegate().get(), static_cast<kit::GoogleMapViewDelegate*>(picker.get()));
    EXPECT_EQ(picker->centerBtn()->frame(), kit::Rect((w - 44) / 2, 64 + (w - 28) / 2, 44, 72));
    EXPECT_FALSE(picker->upLineView());
    EXPECT_TRUE(picker->indicatorView()->isAnimating());

    // The map has settled at its first camera: nothing is looked up there.
    map->deliverAllEvents();
    runUntilIdle();
    EXPECT_EQ(count(kGoogleGeocode), 0u);
    EXPECT_TRUE(picker->customerList().empty());

    // The first position: the camera goes there at zoom 14; the service's
    // road (system geocoder, then the places around the fix) gives rows.
    firstPosition(*picker, "Fix A1");
    // The position goes under the pin's tip (not to the middle of the map,
    // some 86 points above the tip).
    EXPECT_EQ(map->camera().zoom, 14);
    expectNear(underPinTip(*picker), {kFixLat, kFixLng});
    EXPECT_GT(map->pointForCoordinate({kFixLat, kFixLng}).y - map->bounds().height() / 2, 80);
    EXPECT_EQ(nearbyLocations(), std::vector<std::string>{kAtFix});
    EXPECT_EQ(requestsTo(kNearby)[0].queryItem("name"), "Opera House");
    EXPECT_TRUE(picker->customerList()[0]->selected) << "row 0 is marked";
    EXPECT_FALSE(picker->customerList()[1]->selected);
    EXPECT_FALSE(picker->indicatorView()->isAnimating());
    EXPECT_EQ(map->camera().zoom, 14) << "a result does not move this map";

    // Later positions leave the camera alone.
    kit::CameraPosition placed = map->camera();
    pushFix(-33.80, 151.10);
    EXPECT_EQ(map->camera(), placed);

    // The rendered map: the place under the pin's tip is geocoded, the
    // places around the geocoded place replace the list; the name is not
    // sent.
    ASSERT_TRUE(map->deliverEvent(GoogleMapEvent::SnapshotReady));
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Camera B1"));
    auto geocode = requestsTo(kGoogleGeocode);
    ASSERT_EQ(geocode.size(), 1u);
    EXPECT_EQ(geocode[0].queryItem("latlng"), "-33.8567840,151.2152970");
    EXPECT_EQ(nearbyLocations().back(), kAtCamera);
    EXPECT_FALSE(requestsTo(kNearby).back().queryItem("name"));
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Camera B1", "Camera B2", "Camera B3"}));
    EXPECT_EQ(count(kConvert), 0u) << "nothing on this road goes to the AMap services";

    // A row tap chooses the place; the camera stays.
    kit::CameraPosition camera = map->camera();
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
    EXPECT_EQ(picker->selectLCModel(), picker->customerList()[1]);
    EXPECT_TRUE(picker->customerList()[1]->selected);
    EXPECT_FALSE(picker->customerList()[0]->selected);
    EXPECT_EQ(map->camera(), camera);

    // The map's my-location button lies above the list, where a tap reaches
    // it, before and after the list slides.
    auto expectLocateButtonInSight = [&](const char* when) {
        SCOPED_TRACE(when);
        window->layoutIfNeeded();
        const kit::View& button = map->myLocationButton();
        ASSERT_FALSE(button.isHidden());
        const kit::Rect inWindow = button.convertRectTo(button.bounds(), nullptr);
        const kit::Rect list = picker->tableView()->convertRectTo(picker->tableView()->bounds(), nullptr);
        EXPECT_LE(inWindow.maxY(), list.minY());
        EXPECT_GE(inWindow.minY(), 64 + 44) << "below the search bar";
        EXPECT_EQ(inWindow.size, (kit::Size{kit::GoogleMapView::kButtonSide, kit::GoogleMapView::kButtonSide}));
        kit::View* hit = driver->hitTest({inWindow.midX(), inWindow.midY()});
        bool onButton = false;
        for (kit::View* v = hit; v; v = v->superview()) onButton = onButton || v == &button;
        EXPECT_TRUE(onButton);
    };
    expectLocateButtonInSight("at first");

    // The list slides up over the map and back; the map ends at 64.
    driver->scroll(*picker->tableView(), {0, 40});
    advance(0.25);
    EXPECT_EQ(map->frame().y(), -100);
    expectLocateButtonInSight("slid up");
    driver->scroll(*picker->tableView(), {0, 0});
    advance(0.25);
    EXPECT_EQ(map->frame().y(), 64);
    expectLocateButtonInSight("slid back down");

    // Confirm hands the chosen place over and leaves; the map lets go.
    tapConfirm(*picker);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0]->poiName, "Camera B2");
    EXPECT_FALSE(handedOver[0]->isGCJ02) << "Google places are WGS-84";
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(map->observerCount(), 0u);
    EXPECT_FALSE(map->delegate());
    EXPECT_FALSE(LocationManager::sharedInstance()->delegate());
    advance(120);
    EXPECT_FALSE(anyAlert());
}

TEST_F(GooglePickerJourneyTest, EveryGeocodeAnswerStartsTheNearbySearchAroundItsPlace) {
    useServiceRoad(false);
    auto picker = pushPicker();
    auto map = picker->googleMap();
    firstPosition(*picker, "Camera B1");
    EXPECT_EQ(nearbyLocations(), std::vector<std::string>{kAtCamera});

    struct Case {
        const char* what;
        std::string reply;
        bool aroundCameraTarget;  // around the place under the pin; otherwise around -33.8 + i/100, 151.2
    };
    const std::vector<Case> cases = {
        {"one line", googleGeocode(-33.80, 151.20, "Sydney"), false},
        {"two lines", googleGeocode(-33.81, 151.20, "Bennelong Point, Sydney NSW 2000"), false},
        {"no line", googleGeocode(-33.82, 151.20, ""), false},
        {"no result", R"({"status":"ZERO_RESULTS","results":[]})", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        std::size_t before = count(kNearby);
        answerGeocode(cases[i].reply);
        map->drag({30, 0});
        driver->settle();
        std::string expected = cases[i].aroundCameraTarget ? at(underPinTip(*picker))
                                                           : at({-33.80 - 0.01 * double(i), 151.20});
        // The position service's own search for the first fix may still
        // come in meanwhile: look for the camera lookup's search by its place.
        std::size_t found = 0;
        ASSERT_TRUE(waitFor([&] {
            auto locations = nearbyLocations();
            for (std::size_t j = before; j < locations.size(); ++j)
                if (locations[j] == expected) {
                    found = j;
                    return true;
                }
            return false;
        })) << "no nearby search around " << expected;
        EXPECT_FALSE(requestsTo(kNearby)[found].queryItem("name"));
        // The geocoder was asked about the place under the pin's tip, not
        // about the middle of the map some 86 points above it.
        auto geocodes = requestsTo(kGoogleGeocode);
        ASSERT_FALSE(geocodes.empty());
        kit::LocationCoordinate2D tip = underPinTip(*picker);
        EXPECT_EQ(geocodes.back().queryItem("latlng"),
                  kit::fmt::fixed(tip.latitude, 7) + "," + kit::fmt::fixed(tip.longitude, 7));
        kit::LocationCoordinate2D middle =
            map->coordinateForPoint({map->bounds().width() / 2, map->bounds().height() / 2});
        EXPECT_NE(geocodes.back().queryItem("latlng"),
                  kit::fmt::fixed(middle.latitude, 7) + "," + kit::fmt::fixed(middle.longitude, 7));
    }

    // A geocoder error asks for nothing; the user is told, and no row of an
    // earlier place is left to confirm. The next move looks up again.
    answerNearby("-33.950000,151.350000", places({"Before the error"}));
    answerGeocode(googleGeocode(-33.95, 151.35));
    map->drag({0, 30});
    driver->settle();
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Before the error"));
    std::size_t before = count(kNearby);
    kit::LogCapture log;
    answerGeocode(R"({"status":"REQUEST_DENIED","error_message":"no"})");
    map->drag({0, 30});
    driver->settle();
    ASSERT_TRUE(waitFor([&] { return log.contains("reverse geocode failed"); }));
    driver->settle();
    EXPECT_EQ(count(kNearby), before);
    expectFailureAlert();
    EXPECT_TRUE(picker->customerList().empty());
    dismissAlerts();
    answerGeocode(googleGeocode(-33.9, 151.3));
    answerNearby("-33.900000,151.300000", places({"After the error"}));
    map->drag({0, 30});
    driver->settle();
    ASSERT_TRUE(waitFor([&] { return count(kNearby) == before + 1; }));
    EXPECT_EQ(nearbyLocations().back(), "-33.900000,151.300000");
    EXPECT_EQ(count(kGoogleGeocode), 8u);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "After the error"));
}

TEST_F(GooglePickerJourneyTest, AWheelBurstLooksUpOnceWhereTheZoomEndsAndEscapeClosesTheSearch) {
    useServiceRoad(false);
    auto picker = pushPicker();
    auto map = picker->googleMap();
    firstPosition(*picker, "Camera B1");
    std::size_t asked = count(kGoogleGeocode);

    // The wheel turns over the map, left of the pin, below the search bar.
    kit::Point pointer = map->convertPointTo({map->bounds().width() / 4, map->bounds().height() * 0.4}, nullptr);
    ASSERT_TRUE(driver->hitTest(pointer)->isDescendantOf(map.get()));
    kit::Point inMap = map->convertPointFrom(pointer, nullptr);
    kit::LocationCoordinate2D under = map->coordinateForPoint(inMap);
    answerGeocode(googleGeocode(-33.75, 151.25));
    answerNearby("-33.750000,151.250000", places({"Zoomed"}));
    float before = map->camera().zoom;
    for (double steps : {1.0, 1.0, -0.5, 1.0}) {
        ASSERT_TRUE(driver->wheel(pointer, 0, steps));
        advance(0.1);
    }
    EXPECT_EQ(map->camera().zoom, before + 2.5 * kit::UIDriver::kZoomStepLevels);
    expectNear(map->coordinateForPoint(inMap), under, 1e-9);
    runUntilIdle();
    EXPECT_EQ(count(kGoogleGeocode), asked) << "nothing is looked up while the wheel turns";

    // The zoom ends: the map settles once and the place under the pin's tip
    // is looked up once.
    advance(kit::PinchGestureRecognizer::kStepSettle);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Zoomed"));
    EXPECT_EQ(count(kGoogleGeocode), asked + 1) << "one lookup for the burst";
    kit::LocationCoordinate2D tip = underPinTip(*picker);
    EXPECT_EQ(requestsTo(kGoogleGeocode).back().queryItem("latlng"),
              kit::fmt::fixed(tip.latitude, 7) + "," + kit::fmt::fixed(tip.longitude, 7));

    // Escape closes the search overlay as its cancel button does.
    ASSERT_NO_FATAL_FAILURE(testsupport::escapeFromSearch(*driver, *picker, "Harbour"));
    EXPECT_TRUE(handedOver.empty());
}

// The zoom keys and the wheel over the pin zoom about the pin's tip, and the
// list slide takes the map along with the pin: the place under the tip
// stays. Each zoom looks that very place up again; a slide looks nothing up
// and the rows stay confirmable.
TEST_F(GooglePickerJourneyTest, ZoomKeysTheWheelOverThePinAndTheListSlideKeepThePlaceUnderTheTip) {
    useServiceRoad(false);
    auto picker = pushPicker();
    auto map = picker->googleMap();
    firstPosition(*picker, "Camera B1");
    const kit::LocationCoordinate2D place = underPinTip(*picker);
    expectNear(place, {kFixLat, kFixLng});
    auto geocodedPlace = [&] {
        std::string latlng = requestsTo(kGoogleGeocode).back().queryItem("latlng").value_or("");
        std::size_t comma = latlng.find(',');
        if (comma == std::string::npos) return kit::LocationCoordinate2D{};
        return kit::LocationCoordinate2D{kit::fmt::parseDouble(latlng.substr(0, comma)),
                                         kit::fmt::parseDouble(latlng.substr(comma + 1))};
    };

    for (const auto& step : testsupport::stepsThatKeepThePin()) {
        SCOPED_TRACE(step.what);
        const float zoom = map->camera().zoom;
        const std::size_t asked = count(kGoogleGeocode);
        if (!testsupport::takeStep(*driver, *picker, step)) {
            ADD_FAILURE() << "the input reached no map";
            continue;
        }
        EXPECT_EQ(map->camera().zoom, zoom + float(step.zoomLevels()));
        EXPECT_LT(testsupport::metresBetween(underPinTip(*picker), place), 2.0) << "metres off the place";
        if (step.zoomLevels() != 0) {
            ASSERT_TRUE(waitFor([&] { return count(kGoogleGeocode) == asked + 1; })) << "one lookup per zoom";
            EXPECT_LT(testsupport::metresBetween(geocodedPlace(), place), 2.0) << "metres off the place looked up";
            ASSERT_TRUE(waitFor([&] { return !picker->rowsBehindMap(); }));
            driver->settle();
        } else {
            runUntilIdle();
            EXPECT_EQ(count(kGoogleGeocode), asked) << "a slide looks nothing up";
            EXPECT_FALSE(picker->rowsBehindMap()) << "the rows are still about the place under the tip";
        }
    }
    EXPECT_EQ(map->frame().y(), 64) << "the map ends lower than it began: the tip points at another spot of it";

    tapConfirm(*picker);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0]->poiName, "Camera B1");
}

TEST_F(GooglePickerJourneyTest, TheAnswerForAnOlderCameraPositionIsDropped) {
    kit::LogCapture log;
    holdFirst(firstGeocodeGate, "first");
    useServiceRoad(false);
    auto picker = pushPicker();
    auto map = picker->googleMap();
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitFor([&] { return count(kGoogleGeocode) == 1; })) << "the first camera's lookup, held";

    // The user moves the map before the first answer: the newer lookup's
    // answer gives the list.
    answerGeocode(googleGeocode(-33.70, 151.30));
    answerNearby("-33.700000,151.300000", places({"Newer"}));
    map->drag({-50, 20});
    driver->settle();
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Newer"));

    // The older answer arrives now and is dropped.
    server.release("first");
    // (Its answer is either dropped with a log line or, wrongly, searched.)
    ASSERT_TRUE(waitFor([&] { return log.contains("older camera position") || count(kNearby) > 1; }));
    driver->settle();
    EXPECT_EQ(nearbyLocations(), std::vector<std::string>{"-33.700000,151.300000"});
    EXPECT_EQ(rowNames(*picker), std::vector<std::string>{"Newer"});
}

// The user drags twice: the places of the first spot come while the second
// spot is still being looked up. They are not shown, and confirm hands
// nothing over until the places of where the pin points have come.
TEST_F(GooglePickerJourneyTest, PlacesOfASpotTheMapHasLeftAreDroppedAndConfirmWaits) {
    kit::LogCapture log;
    useServiceRoad(false);
    auto picker = pushPicker();
    auto map = picker->googleMap();
    firstPosition(*picker, "Camera B1");

    // The first drag's places are held.
    Reply older = LoopbackServer::json(places({"Left behind"}));
    older.gate = "older";
    overrideNearby(older);
    answerGeocode(googleGeocode(-33.75, 151.25));
    std::size_t nearby = count(kNearby);
    map->drag({40, 0});
    driver->settle();
    ASSERT_TRUE(waitFor([&] { return count(kNearby) == nearby + 1; }));

    // The second drag's geocode is held; then the first spot's places come.
    overrideNearby(std::nullopt);
    answerNearby("-33.700000,151.300000", places({"Where the pin is"}));
    answerGeocode(googleGeocode(-33.70, 151.30));
    holdFirst(firstGeocodeGate, "geocode");
    std::size_t geocodes = count(kGoogleGeocode);
    map->drag({0, 40});
    driver->settle();
    ASSERT_TRUE(waitFor([&] { return count(kGoogleGeocode) == geocodes + 1; }));
    server.release("older");
    ASSERT_TRUE(waitFor([&] { return log.contains("Nearby answer for an older camera position dropped"); }));
    driver->settle();
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Camera B1", "Camera B2", "Camera B3"}));
    EXPECT_TRUE(picker->rowsBehindMap());
    tapConfirm(*picker);
    EXPECT_TRUE(handedOver.empty());
    EXPECT_EQ(nav->topViewController(), picker);

    // The places of where the pin points: confirm hands over their first.
    server.release("geocode");
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Where the pin is"));
    EXPECT_FALSE(picker->rowsBehindMap());
    tapConfirm(*picker);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0]->poiName, "Where the pin is");
    EXPECT_EQ(nav->topViewController(), root);
}

// The device's first fix: its list is about the place under the pin, also
// while the map's own lookup of that place runs, so confirm works as before.
// A drag holds confirm back from the moment the map starts moving, before
// the map has settled and its place is looked up.
TEST_F(GooglePickerJourneyTest, TheFirstFixListStaysConfirmableAndADragHoldsConfirmBackAtOnce) {
    auto picker = pushPicker(/*hold=*/true);
    auto map = picker->googleMap();
    map->deliverAllEvents();
    runUntilIdle();
    EXPECT_FALSE(picker->rowsBehindMap()) << "the first camera is not looked up";
    firstPosition(*picker, "Fix A1");
    holdFirst(firstGeocodeGate, "first");
    std::size_t geocodes = count(kGoogleGeocode);
    map->deliverAllEvents();
    ASSERT_TRUE(waitFor([&] { return count(kGoogleGeocode) == geocodes + 1; }));
    EXPECT_FALSE(picker->rowsBehindMap()) << "the first fix's list is about this place";

    map->drag({40, 0});
    ASSERT_TRUE(map->deliverEvent(GoogleMapEvent::WillMove));
    EXPECT_TRUE(picker->rowsBehindMap());
    tapConfirm(*picker);
    EXPECT_TRUE(handedOver.empty());
    EXPECT_EQ(nav->topViewController(), picker);

    map->deliverAllEvents();
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Camera B1"));
    tapConfirm(*picker);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0]->poiName, "Camera B1");
}

TEST_F(GooglePickerJourneyTest, TheServicesFirstFixListArrivingLastLeavesTheCameraList) {
    kit::LogCapture log;
    holdFirst(firstReverseGate, "service");  // the service's road waits for the system geocoder
    auto picker = pushPicker();
    auto map = picker->googleMap();

    // The camera's lookup answers first. The service's request went out
    // with the fix, but the server may take it in after the camera's.
    firstPosition(*picker, "Camera B1");
    ASSERT_TRUE(waitFor([&] { return count(kSystemGeocode) == 1; }));
    EXPECT_EQ(nearbyLocations(), std::vector<std::string>{kAtCamera});
    EXPECT_FALSE(picker->indicatorView()->isAnimating());
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 2));
    Place tapped = picker->selectLCModel();
    ASSERT_TRUE(tapped);

    // Then the service's list for the first fix: older, so dropped.
    server.release("service");
    // (Either dropped with a log line or, wrongly, shown.)
    ASSERT_TRUE(waitFor([&] {
        return log.contains("list for the first fix dropped") || picker->customerList()[0]->poiName != "Camera B1";
    }));
    driver->settle();
    EXPECT_EQ(nearbyLocations(), (std::vector<std::string>{kAtCamera, kAtFix})) << "the service did search";
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Camera B1", "Camera B2", "Camera B3"}));
    EXPECT_EQ(picker->selectLCModel(), tapped);
    EXPECT_TRUE(picker->customerList()[2]->selected);

    // Newer lookups still give their lists.
    answerGeocode(googleGeocode(-33.75, 151.25));
    answerNearby("-33.750000,151.250000", places({"Dragged 1"}));
    map->drag({40, 40});
    driver->settle();
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Dragged 1"));
    advance(60);
    EXPECT_FALSE(anyAlert());
}

TEST_F(GooglePickerJourneyTest, ARetryAfterTheCameraLookupShowsItsListButNotTheOlderFirstFixList) {
    kit::LogCapture log;
    holdFirst(firstReverseGate, "service");
    answerGeocode(R"({"status":"REQUEST_DENIED","error_message":"no"})");  // the camera finds nothing
    auto picker = pushPicker();
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitFor([&] { return log.contains("reverse geocode failed"); }));
    driver->settle();
    EXPECT_TRUE(picker->customerList().empty());

    // The time-out's retry is the newest lookup: its list shows.
    advance(20);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Fix A1"));
    EXPECT_EQ(count(kSystemGeocode), 2u);
    EXPECT_FALSE(picker->indicatorView()->isAnimating());

    // The held first-fix answer now starts the service's own search; its
    // list is older than the retry's.
    answerNearby(kAtFix, places({"Stale"}));
    server.release("service");
    ASSERT_TRUE(waitFor([&] {
        return log.contains("list for the first fix dropped") || picker->customerList()[0]->poiName != "Fix A1";
    }));
    driver->settle();
    EXPECT_EQ(count(kNearby), 2u);
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Fix A1", "Fix A2"}));
    advance(60);
    EXPECT_FALSE(anyAlert());
}

TEST_F(GooglePickerJourneyTest, ACameraMoveClearsATappedPlaceButASearchPickKeepsItsPlace) {
    useServiceRoad(false);
    auto picker = pushPicker();
    auto map = picker->googleMap();
    firstPosition(*picker, "Camera B1");

    // A tapped place goes when a drag brings a new list.
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
    ASSERT_TRUE(picker->selectLCModel());
    answerGeocode(googleGeocode(-33.75, 151.25));
    answerNearby("-33.750000,151.250000", places({"Dragged 1", "Dragged 2"}));
    map->drag({40, 40});
    driver->settle();
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Dragged 1"));
    EXPECT_FALSE(picker->selectLCModel());
    EXPECT_TRUE(picker->customerList()[0]->selected);

    // A search pick: the camera fits the place with a margin, the places
    // around it come, also once the map has settled there, and the picked
    // place stays chosen.
    answerNearby("-33.852306,151.210787", places({"Bridge P1"}));
    answerGeocode(googleGeocode(-33.852, 151.211));
    answerNearby("-33.852000,151.211000", places({"Bridge Q1", "Bridge Q2"}));
    auto overlay = searchFor(*driver, *picker, "bridge");
    ASSERT_TRUE(overlay);
    overlay->mainTableView()->layoutIfNeeded();
    auto hit = overlay->mainTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0));
    ASSERT_TRUE(hit);
    std::size_t geocodesBefore = count(kGoogleGeocode);
    holdFirst(firstGeocodeGate, "pick");  // the lookup where the pick puts the map waits
    ASSERT_TRUE(driver->tap(*hit));
    EXPECT_FALSE(picker->isSearching());
    auto picked = picker->selectLCModel();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->poiName, "Harbour Bridge");
    float lat = static_cast<float>(-33.852306), lng = static_cast<float>(151.210787);
    // The picked place's dot sits under the pin's tip.
    expectNear(underPinTip(*picker), {lat, lng}, 1e-6);
    EXPECT_EQ(map->camera().zoom, 18) << "a single point fits at the largest zoom allowed";
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Bridge P1"));
    EXPECT_EQ(nearbyLocations().back(), "-33.852306,151.210787") << "the record's own texts";
    EXPECT_FALSE(requestsTo(kNearby).back().queryItem("name"));
    EXPECT_EQ(picker->selectLCModel(), picked);

    // The map settled where the pick put it: its lookup keeps the pick too.
    ASSERT_TRUE(waitFor([&] { return count(kGoogleGeocode) == geocodesBefore + 1; }));
    server.release("pick");
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Bridge Q1"));
    EXPECT_EQ(picker->selectLCModel(), picked);

    tapConfirm(*picker);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0], picked);
}

// A search pick where nothing is around: the empty answer (as the service
// sends it) ends the pick's lookup at once, and the picked place stays what
// confirming hands over.
TEST_F(GooglePickerJourneyTest, ASearchPickWithNothingAroundEndsAtOnceAndKeepsThePick) {
    auto picker = pushPicker(/*hold=*/true);
    firstPosition(*picker, "Fix A1");
    auto place = std::make_shared<QVCustomerSettingAreaItem>();
    place->poiName = "Nowhere";
    place->latitude = "-10.5";
    place->longitude = "100.25";
    std::size_t before = count(kNearby);
    picker->searchviewDidSelect(*picker->tableView(), kit::IndexPath{}, QVSearchDataModel(place));
    EXPECT_TRUE(picker->isLookupPending());
    ASSERT_TRUE(waitFor([&] { return count(kNearby) == before + 1; }));
    EXPECT_EQ(nearbyLocations().back(), "-10.5,100.25");
    ASSERT_TRUE(waitFor([&] { return !picker->isLookupPending(); })) << "ended by the answer, not the guard";
    driver->settle();
    EXPECT_TRUE(picker->isStopLocation());
    EXPECT_EQ(picker->selectLCModel(), place);
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Fix A1", "Fix A2"})) << "the list stays";
    tapConfirm(*picker);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0], place);
}

// Without a position (location off or denied, a failing device, no fix)
// the user still chooses by dragging the map: every camera the user moves to
// is looked up; only the map's first camera, set before anything is known,
// is not.
TEST_F(GooglePickerJourneyTest, WithoutAPositionEveryCameraTheUserMovesToIsLookedUp) {
    useServiceRoad(false);
    struct Case {
        const char* what;
        bool servicesOn;
        const char* authorization;
        bool deviceFails;
        bool fixComesLater;  // (last: the source keeps the fix)
    };
    const Case cases[] = {
        {"location services off", false, "authorizedWhenInUse", false, false},
        {"location denied", true, "denied", false, false},
        {"a failing device", true, "authorizedWhenInUse", true, false},
        {"no fix", true, "authorizedWhenInUse", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configureDevice(c.servicesOn, c.authorization);
        handedOver.clear();
        answerGeocode(googleGeocode(-33.857, 151.215));
        auto picker = pushPicker();
        auto map = picker->googleMap();
        if (c.deviceFails) source().pushError(2);
        runUntilIdle();
        driver->settle();
        ASSERT_NO_FATAL_FAILURE(dismissAlerts());  // what the picker says of the position
        std::size_t geocodes = count(kGoogleGeocode);
        kit::CameraPosition first = map->camera();

        // The first camera is not looked up; a nil position changes nothing.
        EXPECT_TRUE(picker->customerList().empty());
        picker->observeMyLocation(std::nullopt);
        EXPECT_FALSE(picker->firstLocationUpdate());

        // A drag: the place under the pin's tip is looked up and its places
        // come.
        map->drag({60, 0});
        driver->settle();
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Camera B1"));
        EXPECT_NE(map->camera(), first);
        auto geocode = requestsTo(kGoogleGeocode);
        ASSERT_EQ(geocode.size(), geocodes + 1);
        kit::LocationCoordinate2D tip = underPinTip(*picker);
        EXPECT_EQ(geocode.back().queryItem("latlng"),
                  kit::fmt::fixed(tip.latitude, 7) + "," + kit::fmt::fixed(tip.longitude, 7));
        EXPECT_FALSE(picker->indicatorView()->isAnimating());

        if (c.fixComesLater) {
            // The device's position, when it comes, leaves the map where the
            // user put it.
            kit::CameraPosition chosen = map->camera();
            pushFix(kFixLat, kFixLng);
            EXPECT_TRUE(picker->firstLocationUpdate());
            EXPECT_EQ(map->camera(), chosen);
        }

        // Every further drag too.
        answerGeocode(googleGeocode(-33.75, 151.25));
        answerNearby("-33.750000,151.250000", places({"Dragged 1", "Dragged 2"}));
        map->drag({0, 60});
        driver->settle();
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Dragged 1"));
        ASSERT_EQ(count(kGoogleGeocode), geocodes + 2);

        // A failed lookup is told here too (the position's empty state does
        // not explain it) and leaves no earlier place; the next drag asks
        // again.
        overrideNearby(LoopbackServer::json(R"({"status":"REQUEST_DENIED","results":[]})"));
        ASSERT_NO_FATAL_FAILURE(dragToAFailedLookup(*picker, {0, -30}));
        ASSERT_NO_FATAL_FAILURE(dismissAlerts());
        overrideNearby(std::nullopt);
        map->drag({0, 30});
        driver->settle();
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Dragged 1"));

        // A row, confirmed, is what the photos get.
        ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
        tapConfirm(*picker);
        ASSERT_EQ(handedOver.size(), 1u);
        EXPECT_EQ(handedOver[0]->poiName, "Dragged 2");
        EXPECT_EQ(nav->topViewController(), root);
        advance(60);
        EXPECT_FALSE(anyAlert());
    }
}

// A nearby search that fails after a drag is told at once, as a failed
// lookup on the AMap road is, and the rows of the earlier place go: confirm
// hands none of them over.
TEST_F(GooglePickerJourneyTest, AFailedNearbySearchAfterADragIsToldAndConfirmHandsNoOldPlaceOver) {
    useServiceRoad(false);
    auto picker = pushPicker();
    auto map = picker->googleMap();
    firstPosition(*picker, "Camera B1");
    struct Case {
        const char* what;
        Reply reply;
    };
    const Case cases[] = {
        {"server error", LoopbackServer::json(R"({"error":"busy"})", 500)},
        {"key refused",
         LoopbackServer::json(R"({"status":"REQUEST_DENIED","error_message":"The key is invalid.","results":[]})")},
        {"over the limit", LoopbackServer::json(R"({"status":"OVER_QUERY_LIMIT","results":[]})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
        ASSERT_TRUE(picker->selectLCModel());
        overrideNearby(c.reply);
        std::size_t before = count(kNearby);
        ASSERT_NO_FATAL_FAILURE(dragToAFailedLookup(*picker, {40, 0}));
        EXPECT_EQ(count(kNearby), before + 1);
        EXPECT_FALSE(picker->selectLCModel());
        EXPECT_FALSE(picker->indicatorView()->isAnimating());
        ASSERT_NO_FATAL_FAILURE(dismissAlerts());

        // The next drag looks up again.
        overrideNearby(std::nullopt);
        map->drag({0, 40});
        driver->settle();
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Camera B1"));
    }

    // The Places service cannot be reached at all (the geocoder still can).
    LoopbackServer geocoder;
    geocoder.reply("GET", kGoogleGeocode, LoopbackServer::json(googleGeocode(-33.857, 151.215)));
    settings().set("services.google.geocodeBase", kit::Value(geocoder.baseURL()));
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 2));
    server.stop();
    ASSERT_NO_FATAL_FAILURE(dragToAFailedLookup(*picker, {-40, 0}));
    ASSERT_NO_FATAL_FAILURE(dismissAlerts());

    // Confirm hands nothing over: no place was found where the pin points.
    tapConfirm(*picker);
    EXPECT_TRUE(handedOver.empty());
    EXPECT_EQ(nav->topViewController(), root);
}

// The camera's geocoder is refused where the device's first position put
// the map, while the position service's own lookup of that fix succeeds:
// its rows are shown, whichever answer comes first, and nothing is left
// turning or waiting for a time-out.
TEST_F(GooglePickerJourneyTest, ARefusedCameraGeocodeKeepsTheFirstFixList) {
    answerGeocode(R"({"status":"REQUEST_DENIED","error_message":"no"})");
    for (bool refusalFirst : {true, false}) {
        SCOPED_TRACE(refusalFirst ? "the refusal first" : "the list first");
        kit::LogCapture log;
        handedOver.clear();
        if (refusalFirst) {
            holdFirst(firstReverseGate, "service");
        } else {
            holdFirst(firstGeocodeGate, "geocode");
        }
        auto picker = pushPicker();
        pushFix(kFixLat, kFixLng);
        if (refusalFirst) {
            ASSERT_TRUE(waitFor([&] { return log.contains("reverse geocode failed"); }));
            driver->settle();
            EXPECT_FALSE(anyAlert()) << "the service's own lookup of this place is under way";
            server.release("service");
            ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Fix A1"));
        } else {
            ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Fix A1"));
            server.release("geocode");
            ASSERT_TRUE(waitFor([&] { return log.contains("reverse geocode failed"); }));
            driver->settle();
        }
        EXPECT_FALSE(picker->indicatorView()->isAnimating());
        EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Fix A1", "Fix A2"}));
        EXPECT_FALSE(anyAlert());
        advance(60);
        EXPECT_FALSE(anyAlert());
        EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Fix A1", "Fix A2"}));
        ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
        tapConfirm(*picker);
        ASSERT_EQ(handedOver.size(), 1u);
        EXPECT_EQ(handedOver[0]->poiName, "Fix A2");
    }
}

// The map's own my-location button puts the device's position under the
// pin's tip, where the lookup looks, as the first position does.
TEST_F(GooglePickerJourneyTest, TheMapsMyLocationButtonPutsTheDeviceUnderThePinsTip) {
    useServiceRoad(false);
    auto picker = pushPicker();
    auto map = picker->googleMap();
    firstPosition(*picker, "Camera B1");
    map->drag({80, -60});
    driver->settle();
    float zoom = map->camera().zoom;
    std::size_t geocodes = count(kGoogleGeocode);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(map->myLocationButton()));
    advance(kit::GoogleMapView::kAnimationDuration);
    driver->settle();
    expectNear(underPinTip(*picker), {kFixLat, kFixLng});
    EXPECT_EQ(map->camera().zoom, zoom);
    EXPECT_TRUE(waitFor([&] { return count(kGoogleGeocode) > geocodes; })) << "the device's place is looked up";
}

// A refused search during a search pick ends at once: the keyword search's
// failure shows in the overlay, and the nearby search's failure ends the
// pick's lookup with the failure alert; the picked place stays what confirm
// hands over.
TEST_F(GooglePickerJourneyTest, ARefusedSearchDuringASearchPickEndsAtOnce) {
    auto picker = pushPicker(/*hold=*/true);
    firstPosition(*picker, "Fix A1");

    overrideTextSearch(LoopbackServer::json(R"({"status":"REQUEST_DENIED","results":[]})"));
    driver->tap(*picker->commonSearchBar());
    auto overlay = picker->qvSearchView();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(driver->typeText("bridge"));
    auto failureShown = [&] {
        auto view = std::dynamic_pointer_cast<QVDefaultView>(overlay->mainTableView()->tableFooterView());
        return view && view->titleLabel() && view->titleLabel()->text() == QVSearchView::kSearchFailedText;
    };
    ASSERT_TRUE(waitFor(failureShown));
    driver->settle();
    EXPECT_TRUE(overlay->searchArray().empty());

    // The service answers again; a row is picked, and the nearby search
    // around it is refused.
    overrideTextSearch(std::nullopt);
    ASSERT_TRUE(driver->typeText(" "));
    ASSERT_TRUE(waitFor([&] { return !overlay->searchArray().empty(); }));
    driver->settle();
    overrideNearby(LoopbackServer::json(R"({"status":"OVER_QUERY_LIMIT","results":[]})"));
    std::size_t before = count(kNearby);
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *overlay->mainTableView(), 0));
    EXPECT_FALSE(picker->isSearching());
    auto picked = picker->selectLCModel();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->poiName, "Harbour Bridge");
    EXPECT_TRUE(picker->isLookupPending());
    ASSERT_TRUE(waitFor([&] { return !picker->isLookupPending(); })) << "ended by the failure, not the guard";
    driver->settle();
    EXPECT_EQ(count(kNearby), before + 1);
    ASSERT_NO_FATAL_FAILURE(expectFailureAlert());
    EXPECT_TRUE(picker->isStopLocation());
    EXPECT_EQ(picker->selectLCModel(), picked);
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Fix A1", "Fix A2"})) << "the list stays";
    ASSERT_NO_FATAL_FAILURE(dismissAlerts());
    tapConfirm(*picker);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0], picked);
}

TEST_F(GooglePickerJourneyTest, TimeOutRetriesGoTheGoogleRoadOfTheLastFix) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        failNearby = 1;  // the service's own search fails silently
    }
    auto picker = pushPicker(/*hold=*/true);  // the map's lookups never run
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitFor([&] { return count(kNearby) == 1; }));
    driver->settle();
    EXPECT_TRUE(picker->customerList().empty());
    EXPECT_TRUE(picker->indicatorView()->isAnimating());

    // At 20 s: the system geocoder names the last fix, the places around it
    // are asked for with that name; no AMap conversion.
    advance(20);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Fix A1"));
    auto reverse = requestsTo(kSystemGeocode);
    ASSERT_EQ(reverse.size(), 2u);
    EXPECT_EQ(reverse[1].queryItem("lat"), "-33.856784");
    EXPECT_EQ(reverse[1].queryItem("lon"), "151.215297");
    auto nearby = requestsTo(kNearby);
    ASSERT_EQ(nearby.size(), 2u);
    EXPECT_EQ(nearby[1].queryItem("location"), kAtFix);
    EXPECT_EQ(nearby[1].queryItem("name"), "Opera House");
    EXPECT_EQ(count(kConvert), 0u);
    EXPECT_FALSE(picker->indicatorView()->isAnimating());

    // The result ended the attempt: no more retries, no alert.
    advance(60);
    EXPECT_EQ(count(kSystemGeocode), 2u);
    EXPECT_FALSE(anyAlert());
}

TEST_F(GooglePickerJourneyTest, ALeftPickerNeitherLooksUpNorAlertsOverTheNextOne) {
    useServiceRoad(false);
    auto first = pushPicker();
    auto firstMap = first->googleMap();
    advance(5);
    // Back by the arrow before any position.
    auto back = first->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back && back->customView());
    ASSERT_TRUE(driver->tap(*back->customView()));
    driver->settle();
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(firstMap->observerCount(), 0u);
    EXPECT_FALSE(firstMap->isMyLocationEnabled());

    // A second picker within the first one's 60 seconds.
    advance(10);
    auto second = pushPicker();
    std::weak_ptr<PXGoogleLocationViewController> gone = first;
    first.reset();
    runUntilIdle();
    EXPECT_TRUE(gone.expired()) << "nothing keeps a picker that left";
    EXPECT_EQ(LocationManager::sharedInstance()->delegate().get(),
              static_cast<LocationManagerDelegate*>(second.get()));

    // Only the second picker alerts, 60 s into its own attempt.
    advance(59);
    EXPECT_FALSE(anyAlert());
    advance(1.5);
    auto alerts = kit::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "定位");
    EXPECT_EQ(alerts[0]->message(), "定位超时！");
    EXPECT_EQ(alerts[0]->tag(), 3);
    EXPECT_EQ(count(kSystemGeocode), 0u) << "no fix: nothing to retry";
    EXPECT_EQ(count(kGoogleGeocode), 0u);

    // "重试": a fix now gives the second picker its rows.
    ASSERT_TRUE(driver->tapAlertButton("重试"));
    firstPosition(*second, "Camera B1");
    EXPECT_EQ(second->googleMap()->camera().zoom, 14);
    EXPECT_EQ(count(kGoogleGeocode), 1u) << "only the second picker looks up";
}

TEST_F(GooglePickerJourneyTest, DeniedBelowSystemEightShowsThisPickersMessage) {
    settings().set("device.systemVersion", kit::Value("7.1"));
    configureDevice(true, "denied");
    auto picker = pushPicker();
    ASSERT_TRUE(waitFor([&] { return anyAlert(); }));
    auto alert = kit::AlertView::visibleAlerts().at(0);
    EXPECT_EQ(alert->tag(), 5);
    EXPECT_EQ(alert->title(), "定位");
    EXPECT_EQ(alert->message(), "定位服务未开启，请在通用隐私定位服务里边开启定位的定位服务！");
    EXPECT_FALSE(picker->indicatorView()->isAnimating());
}

}  // namespace
