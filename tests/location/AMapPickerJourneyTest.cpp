// Whole journeys through the AMap place picker, as a user goes: a shown
// window, the fake position source, one loopback server for every map
// service and the manual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kit/maps/AMapView.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostURLOpener.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/LocationManager.h"
#include "location/PXAMapLocationViewController.h"
#include "location/PositionServiceTestSupport.h"
#include "location/QVMapDisplayView.h"
#include "location/QVSearchView.h"
#include "shell/MessageHUD.h"
#include "shell/QVCommonFunction.h"
#include "support/PickerJourney.h"

namespace {

using testsupport::dismissAlerts;
using testsupport::expectFailureAlert;
using testsupport::LoopbackServer;
using testsupport::Reply;
using testsupport::rowNames;
using testsupport::searchFor;
using testsupport::tapConfirm;
using testsupport::tapRow;
using testsupport::waitForFirstRow;
using Place = std::shared_ptr<QVCustomerSettingAreaItem>;

constexpr const char* kConvert = "/v3/assistant/coordinate/convert";
constexpr const char* kReGeo = "/v3/geocode/regeo";
constexpr const char* kPlaceText = "/v3/place/text";

// The device's fix and what the conversion service makes of it.
constexpr double kFixLat = 39.990464, kFixLng = 116.474000;
constexpr const char* kConverted = "116.480724,39.991755";

std::string regeoReply(const std::string& pois) {
    return R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
        "formatted_address":"北京市朝阳区","addressComponent":{"country":"中国","province":"北京市",
        "city":[],"citycode":"010","district":"朝阳区","adcode":"110105"},"pois":[)" +
           pois + "]}}";
}
std::string poi(const std::string& name, const std::string& location) {
    return R"({"id":"x","name":")" + name + R"(","type":"t","distance":"10","location":")" + location +
           R"(","address":")" + name + R"(路"})";
}

const std::string kAroundFix = poi("方恒国际中心", "116.480724,39.989584") + "," +
                               poi("望京SOHO", "116.481488,39.990464") + "," +
                               poi("阜通地铁站", "116.483000,39.993000");
const std::string kAroundDrag = poi("拖动后的地点", "116.470000,39.991000") + "," +
                                poi("拖动后的第二处", "116.471000,39.992000");
const std::string kAroundPick = poi("颐和园", "116.275000,39.999000") + "," + poi("昆明湖", "116.276000,39.998000");
constexpr const char* kKeywordReply = R"({"status":"1","count":"1","pois":[
    {"name":"颐和园","address":"新建宫门路19号","location":"116.275000,39.999000"}]})";

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

class AMapPickerJourneyTest : public positiontest::PositionServiceTest {
protected:
    void SetUp() override {
        PositionServiceTest::SetUp();
        server.reply("GET", kConvert,
                     LoopbackServer::json(std::string(R"({"status":"1","info":"ok","infocode":"10000","locations":")") +
                                          kConverted + R"("})"));
        server.on("GET", kReGeo, [this](const testsupport::RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            Reply reply = LoopbackServer::json(regeoReply(regeoPois));
            reply.gate = regeoGate;
            return reply;
        });
        server.reply("GET", kPlaceText, LoopbackServer::json(kKeywordReply));
        testsupport::showNavigationWindow(root, nav, window);
        driver = std::make_unique<kit::UIDriver>(window);
    }
    void TearDown() override {
        server.release("drag");
        driver.reset();
        window.reset();
        nav.reset();
        root.reset();
        PositionServiceTest::TearDown();
    }

    void answerRegeoWith(const std::string& pois, const std::string& gate = "") {
        std::lock_guard<std::mutex> lock(mutex);
        regeoPois = pois;
        regeoGate = gate;
    }
    // Pushes a new picker, as the home screen does.
    std::shared_ptr<PXAMapLocationViewController> pushPicker() {
        auto picker = PXAMapLocationViewController::create();
        picker->setIsPush(true);
        picker->setUpdateLocationBlock([this](Place place) { handedOver.push_back(place); });
        nav->pushViewController(picker, false);
        driver->settle();
        return picker;
    }
    // The user drags the map by the translation with a finger.
    void dragMap(const QVMapDisplayView& holder, kit::Point translation) {
        auto map = holder.qvMapView();
        ASSERT_TRUE(map->panGestureRecognizer()->pan(map->annotationLayer(), translation));
        driver->settle();
    }
    static void expectCentre(const kit::AMapView& map, double lat, double lng, const std::string& what) {
        EXPECT_NEAR(map.centerCoordinate().latitude, lat, 1e-5) << what;
        EXPECT_NEAR(map.centerCoordinate().longitude, lng, 1e-5) << what;
    }
    std::size_t regeoCount() { return requestsTo(kReGeo).size(); }
    bool anyAlert() { return !kit::AlertView::visibleAlerts().empty(); }

    std::mutex mutex;
    std::string regeoPois = kAroundFix;
    std::string regeoGate;
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::UIDriver> driver;
    std::vector<Place> handedOver;
};

TEST_F(AMapPickerJourneyTest, FixDragRowSearchPickAndConfirm) {
    auto picker = pushPicker();
    auto holder = picker->holder();
    ASSERT_TRUE(holder);
    auto map = holder->qvMapView();
    kit::Size screen = kit::Screen::main().bounds().size;

    // The screen: the shared map in the upper half under the search bar.
    EXPECT_EQ(holder, QVMapDisplayView::mapDisplayView());
    EXPECT_EQ(holder->superview(), picker->view().get());
    EXPECT_EQ(holder->frame(), kit::Rect(0, 64, screen.width, screen.height / 2 - 64));
    EXPECT_EQ(picker->upLineView()->frame(), kit::Rect(0, screen.height / 2, screen.width, 0.5));
    EXPECT_EQ(picker->centerBtn()->frame(), kit::Rect((screen.width - 44) / 2, screen.height / 4 + 18, 44, 72));
    EXPECT_FALSE(map->showsCompass());
    EXPECT_TRUE(picker->indicatorView()->isAnimating());

    // Dragging before the first result changes nothing.
    dragMap(*holder, {30, 0});
    EXPECT_EQ(regeoCount(), 0u);

    // The fix goes to the conversion service, its answer to the reverse geocode.
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));
    auto convert = requestsTo(kConvert);
    ASSERT_EQ(convert.size(), 1u);
    EXPECT_EQ(convert[0].queryItem("locations"), "116.474000,39.990464");
    ASSERT_EQ(regeoCount(), 1u);
    // The converted position goes on at single precision.
    EXPECT_EQ(requestsTo(kReGeo)[0].queryItem("location"), "116.480721,39.991756");
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"方恒国际中心", "望京SOHO", "阜通地铁站"}));
    EXPECT_TRUE(picker->customerList()[0]->selected);
    EXPECT_FALSE(picker->customerList()[1]->selected);
    EXPECT_TRUE(picker->customerList()[0]->isGCJ02);
    EXPECT_FALSE(picker->indicatorView()->isAnimating());
    EXPECT_EQ(map->zoomLevel(), 16);
    expectCentre(*map, static_cast<float>(39.991755), static_cast<float>(116.480724), "first centring");

    // A drag asks for the places around the new centre; the pin bounces; a
    // second drag before the answer starts nothing.
    answerRegeoWith(kAroundDrag, "drag");
    double pinY = picker->centerBtn()->frame().y();
    dragMap(*holder, {-80, 40});
    ASSERT_TRUE(waitFor([&] { return regeoCount() == 2; }));
    auto asked = requestsTo(kReGeo)[1].queryItem("location").value_or("");
    auto comma = asked.find(',');
    ASSERT_NE(comma, std::string::npos);
    EXPECT_NEAR(number(asked.substr(comma + 1)), map->centerCoordinate().latitude, 1e-5);
    EXPECT_NEAR(number(asked.substr(0, comma)), map->centerCoordinate().longitude, 1e-5);
    // ... the place under the pin's tip as the user sees it: the tip of the
    // resting pin image (the middle of its height) on the screen, turned
    // into a coordinate by the map; not the middle of the map.
    kit::Point tip = picker->view()->convertPointTo(
        kit::Point{picker->centerBtn()->frame().midX(), pinY + PXLocationBaseViewController::kPinTipY}, nullptr);
    kit::LocationCoordinate2D underTip = map->convertPoint(tip, nullptr);
    EXPECT_NEAR(number(asked.substr(comma + 1)), underTip.latitude, 1e-5);
    EXPECT_NEAR(number(asked.substr(0, comma)), underTip.longitude, 1e-5);
    kit::Point middle = holder->convertPointTo(
        kit::Point{holder->bounds().width() / 2, holder->bounds().height() / 2}, nullptr);
    EXPECT_GT(tip.y - middle.y, 15) << "the tip lies well below the map's middle";
    EXPECT_EQ(picker->centerBtn()->frame().y(), pinY - 20) << "the pin jumps up";
    advance(0.25);
    EXPECT_EQ(picker->centerBtn()->frame().y(), pinY) << "and comes down";
    EXPECT_FALSE(picker->selectLCModel());
    dragMap(*holder, {20, 0});
    server.release("drag");
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "拖动后的地点"));
    EXPECT_EQ(regeoCount(), 2u) << "one map-centre lookup at a time";
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"拖动后的地点", "拖动后的第二处"}));

    // A row tap chooses the place and centres the map on it; the move that
    // follows asks for nothing.
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
    EXPECT_EQ(picker->selectLCModel(), picker->customerList()[1]);
    EXPECT_FALSE(holder->locationBtn()->isSelected());
    advance(kit::AMapView::kAnimationDuration);
    expectCentre(*map, 39.992, 116.471, "centred on row 1");
    EXPECT_EQ(regeoCount(), 2u);
    EXPECT_EQ(picker->selectLCModel(), picker->customerList()[1]);
    // ... but the next real drag does.
    dragMap(*holder, {10, 10});
    ASSERT_TRUE(waitFor([&] { return regeoCount() == 3; }));
    ASSERT_TRUE(waitFor([&] { return picker->isMapMoveFinish(); }));
    driver->settle();

    // Search a keyword and pick the answer: zoom 16 on it, places around it.
    answerRegeoWith(kAroundPick);
    auto overlay = searchFor(*driver, *picker, "颐和园");
    ASSERT_TRUE(overlay);
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *overlay->mainTableView(), 0));
    EXPECT_FALSE(picker->isSearching());
    EXPECT_EQ(map->zoomLevel(), 16);
    expectCentre(*map, static_cast<float>(39.999), static_cast<float>(116.275), "moved to the picked place");
    auto picked = picker->selectLCModel();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->poiName, "颐和园");
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "颐和园"));
    EXPECT_EQ(requestsTo(kReGeo).back().queryItem("location"), "116.275002,39.999001");
    EXPECT_EQ(picker->selectLCModel(), picked) << "the result keeps the picked place";

    // Confirm hands the picked place over and leaves.
    auto confirm = picker->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(confirm && confirm->customView());
    ASSERT_TRUE(driver->tap(*confirm->customView()));
    driver->settle();
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0], picked);
    EXPECT_TRUE(handedOver[0]->isGCJ02) << "AMap places are in the map datum";
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(holder->regionDidChangeAnimated()) << "the picker lets go of the holder";
    EXPECT_FALSE(holder->locationBtnClicked());
    advance(120);
    EXPECT_FALSE(anyAlert()) << "a picker that left never alerts";
}

// The reverse geocode of a point with nothing around, as the service sends
// it (outside China every text is [] and there are no points of interest).
TEST_F(AMapPickerJourneyTest, AWheelBurstLooksUpOnceWhereTheZoomEndsAndEscapeClosesTheSearch) {
    auto picker = pushPicker();
    auto map = picker->holder()->qvMapView();
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));
    std::size_t asked = regeoCount();

    // The wheel turns over the map, a quarter in from its top left corner.
    kit::Point pointer = map->convertPointTo({map->bounds().width() / 4, map->bounds().height() / 4}, nullptr);
    ASSERT_TRUE(driver->hitTest(pointer)->isDescendantOf(map.get()));
    kit::LocationCoordinate2D under = map->convertPoint(pointer, nullptr);
    answerRegeoWith(kAroundDrag);
    for (double steps : {1.0, 1.0, -0.5, 1.0}) {
        ASSERT_TRUE(driver->wheel(pointer, 0, steps));
        advance(0.1);
    }
    EXPECT_EQ(map->zoomLevel(), 16 + 2.5 * kit::UIDriver::kZoomStepLevels);
    EXPECT_NEAR(map->convertPoint(pointer, nullptr).latitude, under.latitude, 1e-9);
    EXPECT_NEAR(map->convertPoint(pointer, nullptr).longitude, under.longitude, 1e-9);
    runUntilIdle();
    EXPECT_EQ(regeoCount(), asked) << "nothing is looked up while the wheel turns";
    EXPECT_TRUE(picker->centerBtn()->isSelected()) << "the pin is lifted as for a drag";

    // The zoom ends: one lookup, of the place under the pin's tip then.
    advance(kit::PinchGestureRecognizer::kStepSettle);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "拖动后的地点"));
    EXPECT_EQ(regeoCount(), asked + 1) << "one lookup for the burst";
    auto location = requestsTo(kReGeo).back().queryItem("location").value_or("");
    auto comma = location.find(',');
    ASSERT_NE(comma, std::string::npos);
    EXPECT_NEAR(number(location.substr(0, comma)), map->centerCoordinate().longitude, 1e-5);
    EXPECT_NEAR(number(location.substr(comma + 1)), map->centerCoordinate().latitude, 1e-5);

    // Escape closes the search overlay as its cancel button does.
    ASSERT_NO_FATAL_FAILURE(testsupport::escapeFromSearch(*driver, *picker, "颐和园"));
    EXPECT_TRUE(handedOver.empty());
}

constexpr const char* kRegeoNothing = R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
    "formatted_address":[],"addressComponent":{"country":[],"province":[],"city":[],"citycode":[],
    "district":[],"adcode":[],"township":[],"towncode":[],"neighborhood":{"name":[],"type":[]},
    "building":{"name":[],"type":[]},"streetNumber":{"street":[],"number":[],"direction":[],"distance":[]},
    "businessAreas":[]},"pois":[],"roads":[],"roadinters":[],"aois":[]}})";

// The list slide moves the pin over the map; the map moves along, so the
// pin's tip stays on its place and that place stays the map's centre.
TEST_F(AMapPickerJourneyTest, TheListSlideKeepsThePlaceUnderThePinsTip) {
    auto picker = pushPicker();
    auto holder = picker->holder();
    auto map = holder->qvMapView();
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));
    auto underTip = [&] {
        const auto& pin = picker->centerBtn();
        kit::Point tip = pin->convertPointTo(
            kit::Point{pin->bounds().width() / 2, PXLocationBaseViewController::kPinTipY}, nullptr);
        return map->convertPoint(tip, nullptr);
    };
    kit::LocationCoordinate2D before = underTip();
    expectCentre(*map, before.latitude, before.longitude, "the centre is under the tip");
    std::size_t asked = regeoCount();
    for (double offset : {40.0, 0.0}) {
        SCOPED_TRACE(offset);
        driver->scroll(*picker->tableView(), {0, offset});
        advance(0.25);
        driver->settle();
        EXPECT_EQ(picker->isOnTop(), offset > 0);
        kit::LocationCoordinate2D now = underTip();
        EXPECT_NEAR(now.latitude, before.latitude, 1e-6);
        EXPECT_NEAR(now.longitude, before.longitude, 1e-6);
        expectCentre(*map, now.latitude, now.longitude, "still the centre");
    }
    runUntilIdle();
    EXPECT_EQ(regeoCount(), asked) << "sliding the list looks nothing up";
}

// The zoom keys and the wheel over the pin zoom about the pin's tip, and the
// list slide takes the map along with the pin: the place under the tip
// stays. Each zoom looks that very place up again; a slide looks nothing up.
TEST_F(AMapPickerJourneyTest, ZoomKeysTheWheelOverThePinAndTheListSlideKeepThePlaceUnderTheTip) {
    auto picker = pushPicker();
    auto map = picker->holder()->qvMapView();
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));
    auto underTip = [&] { return map->convertPoint(testsupport::pinTipInWindow(*picker), nullptr); };
    const kit::LocationCoordinate2D place = underTip();
    expectCentre(*map, place.latitude, place.longitude, "the centre is under the tip");

    for (const auto& step : testsupport::stepsThatKeepThePin()) {
        SCOPED_TRACE(step.what);
        const double zoom = map->zoomLevel();
        const std::size_t asked = regeoCount();
        if (!testsupport::takeStep(*driver, *picker, step)) {
            ADD_FAILURE() << "the input reached no map";
            continue;
        }
        EXPECT_EQ(map->zoomLevel(), zoom + step.zoomLevels());
        if (step.zoomLevels() != 0) {
            ASSERT_TRUE(waitFor([&] { return regeoCount() == asked + 1; })) << "one lookup per zoom";
            auto location = requestsTo(kReGeo).back().queryItem("location").value_or("");
            auto comma = location.find(',');
            ASSERT_NE(comma, std::string::npos);
            kit::LocationCoordinate2D lookedUp{number(location.substr(comma + 1)), number(location.substr(0, comma))};
            EXPECT_LT(testsupport::metresBetween(lookedUp, place), 2.0) << "metres off the place looked up";
            ASSERT_TRUE(waitFor([&] { return picker->isMapMoveFinish(); }));
            advance(0.25);  // the pin's bounce
            driver->settle();
        } else {
            runUntilIdle();
            EXPECT_EQ(regeoCount(), asked) << "a slide looks nothing up";
        }
        EXPECT_LT(testsupport::metresBetween(underTip(), place), 2.0) << "metres off the place";
    }
}

TEST_F(AMapPickerJourneyTest, DragToAnEmptyAreaEndsTheLookupSoTheNextDragLooksUp) {
    auto picker = pushPicker();
    auto holder = picker->holder();
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));

    // A drag to where nothing is: the answer ends the lookup at once.
    server.reply("GET", kReGeo, LoopbackServer::json(kRegeoNothing));
    dragMap(*holder, {-120, 0});
    ASSERT_TRUE(waitFor([&] { return regeoCount() == 2; }));
    ASSERT_TRUE(waitFor([&] { return !picker->isLookupPending(); }));
    driver->settle();
    EXPECT_TRUE(picker->isMapMoveFinish());
    EXPECT_TRUE(picker->customerList().empty()) << "no place of the earlier position stays to be confirmed";
    EXPECT_FALSE(anyAlert());

    // At once (no 20-second wait) the next drag looks up again.
    server.reply("GET", kReGeo, LoopbackServer::json(regeoReply(kAroundDrag)));
    dragMap(*holder, {60, 0});
    ASSERT_TRUE(waitFor([&] { return regeoCount() == 3; })) << "the second lookup is sent";
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "拖动后的地点"));

    // Confirming an empty list hands nothing over.
    server.reply("GET", kReGeo, LoopbackServer::json(kRegeoNothing));
    dragMap(*holder, {0, 90});
    ASSERT_TRUE(waitFor([&] { return regeoCount() == 4 && picker->customerList().empty(); }));
    driver->settle();
    auto confirm = picker->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(confirm && confirm->customView());
    ASSERT_TRUE(driver->tap(*confirm->customView()));
    driver->settle();
    EXPECT_TRUE(handedOver.empty());
}

TEST_F(AMapPickerJourneyTest, LocationButtonGoesBackToTheFirstPlace) {
    auto picker = pushPicker();
    auto holder = picker->holder();
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));
    auto first = picker->preAreItem();
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 2));
    advance(kit::AMapView::kAnimationDuration);
    EXPECT_EQ(picker->selectLCModel(), picker->customerList()[2]);
    EXPECT_FALSE(holder->locationBtn()->isSelected());

    holder->qvMapView()->setUserTrackingMode(kit::UserTrackingMode::None);
    ASSERT_TRUE(driver->tap(*holder->locationBtn()));
    EXPECT_TRUE(holder->locationBtn()->isSelected());
    EXPECT_EQ(holder->qvMapView()->userTrackingMode(), kit::UserTrackingMode::Follow);
    EXPECT_EQ(picker->selectLCModel(), first);
    EXPECT_TRUE(picker->customerList()[0]->selected);
    advance(kit::AMapView::kAnimationDuration);
    expectCentre(*holder->qvMapView(), static_cast<float>(39.989584), static_cast<float>(116.480724),
                 "back on the first place");
    // The map follows the device again: a fix the device reports anew may
    // move it there and ask for the places around it; let that settle.
    ASSERT_TRUE(waitFor([&] { return picker->isMapMoveFinish(); }));
    driver->settle();
    // The tap's move to row 0 asks for nothing. (The map now follows the
    // device, so a fix the device reports again may move it and ask.)
    for (const auto& q : requestsTo(kReGeo))
        EXPECT_EQ(q.queryItem("location").value_or("").find(",39.9895"), std::string::npos) << q.target;

    // Whatever the order of those moves, the tap is used up: the next real
    // drag asks again.
    std::size_t before = regeoCount();
    dragMap(*holder, {-50, 20});
    EXPECT_TRUE(waitFor([&] { return regeoCount() == before + 1; }));
}

TEST_F(AMapPickerJourneyTest, ALeftPickerNeitherRetriesNorTouchesTheNextOne) {
    auto first = pushPicker();
    auto holder = first->holder();
    advance(5);
    holder->qvMapView()->setCenterCoordinate({31.2304, 121.4737});
    nav->popViewControllerAnimated(false);  // back before any fix
    driver->settle();
    EXPECT_FALSE(holder->regionDidChangeAnimated());

    // The next picker opens within the first one's 60 seconds.
    advance(10);
    auto second = pushPicker();
    EXPECT_EQ(second->holder(), holder);
    EXPECT_EQ(holder->superview(), second->view().get());
    EXPECT_TRUE(holder->regionDidChangeAnimated());
    EXPECT_TRUE(holder->qvMapView()->annotations().empty());
    expectCentre(*holder->qvMapView(), 31.2304, 121.4737, "the map stays where the first picker left it");
    std::size_t convertBefore = requestsTo(kConvert).size();

    // The first picker goes away now: the second keeps the service and the holder.
    first.reset();
    runUntilIdle();
    EXPECT_TRUE(holder->regionDidChangeAnimated());
    EXPECT_EQ(LocationManager::sharedInstance()->delegate().get(),
              static_cast<LocationManagerDelegate*>(second.get()));

    // Only the second picker's time-outs run: alert at 60 s of its own attempt.
    advance(59);
    EXPECT_FALSE(anyAlert());
    advance(1.5);
    auto alerts = kit::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "定位超时！");
    EXPECT_EQ(alerts[0]->tag(), 3);
    EXPECT_EQ(requestsTo(kConvert).size(), convertBefore) << "no fix: nothing to retry";

    // "重试" starts a new attempt that a fix then ends with rows.
    ASSERT_TRUE(driver->tapAlertButton("重试"));
    EXPECT_TRUE(second->indicatorView()->isAnimating());
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *second, "方恒国际中心"));
    EXPECT_EQ(holder->qvMapView()->zoomLevel(), 16);
}

TEST_F(AMapPickerJourneyTest, AFailedLookupIsShownAndFreesMapMoves) {
    auto picker = pushPicker();
    auto holder = picker->holder();
    pushFix(kFixLat, kFixLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));

    // The service fails the drag's lookup: the user is told, and the next
    // drag asks again.
    server.reply("GET", kReGeo,
                 LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"));
    dragMap(*holder, {-60, 0});
    ASSERT_TRUE(waitFor([&] { return anyAlert(); }));
    auto alert = kit::AlertView::visibleAlerts().at(0);
    EXPECT_EQ(alert->message(), "定位失败请重新定位") << "a refusal, not a time-out";
    EXPECT_EQ(alert->tag(), 3);
    EXPECT_FALSE(picker->indicatorView()->isAnimating());
    ASSERT_TRUE(driver->tapAlertButton("取消"));
    EXPECT_TRUE(picker->isMapMoveFinish());
    dragMap(*holder, {-60, 0});
    EXPECT_TRUE(waitFor([&] { return regeoCount() == 3; }));
}

// A picker given a coordinate before it loads starts from there: the map is
// centred on it and the places around it fill the list, with no fix asked.
TEST_F(AMapPickerJourneyTest, PickerStartedFromACoordinateCentresTheMapThere) {
    answerRegeoWith(kAroundPick);
    auto picker = PXAMapLocationViewController::create();
    picker->setIsPush(true);
    picker->setUpdateLocationBlock([this](Place place) { handedOver.push_back(place); });
    picker->setLocationCoordinate2D({39.999, 116.275});
    nav->pushViewController(picker, false);
    driver->settle();
    auto holder = picker->holder();
    ASSERT_TRUE(holder);

    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "颐和园"));
    expectCentre(*holder->qvMapView(), 39.999, 116.275, "the given coordinate");
    auto regeo = requestsTo(kReGeo);
    ASSERT_EQ(regeo.size(), 1u);
    std::string where = regeo[0].queryItem("location").value_or("");
    ASSERT_NE(where.find(','), std::string::npos);
    EXPECT_NEAR(number(where.substr(0, where.find(','))), 116.275, 1e-5) << "around the coordinate";
    EXPECT_NEAR(number(where.substr(where.find(',') + 1)), 39.999, 1e-5);
    EXPECT_TRUE(requestsTo(kConvert).empty()) << "no fix is asked for";
    EXPECT_FALSE(picker->indicatorView()->isAnimating());

    // The centring is no drag: nothing more is looked up, and confirming
    // hands over the first place around the coordinate.
    advance(1);
    EXPECT_EQ(requestsTo(kReGeo).size(), 1u);
    ASSERT_TRUE(driver->tap(*picker->navigationItem()->rightBarButtonItem()->customView()));
    driver->settle();
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0]->poiName, "颐和园");
}

// "设置" of the permission alert and "去设置" of the empty state: the
// desktop has no Settings page, so a note names the settings file and the
// keys that stand for the phone's switches; with the desktop's opener
// switched on, the settings file is opened instead.
TEST_F(AMapPickerJourneyTest, SettingsButtonsNameTheSettingsFileOrOpenIt) {
    testsupport::TempDir dir;
    const std::string file = dir.file("settings.json");
    settings().setFilePath(file);
    configureDevice(false);
    auto picker = pushPicker();
    auto notes = [&] {
        std::vector<std::shared_ptr<kit::ProgressHUD>> out;
        for (auto& hud : kit::ProgressHUD::allHUDsForView(*window))
            if (hud->mode() == kit::ProgressHUDMode::Text) out.push_back(hud);
        return out;
    };
    auto expectNote = [&](const std::string& what) {
        auto shown = notes();
        ASSERT_EQ(shown.size(), 1u) << what;
        EXPECT_EQ(shown[0]->labelText(), QVCommonFunction::kSettingsNoteText) << what;
        EXPECT_EQ(shown[0]->detailsLabelText(),
                  file + "\ndevice.locationServicesEnabled\ndevice.locationAuthorization")
            << what;
        advance(MessageHUD::kNoteDuration + 1);
        EXPECT_TRUE(notes().empty()) << what << ": the note goes by itself";
    };

    ASSERT_TRUE(driver->tapAlertButton("设置"));
    ASSERT_NO_FATAL_FAILURE(expectNote("the alert's button"));
    ASSERT_NE(picker->defaultView(), nullptr);
    ASSERT_TRUE(driver->tap(*picker->defaultView()->commitBtn()));
    advance(0.5);
    ASSERT_NO_FATAL_FAILURE(expectNote("the empty state's button"));
    EXPECT_EQ(kit::Application::shared().openedURLs(),
              (std::vector<std::string>{"app-settings:", "app-settings:"}));

    // The desktop's opener, with a file to open: the file, and no note.
    const std::string record = dir.file("opened.txt");
    const std::string script = dir.file("record-open");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(file) << "{}";
    kit::HostURLOpener::setProgram(script);
    settings().set("device.openURLsOnHost", kit::Value(true));
    ASSERT_TRUE(driver->tap(*picker->defaultView()->commitBtn()));
    advance(0.5);
    EXPECT_TRUE(notes().empty());
    auto recorded = [&] {
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_TRUE(loop().runUntil([&] { return !recorded().empty(); }));
    EXPECT_EQ(recorded(), "file://" + file + "\n");
    kit::HostURLOpener::setProgram("");
}

// The lookup of the place the user dragged the map to fails: the user is
// told, and the rows of the earlier place go with the place tapped among
// them, so confirm hands none of them over. The next drag looks up again.
TEST_F(AMapPickerJourneyTest, AFailedDragLookupIsToldAndConfirmHandsNoOldPlaceOver) {
    const std::string goneBase = LoopbackServer::unreachableBaseURL();
    struct Case {
        const char* what;
        Reply reply;
        bool unreachable;  // the service's address answers no connection
        bool afterGuard;   // the failure comes once the lookup's guard has given up
    };
    const Case cases[] = {
        {"server error", LoopbackServer::json(R"({"error":"busy"})", 500), false, false},
        {"key refused", LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"),
         false, false},
        {"over the limit",
         LoopbackServer::json(R"({"status":"0","info":"DAILY_QUERY_OVER_LIMIT","infocode":"10003"})"), false,
         false},
        {"no connection", LoopbackServer::json("{}"), true, false},
        {"server error after the guard", LoopbackServer::json(R"({"error":"busy"})", 500), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handedOver.clear();
        server.reply("GET", kReGeo, LoopbackServer::json(regeoReply(kAroundFix)));
        settings().set("services.amap.restBase", kit::Value(server.baseURL()));
        auto picker = pushPicker();
        auto holder = picker->holder();
        pushFix(kFixLat, kFixLng);
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));
        ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
        advance(kit::AMapView::kAnimationDuration);
        ASSERT_TRUE(picker->selectLCModel());

        // The drag's lookup fails.
        auto failLookups = [&](const std::string& gate) {
            Reply failure = c.reply;
            failure.gate = gate;
            server.reply("GET", kReGeo, failure);
            if (c.unreachable) settings().set("services.amap.restBase", kit::Value(goneBase));
        };
        failLookups(c.afterGuard ? "late" : "");
        std::size_t asked = regeoCount();
        dragMap(*holder, {-60, 20});
        if (c.afterGuard) {
            ASSERT_TRUE(waitFor([&] { return regeoCount() == asked + 1; }));
            advance(PXLocationBaseViewController::kLookupGuardSeconds);
            EXPECT_FALSE(picker->isLookupPending());
            server.release("late");
        }
        ASSERT_TRUE(waitFor([&] { return anyAlert(); })) << "told at once, with no time-out to wait for";
        driver->settle();
        ASSERT_NO_FATAL_FAILURE(expectFailureAlert());
        EXPECT_TRUE(picker->customerList().empty()) << "no place of the earlier position stays to be confirmed";
        EXPECT_FALSE(picker->selectLCModel());
        EXPECT_FALSE(picker->indicatorView()->isAnimating());
        ASSERT_NO_FATAL_FAILURE(dismissAlerts(*driver));

        // The next drag looks up again, and its places come.
        settings().set("services.amap.restBase", kit::Value(server.baseURL()));
        server.reply("GET", kReGeo, LoopbackServer::json(regeoReply(kAroundDrag)));
        dragMap(*holder, {40, 0});
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, "拖动后的地点"));

        // Failing once more, confirm hands nothing over: no place was found
        // where the pin points.
        failLookups("");
        dragMap(*holder, {0, -40});
        ASSERT_TRUE(waitFor([&] { return anyAlert(); }));
        driver->settle();
        ASSERT_NO_FATAL_FAILURE(dismissAlerts(*driver));
        ASSERT_NO_FATAL_FAILURE(tapConfirm(*driver, *picker));
        EXPECT_TRUE(handedOver.empty());
        EXPECT_EQ(nav->topViewController(), root);
    }
}

}  // namespace
