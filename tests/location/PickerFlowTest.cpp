// The place pickers' shared flow, driven through a picker on a plain test map:
// attempts and their time-outs, results and the list, map-centre lookups,
// the search hand-off, the failure answers, the alerts and leaving. The
// position service is the real shared one, on the simulated device and the
// loopback server; time moves only on the manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/device/NetworkStatus.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/LocationManager.h"
#include "location/PXLocationBaseViewController.h"
#include "location/PositionServiceTestSupport.h"
#include "shell/QVMainViewController.h"

namespace {

using positiontest::LoopbackServer;
using testsupport::Reply;

// Request paths the loopback server answers. Tests count the requests sent to each path to tell
// which step of an attempt has run.
constexpr const char* kConvert = "/v3/assistant/coordinate/convert";
constexpr const char* kReGeo = "/v3/geocode/regeo";
constexpr const char* kPlaceText = "/v3/place/text";

// The single converted location becomes the picker's coordinate. The first-result test therefore
// expects a latitude near 39.991755, not the 39.9087 of the pushed fix.
Reply conversion() {
    return LoopbackServer::json(
        R"({"status":"1","info":"ok","infocode":"10000","locations":"116.487586,39.991755"})");
}

struct Poi {
    std::string name;
    std::string location;  // "lng,lat"
};

// Builds the comma-joined POI array. Each id is the POI's index, and each address is its name
// followed by 路, which the match-by-address preselection case relies on.
std::string poiJson(const std::vector<Poi>& pois) {
    std::string out;
    for (std::size_t i = 0; i < pois.size(); ++i) {
        if (i) out += ",";
        out += R"({"id":")" + std::to_string(i) + R"(","name":")" + pois[i].name +
               R"(","type":"x","distance":"10","location":")" + pois[i].location +
               R"(","address":")" + pois[i].name + R"(路"})";
    }
    return out;
}

// A successful reverse-geocode answer. With an empty list it is still a success, which tests use
// to end a lookup with no rows.
Reply regeo(const std::vector<Poi>& pois) {
    return LoopbackServer::json(R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
        "formatted_address":"北京市朝阳区","addressComponent":{"country":"中国","province":"北京市",
        "city":[],"citycode":"010","district":"朝阳区","adcode":"110105"},"pois":[)" +
                                poiJson(pois) + "]}}");
}

// The count field is the number of POIs, sent as a string as the service does.
Reply placeText(const std::vector<Poi>& pois) {
    return LoopbackServer::json(R"({"status":"1","info":"OK","infocode":"10000","count":")" +
                                std::to_string(pois.size()) + R"(","pois":[)" + poiJson(pois) + "]}");
}

// The default list, in this order. Row checks compare against its names by position.
const std::vector<Poi> kThree = {{"方恒国际", "116.480724,39.989584"},
                                 {"望京SOHO", "116.481488,39.990464"},
                                 {"阜通站", "116.482000,39.991000"}};
// A second list with different names, so a lookup's replacement of the list shows up in names().
const std::vector<Poi> kAroundPick = {{"天安门", "116.397500,39.908700"}, {"故宫", "116.397000,39.916000"}};

// A picker on a plain view standing in for the map; it records the hooks.
class TestPicker : public PXLocationBaseViewController {
public:
    // Every test picker goes through make, so the push flag is set before the picker is loaded or
    // shown.
    static std::shared_ptr<TestPicker> make() {
        auto picker = std::make_shared<TestPicker>();
        picker->setIsPush(true);
        return picker;
    }

    // Each overridden hook appends "name" or "name:argument" in call order; tests compare whole
    // sequences after clearing the vector.
    std::vector<std::string> hooks;
    // The leaving tests expect exactly one detachMap call per picker, whatever the way it left.
    int detachCount = 0;

    using PXLocationBaseViewController::beginLookup;

protected:
    void initMapView() override {
        kit::Size size = kit::Screen::main().bounds().size;
        auto map = kit::View::create(kit::Rect(0, 64, size.width, size.height / 2 - 64));
        view()->addSubview(map);
        setMapDisplayView(map);
        initCenterBtn(map->frame().height());
    }
    void firstCentring() override { hooks.push_back("centre"); }
    void willSelectRow(const kit::IndexPath& path) override { hooks.push_back("willSelect:" + std::to_string(path.row)); }
    void didChooseRow(const Place& place) override { hooks.push_back("chose:" + place->poiName.value_or("")); }
    void followUserLocation() override { hooks.push_back("follow"); }
    // Besides recording the hook, this asks the real location manager about the place's
    // coordinates, so a search pick sends a reverse-geocode request the tests can count.
    void requestPlacesAround(const Place& place) override {
        hooks.push_back("around:" + place->poiName.value_or(""));
        locationManager()->getLactionInfo(place->latitude.value_or(""), place->longitude.value_or(""));
    }
    void moveMapToPickedPlace(const Place& place) override { hooks.push_back("moveTo:" + place->poiName.value_or("")); }
    std::string deniedAlertMessage() const override { return "test denied"; }
    void detachMap() override { ++detachCount; }
};

class PickerFlowTest : public positiontest::PositionServiceTest {
protected:
    void SetUp() override {
        PositionServiceTest::SetUp();
        // 9.3 is the version the default alert expectations use; on it the denied and services-off
        // alerts carry tag 1000002 and a 设置 button.
        settings().set("device.systemVersion", kit::Value("9.3"));
        root = std::make_shared<kit::ViewController>();
        nav = kit::NavigationController::create(root);
        window = kit::Window::create();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // Lets the window and navigation setup finish before a test pushes anything, and clears
        // places left from an earlier test.
        runUntilIdle();
        picked.clear();
    }
    void TearDown() override {
        // Releases the UI in reverse of its creation before the base class's own teardown.
        window.reset();
        nav.reset();
        root.reset();
        PositionServiceTest::TearDown();
    }

    // Pushes a new picker whose result block records the places handed over.
    std::shared_ptr<TestPicker> open() {
        auto picker = TestPicker::make();
        picker->setUpdateLocationBlock([this](std::shared_ptr<QVCustomerSettingAreaItem> place) {
            picked.push_back(place);
        });
        // The push is not animated and is settled at once, so the picker's view has loaded and its
        // first attempt has begun by the time open returns.
        nav->pushViewController(picker, false);
        driver.settle();
        return picker;
    }
    // A fix whose places arrive as the list.
    void fixWithPlaces(TestPicker& picker, const std::vector<Poi>& pois = kThree) {
        // Both replies are queued before the fix, because the conversion request goes out as soon
        // as the fix arrives and the reverse geocode follows its answer.
        server.reply("GET", kConvert, conversion());
        server.reply("GET", kReGeo, regeo(pois));
        pushFix(39.9087, 116.3975);
        // An ASSERT here only returns from the helper. The test then continues and usually fails
        // on the empty list.
        ASSERT_TRUE(waitFor([&] { return !picker.customerList().empty(); }));
        driver.settle();
    }
    // The number of requests recorded so far for the path. Tests take it before an action and
    // compare it afterwards.
    std::size_t count(const char* path) const { return requestsTo(path).size(); }
    bool waitForRequests(const char* path, std::size_t n) {
        return waitFor([&] { return count(path) >= n; });
    }
    // The first visible alert with the tag, or null when there is none.
    static std::shared_ptr<kit::AlertView> alertWithTag(int tag) {
        for (auto& a : kit::AlertView::visibleAlerts())
            if (a->tag() == tag) return a;
        return nullptr;
    }
    static std::vector<std::string> names(const std::vector<PXLocationBaseViewController::Place>& rows) {
        std::vector<std::string> out;
        for (auto& r : rows) out.push_back(r->poiName.value_or(""));
        return out;
    }
    bool tapRow(TestPicker& picker, long row) {
        // Settles first so the table has laid out its cells. cellForRowAtIndexPath gives null for
        // a row that has no cell, and then the tap reports false.
        driver.settle();
        auto cell = picker.tableView()->cellForRowAtIndexPath(kit::IndexPath{0, row});
        return cell && driver.tap(*cell);
    }
    // Reads the armed flag as a count of pending time-outs, which can only be 0 or 1.
    static std::size_t timeOuts(const TestPicker& picker) { return picker.isTimeOutArmed() ? 1u : 0u; }
    static std::string hudText(TestPicker& picker) {
        auto hud = kit::ProgressHUD::HUDForView(*picker.view());
        // Gives an empty string when there is no HUD or it is hidden, so "" means the loading
        // overlay is gone.
        return hud && !hud->isHidden() ? hud->labelText().value_or("") : "";
    }

    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;
    kit::UIDriver driver;
    std::vector<std::shared_ptr<QVCustomerSettingAreaItem>> picked;
};

// ---- Attempts, results and the list ----

TEST_F(PickerFlowTest, FirstResultFillsTheListMarksRowZeroAndEndsTheAttempt) {
    auto picker = open();
    EXPECT_EQ(nav->topViewController(), picker);
    EXPECT_EQ(picker->title(), "选择位置");
    // Right after opening, an attempt is already running with one time-out armed, before any fix.
    EXPECT_TRUE(picker->indicatorView()->isAnimating()) << "an attempt is running";
    EXPECT_FALSE(picker->isStopLocation());
    EXPECT_EQ(timeOuts(*picker), 1u);

    fixWithPlaces(*picker);
    EXPECT_EQ(names(picker->customerList()), (std::vector<std::string>{"方恒国际", "望京SOHO", "阜通站"}));
    ASSERT_EQ(picker->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(picker->customerList()[0]->selected);
    EXPECT_FALSE(picker->customerList()[1]->selected);
    EXPECT_TRUE(picker->customerList()[0]->isGCJ02) << "AMap places carry the map datum";
    EXPECT_EQ(picker->preAreItem(), picker->customerList()[0]);
    EXPECT_EQ(picker->selectLCModel(), nullptr) << "a result chooses nothing by itself";
    EXPECT_FALSE(picker->indicatorView()->isAnimating());
    EXPECT_TRUE(picker->isStopLocation());
    EXPECT_TRUE(picker->isMapMoveFinish());
    EXPECT_EQ(picker->hooks, std::vector<std::string>{"centre"});
    // The coordinate is the converted one from the conversion reply, not the raw pushed fix.
    EXPECT_NEAR(picker->locationCoordinate2D().latitude, 39.991755, 1e-5);

    // The time-out went with the result: nothing retries or alerts later.
    std::size_t regeoBefore = count(kReGeo);
    // 90 seconds is past all three 20-second time-outs, so any time-out still armed would have
    // retried or shown an alert.
    advance(90);
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
    EXPECT_EQ(count(kReGeo), regeoBefore);

    // Confirm without a chosen row hands over row 0 and leaves.
    ASSERT_TRUE(driver.tap(*picker->navigationItem()->rightBarButtonItem()->customView()));
    driver.settle();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0]->poiName, "方恒国际");
    EXPECT_EQ(nav->topViewController(), root);
}

// The retry of each time-out follows what the attempt has got so far; the
// third time-out ends the attempt with the tag-3 alert.
TEST_F(PickerFlowTest, TimeOutsRetryTwiceThenAlertAtSixtySeconds) {
    struct Case {
        const char* what;
        bool fix;
        bool converted;           // the conversion answers (else it hangs)
        const char* retriedPath;  // the request each retry sends, or nullptr
    };
    const Case cases[] = {
        {"converted position: reverse geocode again", true, true, kReGeo},
        {"raw fix only: convert again", true, false, kConvert},
        {"no fix at all: nothing to retry", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A gated reply is held by the server until release is called with its gate. The gate
        // string is unique to each case, so releasing it at the end frees only this case's held
        // requests.
        Reply held = conversion();
        const std::string gate = std::string("held: ") + c.what;
        held.gate = gate;
        server.reply("GET", kConvert, c.converted ? conversion() : held);
        // The reverse geocode never answers (an answer, even an empty one,
        // would end the attempt).
        Reply heldRegeo = regeo({});
        heldRegeo.gate = gate;
        server.reply("GET", kReGeo, heldRegeo);
        auto picker = open();
        if (c.fix) {
            // A converted case waits for its first reverse geocode, and a raw-fix case for its
            // first conversion, so the retry counts taken next start after the attempt's own first
            // request.
            const char* first = c.converted ? kReGeo : kConvert;
            std::size_t sent = count(first);
            pushFix(39.9087, 116.3975);
            ASSERT_TRUE(waitForRequests(first, sent + 1));
        }
        std::size_t before = c.retriedPath ? count(c.retriedPath) : 0;
        std::size_t total = server.requestCount();

        // The first time-out fires exactly at 20 s: 19.9 s is not enough, and the extra 0.1 s
        // brings nTryTime to 1.
        advance(19.9);
        EXPECT_EQ(picker->nTryTime(), 0);
        advance(0.1);
        EXPECT_EQ(picker->nTryTime(), 1);
        if (c.retriedPath) {
            EXPECT_TRUE(waitForRequests(c.retriedPath, before + 1));
        }
        // The second time-out comes at 40 s. With nothing to retry, no request at all may have
        // gone out.
        advance(20);
        EXPECT_EQ(picker->nTryTime(), 2);
        if (c.retriedPath) {
            EXPECT_TRUE(waitForRequests(c.retriedPath, before + 2));
        }
        if (!c.retriedPath) {
            EXPECT_EQ(server.requestCount(), total);
        }
        EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
        EXPECT_TRUE(picker->indicatorView()->isAnimating());

        // The third time-out at 60 s shows the time-out alert and ends the attempt.
        advance(20);
        auto alert = kit::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), PXLocationBaseViewController::kTimeOutAlertTag);
        EXPECT_EQ(alert->title(), "定位");
        EXPECT_EQ(alert->message(), "定位超时！");
        EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "重试"}));
        EXPECT_TRUE(picker->isStopLocation());
        EXPECT_FALSE(picker->indicatorView()->isAnimating()) << "the end of an attempt stops the spinner";
        EXPECT_EQ(timeOuts(*picker), 0u);

        // "取消" only closes it.
        ASSERT_TRUE(driver.tapAlertButton("取消"));
        // After 取消, 120 more seconds bring no new alert, and nTryTime stays at the 3 it reached.
        advance(120);
        EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
        EXPECT_EQ(picker->nTryTime(), 3);

        picker->cancel();
        driver.settle();
        // Frees this case's held requests and restores the shared reverse-geocoder status flag, so
        // the next case starts from the same service state.
        server.release(gate);
        LocationStatusManager::sharedManager()->setReverseGeoderStatus(true);
    }
}

TEST_F(PickerFlowTest, RetryOfTheTimeOutAlertStartsAFreshAttempt) {
    auto picker = open();
    advance(60);
    ASSERT_NE(alertWithTag(PXLocationBaseViewController::kTimeOutAlertTag), nullptr);
    // 重试 resets nTryTime to 0 and starts a fresh attempt with its own three 20-second periods.
    // That is why 59 s shows nothing and the 60th second shows the alert.
    ASSERT_TRUE(driver.tapAlertButton("重试"));
    EXPECT_EQ(picker->nTryTime(), 0);
    EXPECT_FALSE(picker->isStopLocation());
    EXPECT_TRUE(picker->indicatorView()->isAnimating());
    advance(59);
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "three fresh periods";
    advance(1);
    EXPECT_NE(alertWithTag(PXLocationBaseViewController::kTimeOutAlertTag), nullptr);

    // A result in a fresh attempt, between its time-outs, cancels the rest.
    ASSERT_TRUE(driver.tapAlertButton("重试"));
    // 25 s into the new attempt, one time-out has fired at 20 s. The fix then cancels the rest, so
    // nTryTime stays 1 through the next 120 s.
    advance(25);
    fixWithPlaces(*picker);
    advance(120);
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
    EXPECT_EQ(picker->nTryTime(), 1);
}

TEST_F(PickerFlowTest, PreselectionMovesTheRowMatchingTheStartTextToTheTop) {
    struct Case {
        const char* what;
        std::optional<std::string> currLocation;
        std::vector<std::string> order;
    };
    // The matching row swaps places with row 0 and the others keep their places. A match on 阜通
    // turns the list into 阜通站, 望京SOHO, 方恒国际. Empty text behaves like no text.
    const Case cases[] = {
        {"no text", std::nullopt, {"方恒国际", "望京SOHO", "阜通站"}},
        {"empty text", std::string(), {"方恒国际", "望京SOHO", "阜通站"}},
        {"matches row 2 by name", std::string("阜通"), {"阜通站", "望京SOHO", "方恒国际"}},
        {"matches row 1 by address", std::string("望京SOHO路"), {"望京SOHO", "方恒国际", "阜通站"}},
        {"matches nothing", std::string("上海"), {"方恒国际", "望京SOHO", "阜通站"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picker = open();
        picker->setCurrLocation(c.currLocation);
        fixWithPlaces(*picker);
        EXPECT_EQ(names(picker->customerList()), c.order);
        for (std::size_t i = 0; i < picker->customerList().size(); ++i)
            EXPECT_EQ(picker->customerList()[i]->selected, i == 0) << "row " << i;
        picker->cancel();
        driver.settle();
    }
}

// ---- Row taps and map-centre lookups ----

TEST_F(PickerFlowTest, RowTapsChooseAPlaceAndOnlyAMovingTapSkipsTheNextMapMove) {
    auto picker = open();
    fixWithPlaces(*picker);
    picker->hooks.clear();

    // Tapping row 2 marks it, clears the table's own selection, calls willSelect and then chose,
    // and flags the coming map move as caused by a tap.
    ASSERT_TRUE(tapRow(*picker, 2));
    EXPECT_EQ(picker->selectLCModel(), picker->customerList()[2]);
    EXPECT_TRUE(picker->customerList()[2]->selected);
    EXPECT_FALSE(picker->customerList()[0]->selected);
    EXPECT_EQ(picker->tableView()->indexPathForSelectedRow(), std::nullopt) << "deselected after the tap";
    EXPECT_EQ(picker->hooks, (std::vector<std::string>{"willSelect:2", "chose:阜通站"}));
    EXPECT_TRUE(picker->isCellSelected());

    // The map move the tap caused starts no lookup.
    std::size_t sent = count(kReGeo);
    // The map move the tap caused clears the flag without sending a reverse geocode.
    picker->centerBtnClick(kit::LocationCoordinate2D{39.991, 116.482});
    EXPECT_FALSE(picker->isCellSelected());
    EXPECT_TRUE(picker->isMapMoveFinish());
    runUntilIdle();
    EXPECT_EQ(count(kReGeo), sent);

    // Tapping the marked row again changes nothing and moves nothing, so the
    // next real drag still looks up.
    picker->hooks.clear();
    // Tapping the marked row again calls only willSelect. The flag stays clear, so the next map
    // move looks up as a drag would.
    ASSERT_TRUE(tapRow(*picker, 2));
    EXPECT_EQ(picker->hooks, std::vector<std::string>{"willSelect:2"});
    EXPECT_EQ(picker->selectLCModel(), picker->customerList()[2]);
    EXPECT_FALSE(picker->isCellSelected());
    server.reply("GET", kReGeo, regeo(kAroundPick));
    picker->centerBtnClick(kit::LocationCoordinate2D{39.9087, 116.3975});
    EXPECT_TRUE(picker->isLookupPending());
    EXPECT_FALSE(picker->isMapMoveFinish());
    ASSERT_TRUE(waitForRequests(kReGeo, sent + 1));
    // The location query item is "lng,lat", so the part before the comma is compared with the
    // longitude.
    std::string where = requestsTo(kReGeo).back().queryItem("location").value_or("");
    ASSERT_NE(where.find(','), std::string::npos);
    EXPECT_NEAR(std::stod(where.substr(0, where.find(','))), 116.3975, 1e-4) << "the new map centre";
    EXPECT_NEAR(std::stod(where.substr(where.find(',') + 1)), 39.9087, 1e-4);
}

TEST_F(PickerFlowTest, MapCentreLookupBouncesThePinAndReplacesTheList) {
    auto picker = open();
    fixWithPlaces(*picker);
    picker->setCurrLocation(std::string("方恒"));
    kit::Rect pin = picker->centerBtn()->frame();

    server.reply("GET", kReGeo, regeo(kAroundPick));
    picker->centerBtnClick(kit::LocationCoordinate2D{39.9087, 116.3975});
    // A map-centre lookup clears the start text, so a later result is not reordered by it.
    EXPECT_EQ(picker->currLocation(), std::string());
    // The pin rises by 20 points at once and is back in place after the 0.25 s animation.
    EXPECT_EQ(picker->centerBtn()->frame().y(), pin.y() - 20) << "the pin jumps";
    advance(0.25);
    EXPECT_EQ(picker->centerBtn()->frame().y(), pin.y()) << "and lands";
    ASSERT_TRUE(waitFor([&] { return !picker->isLookupPending(); }));
    EXPECT_EQ(names(picker->customerList()), (std::vector<std::string>{"天安门", "故宫"}));
    EXPECT_TRUE(picker->isMapMoveFinish());
    // preAreItem stays the first result's row 0, and firstCentring is not called again for a
    // lookup.
    EXPECT_EQ(picker->preAreItem()->poiName, "方恒国际") << "kept from the first result";
    EXPECT_EQ(picker->hooks, std::vector<std::string>{"centre"}) << "no second first-centring";
}

// A lookup that gets no list, or fails, ends: map moves work again.
TEST_F(PickerFlowTest, LookupThatEndsEmptyOrFailsEndsTheLookup) {
    struct Case {
        const char* what;
        Reply reply;
        bool alert;  // the failure is shown
    };
    const Case cases[] = {
        {"empty answer", regeo({}), false},
        {"service refuses", LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picker = open();
        fixWithPlaces(*picker);
        server.reply("GET", kReGeo, c.reply);
        std::size_t sent = count(kReGeo);
        picker->centerBtnClick(kit::LocationCoordinate2D{39.9087, 116.3975});
        ASSERT_TRUE(waitForRequests(kReGeo, sent + 1));
        auto service = picker->locationManager();
        // The wait also stops once the search client has no pending requests, so a lookup that
        // lingers cannot hang the test. The check below then tells whether it ended by itself.
        ASSERT_TRUE(waitFor([&] {
            return !picker->isLookupPending() || !service->searchClient() || service->searchClient()->pendingRequests() == 0;
        }));
        runUntilIdle();
        EXPECT_FALSE(picker->isLookupPending()) << "ended at once, not by the guard";
        if (c.alert) {
            EXPECT_NE(alertWithTag(PXLocationBaseViewController::kTimeOutAlertTag), nullptr);
            driver.tapAlertButton("取消");
            // A refused lookup shows the time-out-tag alert and keeps the three rows of the
            // earlier fix.
            EXPECT_EQ(picker->customerList().size(), 3u) << "a failure keeps the old list";
        } else {
            EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
            // The list shows the places around the pin: none. Confirming must
            // not hand over a place of the earlier position.
            EXPECT_TRUE(picker->customerList().empty());
        }
        EXPECT_TRUE(picker->isMapMoveFinish());
        picker->cancel();
        driver.settle();
    }
}

// The location button needs a list: with none, it neither selects itself nor calls any hook.
TEST_F(PickerFlowTest, LocationButtonGoesBackToTheFirstPlaceAndStartsAFix) {
    auto picker = open();
    auto button = kit::Button::create();
    picker->locationBtnClick(button.get());
    EXPECT_FALSE(button->isSelected()) << "nothing to go back to without a list";
    EXPECT_TRUE(picker->hooks.empty());

    fixWithPlaces(*picker);
    ASSERT_TRUE(tapRow(*picker, 1));
    picker->hooks.clear();
    picker->locationBtnClick(button.get());
    EXPECT_TRUE(button->isSelected());
    // With a list, it follows the user, selects row 0 and chooses it, making preAreItem the chosen
    // place again. The fix it starts arms no time-out.
    EXPECT_EQ(picker->hooks, (std::vector<std::string>{"follow", "willSelect:0", "chose:方恒国际"}));
    EXPECT_EQ(picker->selectLCModel(), picker->preAreItem());
    EXPECT_TRUE(picker->customerList()[0]->selected);
    EXPECT_EQ(timeOuts(*picker), 0u) << "a fix without a time-out";
}

// ---- The list slide ----

TEST_F(PickerFlowTest, DraggingTheListSlidesListAndMapByAHundredPoints) {
    auto picker = open();
    fixWithPlaces(*picker);
    double H = kit::Screen::main().bounds().height();
    auto table = picker->tableView();
    auto map = picker->mapDisplayView();
    double mapHeight = map->frame().height();

    // The slide triggers only past 25 points of scroll, so 20 does nothing and 30 slides.
    driver.scroll(*table, kit::Point{0, 20});
    EXPECT_FALSE(picker->isOnTop()) << "25 points or less do nothing";
    driver.scroll(*table, kit::Point{0, 30});
    EXPECT_TRUE(picker->isOnTop());
    // The table moves up 100 points and grows to reach the screen bottom. The map moves up 100,
    // and the pin is re-centred in the 100 points less of map that stays visible.
    EXPECT_DOUBLE_EQ(table->frame().y(), H / 2 + 0.5 - 100);
    EXPECT_DOUBLE_EQ(table->frame().height(), H - table->frame().y());
    EXPECT_DOUBLE_EQ(map->frame().y(), 64 - 100);
    EXPECT_DOUBLE_EQ(picker->centerBtn()->frame().y(), 64 + (mapHeight - 100 - 72 + 44) / 2);
    // lastPosition changes only when the 0.25 s slide ends; here it becomes the 30 points that
    // triggered it.
    EXPECT_EQ(picker->lastPosition(), 0) << "set when the slide ends";
    advance(0.25);
    EXPECT_EQ(picker->lastPosition(), 30);

    // Going back needs the same margin from lastPosition 30: 10 is only 20 back, while 0 is 30
    // back and restores the layout.
    driver.scroll(*table, kit::Point{0, 10});
    EXPECT_TRUE(picker->isOnTop()) << "20 points back is not enough";
    driver.scroll(*table, kit::Point{0, 0});
    EXPECT_FALSE(picker->isOnTop());
    EXPECT_DOUBLE_EQ(table->frame().y(), H / 2);
    EXPECT_DOUBLE_EQ(table->frame().height(), H / 2);
    EXPECT_DOUBLE_EQ(map->frame().y(), 64);
    EXPECT_DOUBLE_EQ(picker->centerBtn()->frame().y(), 64 + (mapHeight - 72 + 44) / 2);
    advance(0.25);
    EXPECT_EQ(picker->lastPosition(), 0);
}

// ---- Empty state ----

TEST_F(PickerFlowTest, EmptyStateExplainsAMissingNetworkOrLocationServices) {
    struct Case {
        const char* what;
        const char* network;
        bool services;
        std::optional<std::string> title;  // nullopt: no empty state
        std::optional<std::string> button;
        double hudSeconds;        // the loading overlay's life after the button
        bool opensSettings;
    };
    // A missing network wins over location services. The 去设置 button keeps the loading overlay for
    // 0.25 s and opens one URL, and 重试 keeps it for 1.5 s and opens nothing.
    const Case cases[] = {
        {"no network", "none", true, "当前网络不佳", "重试", 1.5, false},
        {"location services off", "wifi", false, "无法获取你的位置", "去设置", 0.25, true},
        {"network and services", "wifi", true, std::nullopt, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::NetworkStatus::set(*kit::NetworkStatus::parse(c.network));
        configureDevice(c.services);
        std::size_t opened = kit::Application::shared().openedURLs().size();
        auto picker = open();
        // With services off, an alert appears at load and is dismissed here. In the other cases
        // there is no such alert and the tap does nothing.
        driver.tapAlertButton("好");  // services off: the permission alert
        auto footer = picker->tableView()->tableFooterView();
        if (!c.title) {
            EXPECT_EQ(picker->defaultView(), nullptr);
            picker->cancel();
            driver.settle();
            continue;
        }
        ASSERT_NE(picker->defaultView(), nullptr);
        EXPECT_EQ(footer, picker->defaultView());
        EXPECT_EQ(picker->defaultView()->titleLabel()->text(), *c.title);
        EXPECT_EQ(picker->defaultView()->commitBtn()->titleForState(kit::ControlState::Normal), *c.button);

        std::size_t requests = server.requestCount();
        picker->defaultView()->commitBtnClick();
        EXPECT_EQ(hudText(*picker), "正在加载...");
        advance(c.hudSeconds - 0.01);
        EXPECT_EQ(hudText(*picker), "正在加载...");
        advance(0.5);
        EXPECT_EQ(hudText(*picker), "");
        // In these cases the empty-state button starts no network request.
        EXPECT_EQ(server.requestCount(), requests) << "the button starts nothing here";
        EXPECT_EQ(kit::Application::shared().openedURLs().size(), opened + (c.opensSettings ? 1 : 0));
        picker->cancel();
        driver.settle();
    }
}

TEST_F(PickerFlowTest, RetryButtonOfTheEmptyStateStartsAnAttemptWhenTheNetworkIsBack) {
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::None);
    configureDevice();
    auto picker = open();
    // With no network, the attempt times out at 60 s. Dismissing the alert leaves the empty state
    // in the table footer.
    advance(60);
    driver.tapAlertButton("取消");
    ASSERT_NE(picker->defaultView(), nullptr);
    EXPECT_FALSE(picker->indicatorView()->isAnimating());

    kit::NetworkStatus::set(kit::NetworkStatus::Kind::WiFi);
    // Once the network is back, the same button starts an attempt. Its loading overlay stays until
    // the result instead of for a fixed time.
    picker->defaultView()->commitBtnClick();
    EXPECT_TRUE(picker->indicatorView()->isAnimating());
    EXPECT_EQ(hudText(*picker), "正在加载...") << "stays until the result";
    fixWithPlaces(*picker);
    EXPECT_EQ(hudText(*picker), "");
    EXPECT_NE(picker->tableView()->tableFooterView(), picker->defaultView()) << "rows replace the empty state";
}

// ---- Failure answers and alerts ----

TEST_F(PickerFlowTest, EveryFailureEndsTheAttemptAndIsShown) {
    struct Case {
        const char* what;
        const char* version;
        const char* network;
        void (*fail)(PXLocationBaseViewController&);
        std::optional<int> tag;  // nullopt: the empty state shows it
        const char* title;
        const char* message;
        std::vector<std::string> buttons;
    };
    auto denied = [](PXLocationBaseViewController& p) { p.locationDenied(); };
    auto off = [](PXLocationBaseViewController& p) { p.locationServerDisibled(); };
    auto amap = [](PXLocationBaseViewController& p) { p.locationMapABCFailed("020001"); };
    auto failed = [](PXLocationBaseViewController& p) { p.locationFailed(); };
    // Each failure gives its own alert. The exceptions are the service and fix failures without a
    // network, which fall back to the empty state with a 重试 button instead of an alert.
    const Case cases[] = {
        {"denied, system 9", "9.3", "wifi", denied, 1000002, "\"定位\"没有访问位置的权限", nullptr, {"好", "设置"}},
        {"denied, system 7", "7.1", "wifi", denied, 5, "定位", "test denied", {"确定"}},
        {"services off, system 9", "9.3", "wifi", off, 1000002, "\"定位\"没有访问位置的权限", nullptr, {"好", "设置"}},
        {"services off, system 7", "7.1", "wifi", off, 6, "定位", "定位服务尚未开启，请您开启定位服务才可以定位！", {"确定"}},
        {"AMap failure", "9.3", "wifi", amap, 3, "定位", "定位失败请重新定位", {"取消", "重试"}},
        {"AMap failure, no network", "9.3", "none", amap, std::nullopt, nullptr, nullptr, {}},
        {"fix failed", "9.3", "wifi", failed, 3, "定位", "定位失败请重新定位", {"取消", "重试"}},
        {"fix failed, no network", "9.3", "none", failed, std::nullopt, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings().set("device.systemVersion", kit::Value(c.version));
        kit::NetworkStatus::set(*kit::NetworkStatus::parse(c.network));
        auto picker = open();
        // The failure comes 10 s in, before the first time-out, so the checks below show that it
        // disarmed the pending time-out.
        advance(10);
        c.fail(*picker);
        EXPECT_TRUE(picker->isStopLocation());
        EXPECT_FALSE(picker->indicatorView()->isAnimating());
        EXPECT_EQ(timeOuts(*picker), 0u);
        auto alerts = kit::AlertView::visibleAlerts();
        if (c.tag) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->tag(), *c.tag);
            EXPECT_EQ(alerts[0]->title(), c.title);
            if (c.message) {
                EXPECT_EQ(alerts[0]->message(), c.message);
            }
            EXPECT_EQ(alerts[0]->buttonTitles(), c.buttons);
            alerts[0]->tapButton(0);
        } else {
            EXPECT_TRUE(alerts.empty());
            ASSERT_NE(picker->defaultView(), nullptr);
            EXPECT_EQ(picker->defaultView()->commitBtn()->titleForState(kit::ControlState::Normal), "重试");
        }
        // 60 more seconds pass every time-out the attempt could have had, so any alert now would
        // come from one not cancelled.
        advance(60);
        EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "no time-out after the end";
        picker->cancel();
        driver.settle();
    }
}

TEST_F(PickerFlowTest, AMapFailureIsLoggedWithTheMessageOfItsCode) {
    struct Case {
        const char* code;
        const char* line;
    };
    // Codes and info texts are matched exactly. A lowercase key text, a longer code, a network
    // message or an empty string gives only the bare prefix.
    const Case cases[] = {
        {"020001", "高德数据请求失败:Api帐号不存在"},
        {"000001", "高德数据请求失败:无查询结果"},
        {"050001", "高德数据请求失败:当前请求数据格式不支持"},
        // The web service's own failures, by info text or info code, as the
        // search client reports them.
        {"INVALID_USER_KEY", "高德数据请求失败:key不正确或过期"},
        {"10001", "高德数据请求失败:key不正确或过期"},
        {"DAILY_QUERY_OVER_LIMIT", "高德数据请求失败:访问已超出日访问量"},
        {"10044", "高德数据请求失败:账号维度日调用量超出限制"},
        {"INVALID_PARAMS", "高德数据请求失败:请求参数非法"},
        {"INSUFFICIENT_ABROAD_PRIVILEGES", "高德数据请求失败:查询坐标或规划点在海外，但没有海外地图权限"},
        {"invalid_user_key", "高德数据请求失败:"},
        {"Could not connect to the server.", "高德数据请求失败:"},
        {"", "高德数据请求失败:"},
        {"0200011", "高德数据请求失败:"},
    };
    for (const Case& c : cases) EXPECT_EQ(PXLocationBaseViewController::amapFailureLogLine(c.code), c.line) << c.code;

    // Through the real service: the log carries both lines.
    kit::LogCapture log;
    auto picker = open();
    server.reply("GET", kConvert, conversion());
    // A refused reverse geocode ends the attempt, logs the failure line and the line naming the
    // service's error, and shows the time-out-tag alert.
    server.reply("GET", kReGeo, LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"));
    pushFix(39.9087, 116.3975);
    ASSERT_TRUE(waitFor([&] { return picker->isStopLocation(); }));
    EXPECT_TRUE(log.contains("MessageLocation locationFailed"));
    EXPECT_TRUE(log.contains("高德数据请求失败:key不正确或过期")) << "the log line names the service's error";
    EXPECT_NE(alertWithTag(PXLocationBaseViewController::kTimeOutAlertTag), nullptr);
}

TEST_F(PickerFlowTest, AlertButtonsActByTagAndNeverOnTheCancelButton) {
    enum Effect { Nothing, Settings, NewAttempt, Abandon };
    struct Case {
        int tag;
        bool hasCancel;
        int index;
        Effect effect;
    };
    // Index 0 is the cancel button when there is one, and it never acts. Tag 3 without a cancel
    // button abandons the attempt on button 0 and retries on button 1. Tags 5, 6, 0 and 1000001 do
    // nothing on any button.
    const Case cases[] = {
        {1000002, true, 1, Settings}, {1000002, true, 0, Nothing},
        {3, true, 1, NewAttempt},     {3, true, 0, Nothing},
        {1, true, 1, NewAttempt},     {2, true, 1, NewAttempt},
        {3, false, 0, Abandon},       {3, false, 1, NewAttempt},
        {5, true, 1, Nothing},        {6, true, 1, Nothing},
        {0, true, 1, Nothing},        {1000001, true, 1, Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tag) + " button " + std::to_string(c.index) +
                     (c.hasCancel ? " with cancel" : " without cancel"));
        std::size_t opened = kit::Application::shared().openedURLs().size();
        auto picker = open();
        // At 30 s one time-out has fired, so nTryTime 1 is the baseline: a new attempt resets it
        // to 0, and only abandoning disarms the time-out.
        advance(30);
        ASSERT_EQ(picker->nTryTime(), 1);
        // The picker is the alert's delegate through a weak pointer, so the alert does not keep
        // the picker alive.
        auto alert = kit::AlertView::create(std::string("t"), std::string("m"),
                                            std::weak_ptr<kit::AlertViewDelegate>(picker),
                                            c.hasCancel ? std::optional<std::string>("取消") : std::nullopt,
                                            c.hasCancel ? std::vector<std::string>{"A"}
                                                        : std::vector<std::string>{"A", "B"});
        alert->setTag(c.tag);
        alert->show();
        ASSERT_TRUE(driver.tapAlertButton(c.index));
        EXPECT_EQ(kit::Application::shared().openedURLs().size(), opened + (c.effect == Settings ? 1 : 0));
        EXPECT_EQ(picker->nTryTime(), c.effect == NewAttempt ? 0 : 1);
        EXPECT_EQ(timeOuts(*picker), c.effect == Abandon ? 0u : 1u);
        picker->cancel();
        driver.settle();
    }
}

TEST_F(PickerFlowTest, ServicesOffAtLoadAskForThePermission) {
    struct Case {
        const char* version;
        int tag;
        std::vector<std::string> buttons;
        const char* message;
    };
    // On 9.3 the permission alert's last button opens the settings URL once. On 7.1 the alert has
    // tag 0 and a single button that only closes it.
    const Case cases[] = {
        {"9.3", 1000002, {"好", "设置"}, nullptr},
        {"7.1", 0, {"知道了"}, "定位服务尚未开启，请您开启定位服务才可以定位"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        settings().set("device.systemVersion", kit::Value(c.version));
        configureDevice(false);
        std::size_t opened = kit::Application::shared().openedURLs().size();
        auto picker = open();
        auto alert = kit::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), c.tag);
        EXPECT_EQ(alert->buttonTitles(), c.buttons);
        if (c.message) {
            EXPECT_EQ(alert->message(), c.message);
        }
        // With services off at load, no attempt starts: no spinner and no armed time-out.
        EXPECT_FALSE(picker->indicatorView()->isAnimating()) << "no attempt to wait for";
        EXPECT_EQ(timeOuts(*picker), 0u);
        driver.tapAlertButton(static_cast<int>(c.buttons.size()) - 1);
        EXPECT_EQ(kit::Application::shared().openedURLs().size(), opened + (c.tag == 1000002 ? 1 : 0));
        picker->cancel();
        driver.settle();
    }
}

// ---- Search ----

TEST_F(PickerFlowTest, SearchPickReplacesTheListAndIsWhatConfirmHandsOver) {
    auto picker = open();
    fixWithPlaces(*picker);
    picker->hooks.clear();

    // Tapping the bar does not start editing in it. It opens the search overlay and hides both the
    // bar and the navigation bar.
    driver.tap(*picker->commonSearchBar());  // refused: the overlay takes over
    driver.settle();
    auto overlay = picker->qvSearchView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(picker->isSearching());
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_TRUE(picker->commonSearchBar()->isHidden());
    EXPECT_FALSE(picker->commonSearchBar()->isFirstResponder()) << "the bar itself never edits";
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(overlay->searchType(), 8);
    const auto& subviews = picker->view()->subviews();
    auto at = [&](const kit::View* v) {
        return std::find_if(subviews.begin(), subviews.end(), [&](auto& s) { return s.get() == v; }) - subviews.begin();
    };
    // The top strip must sit directly below the overlay in the subview order, so the overlay
    // covers it.
    EXPECT_EQ(at(picker->topView().get()) + 1, at(overlay.get())) << "the strip lies just below the overlay";

    server.reply("GET", kPlaceText, placeText({{"天安门", "116.397500,39.908700"}}));
    server.reply("GET", kReGeo, regeo(kAroundPick));
    ASSERT_TRUE(driver.typeText("天安门"));
    ASSERT_TRUE(waitFor([&] { return overlay->searchArray().size() == 1; }));
    driver.settle();
    auto row = overlay->mainTableView()->cellForRowAtIndexPath(kit::IndexPath{0, 0});
    ASSERT_NE(row, nullptr);
    std::size_t sent = count(kReGeo);
    // Choosing a search row first requests places around the pick and then moves the map to it.
    // The pick becomes the chosen place and the location manager's default model.
    ASSERT_TRUE(driver.tap(*row));

    EXPECT_EQ(picker->hooks, (std::vector<std::string>{"around:天安门", "moveTo:天安门"}));
    EXPECT_FALSE(picker->isSearching());
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_FALSE(picker->commonSearchBar()->isHidden());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // Map moves stay blocked until the pick's own list arrives, which then ends the attempt.
    EXPECT_FALSE(picker->isStopLocation()) << "map moves wait for the pick's list";
    EXPECT_NEAR(picker->locationCoordinate2D().latitude, 39.9087, 1e-5);
    auto pick = picker->selectLCModel();
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->poiName, "天安门");
    EXPECT_EQ(picker->locationManager()->defaultLCModel(), pick);
    ASSERT_TRUE(waitForRequests(kReGeo, sent + 1));
    ASSERT_TRUE(waitFor([&] { return picker->isStopLocation(); }));
    EXPECT_EQ(names(picker->customerList()), (std::vector<std::string>{"天安门", "故宫"}));
    // The list arrives with the pick still chosen, so confirm hands over the same object the
    // search produced.
    EXPECT_EQ(picker->hooks.back(), "centre") << "the pick's result centres the map once more";
    EXPECT_EQ(picker->selectLCModel(), pick) << "the result keeps the picked place";

    ASSERT_TRUE(driver.tap(*picker->navigationItem()->rightBarButtonItem()->customView()));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], pick);
}

TEST_F(PickerFlowTest, SearchPickWithoutAnAnswerLetsMapMovesWorkAgain) {
    struct Case {
        const char* what;
        bool answered;  // an empty answer comes; otherwise none ever does
    } cases[] = {{"empty answer: ended at once", true}, {"no answer: ended by the guard", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picker = open();
        fixWithPlaces(*picker);
        Reply empty = regeo({});
        // A reply gated on "never" is held until the release after the loop, so that case can only
        // be ended by the lookup guard.
        if (!c.answered) empty.gate = "never";
        server.reply("GET", kReGeo, empty);
        std::size_t sent = count(kReGeo);
        auto place = std::make_shared<QVCustomerSettingAreaItem>();
        place->poiName = "无名";
        place->latitude = "39.900000";
        place->longitude = "116.400000";
        picker->searchviewDidSelect(*picker->tableView(), kit::IndexPath{}, QVSearchDataModel(place));
        EXPECT_FALSE(picker->isStopLocation());
        ASSERT_TRUE(waitForRequests(kReGeo, sent + 1));
        if (c.answered) {
            ASSERT_TRUE(waitFor([&] { return picker->isStopLocation(); }));
        } else {
            runUntilIdle();
            EXPECT_FALSE(picker->isStopLocation());
            // Advancing exactly the guard time ends a lookup that got no answer.
            advance(PXLocationBaseViewController::kLookupGuardSeconds);
            EXPECT_TRUE(picker->isStopLocation());
        }
        EXPECT_TRUE(picker->isMapMoveFinish());
        EXPECT_FALSE(picker->isLookupPending());
        EXPECT_EQ(picker->selectLCModel(), place) << "the pick is still the chosen place";
        // A pick whose lookup brings no list keeps both the earlier three rows and the pick itself
        // as the chosen place.
        EXPECT_EQ(picker->customerList().size(), 3u) << "a pick keeps the list";
        picker->cancel();
        driver.settle();
    }
    server.release("never");
}

// A search pick made while an attempt still waits for its fix shares that
// attempt: when the pick's lookup is given up, the attempt runs on to its own
// end, time-outs and alert included, and map moves wait for it.
TEST_F(PickerFlowTest, SearchPickGivenUpDuringAnAttemptLeavesTheAttemptRunning) {
    Reply never = regeo({});
    never.gate = "never";
    server.reply("GET", kReGeo, never);
    auto picker = open();
    advance(5);
    auto place = std::make_shared<QVCustomerSettingAreaItem>();
    place->poiName = "无名";
    place->latitude = "39.900000";
    place->longitude = "116.400000";
    picker->searchviewDidSelect(*picker->tableView(), kit::IndexPath{}, QVSearchDataModel(place));
    // The pick is made 5 s into an attempt still waiting for its fix, so it joins the running
    // attempt instead of starting its own.
    EXPECT_EQ(picker->state().attempt(), PickerState::Attempt::Locating);
    EXPECT_TRUE(picker->isSearchPickPending());

    advance(PXLocationBaseViewController::kLookupGuardSeconds);  // t = 25: the guard
    EXPECT_FALSE(picker->isLookupPending());
    EXPECT_EQ(picker->nTryTime(), 1) << "the time-out at 20 s retried";
    EXPECT_FALSE(picker->isStopLocation()) << "the attempt still runs";
    EXPECT_EQ(timeOuts(*picker), 1u);

    advance(35);  // t = 60: the third time-out
    EXPECT_NE(alertWithTag(PXLocationBaseViewController::kTimeOutAlertTag), nullptr);
    EXPECT_TRUE(picker->isStopLocation());
    EXPECT_EQ(timeOuts(*picker), 0u);
    picker->cancel();
    driver.settle();
    server.release("never");
}

// The pin marks its place with the tip of the image, which the pickers take
// to lie at kPinTipY from the pin's top.
TEST_F(PickerFlowTest, ThePinImagePointsAtItsPlaceWithTheTipThePickersUse) {
    auto pin = kit::Image::named("redPin");
    ASSERT_TRUE(pin);
    auto pixels = pin->pixels();
    ASSERT_TRUE(pixels);
    // Pixels per point. Dividing the bottom edge of the lowest mostly opaque pixel row by it gives
    // the tip's depth in points, which must lie within 1.5 points of kPinTipY.
    double scale = double(pixels->height) / PXLocationBaseViewController::kPinHeight;
    int lowest = -1;
    for (int y = 0; y < pixels->height; ++y)
        for (int x = 0; x < pixels->width; ++x)
            if ((pixels->at(x, y) >> 24) > 0x40) lowest = y;
    ASSERT_GE(lowest, 0);
    EXPECT_NEAR((lowest + 1) / scale, PXLocationBaseViewController::kPinTipY, 1.5);
}

TEST_F(PickerFlowTest, TypedAddressPickHandsOverItsTextAndLeaves) {
    struct Case {
        const char* what;
        const char* text;
        bool withList;
        std::optional<std::string> handed;
    };
    // The 使用地址: prefix is cut from the handed name, and plain text is handed over whole. With an
    // empty list nothing is handed over, yet the picker still leaves.
    const Case cases[] = {
        {"prefixed", "使用地址:北京市东城区", true, std::string("北京市东城区")},
        {"plain text", "北京", true, std::string("北京")},
        {"empty list", "使用地址:北京", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picked.clear();
        auto picker = open();
        if (c.withList) fixWithPlaces(*picker);
        picker->searchviewDidSelect(*picker->tableView(), kit::IndexPath{}, QVSearchDataModel(std::string(c.text)));
        driver.settle();
        if (c.handed) {
            ASSERT_EQ(picked.size(), 1u);
            EXPECT_EQ(picked[0]->poiName, *c.handed);
        } else {
            EXPECT_TRUE(picked.empty());
        }
        EXPECT_EQ(nav->topViewController(), root);
        EXPECT_TRUE(picker->hasLeft());
    }
}

TEST_F(PickerFlowTest, FinishHandsOverTheChosenPlaceOrRowZero) {
    struct Case {
        const char* what;
        std::optional<long> tappedRow;
        bool emptyName;
        std::string handed;
    };
    // finish hands over the chosen place only if it has a non-empty name; otherwise it hands over
    // row 0.
    const Case cases[] = {
        {"nothing chosen", std::nullopt, false, "方恒国际"},
        {"row 2 chosen", 2, false, "阜通站"},
        {"chosen place without a name", 2, true, "方恒国际"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picked.clear();
        auto picker = open();
        fixWithPlaces(*picker);
        if (c.tappedRow) {
            ASSERT_TRUE(tapRow(*picker, *c.tappedRow));
        }
        if (c.emptyName) picker->selectLCModel()->poiName = "";
        picker->finish();
        driver.settle();
        ASSERT_EQ(picked.size(), 1u);
        EXPECT_EQ(picked[0]->poiName.value_or(""), c.handed);
        EXPECT_EQ(nav->topViewController(), root);
    }
}

// ---- Start from a given address ----

TEST_F(PickerFlowTest, StartFromAnAddressGeocodesItAndPicksTheFirstCity) {
    struct Case {
        const char* what;
        std::string geocodes;
        bool picks;  // else an ordinary attempt starts
    };
    // The first geocode whose city is a string wins, so the entry with an empty city array is
    // skipped. With no geocodes, no pick is made at coordinates 0, 0 and an ordinary attempt runs
    // instead.
    const Case cases[] = {
        {"first geocode with a city wins",
         R"([{"formatted_address":"x","city":[],"location":"1.000000,2.000000"},
             {"formatted_address":"北京市东城区","city":"北京市","location":"116.397500,39.908700"},
             {"formatted_address":"y","city":"上海市","location":"121.470000,31.230000"}])",
         true},
        {"no geocodes: no pick at 0, 0", "[]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.reply("GET", "/v3/geocode/geo",
                     LoopbackServer::json(R"({"status":"1","info":"OK","infocode":"10000","count":"1","geocodes":)" +
                                          c.geocodes + "}"));
        server.reply("GET", kReGeo, regeo(kAroundPick));
        auto picker = TestPicker::make();
        picker->setCurrLocation(std::string("中国北京市东城区"));
        std::size_t asked = count("/v3/geocode/geo");
        nav->pushViewController(picker, false);
        driver.settle();
        ASSERT_TRUE(waitForRequests("/v3/geocode/geo", asked + 1));
        // The leading 中国 is stripped from the start text before geocoding.
        EXPECT_EQ(requestsTo("/v3/geocode/geo").back().queryItem("address"), "北京市东城区") << "without 中国";
        if (c.picks) {
            ASSERT_TRUE(waitFor([&] { return picker->customerList().size() == 2; }));
            ASSERT_NE(picker->selectLCModel(), nullptr);
            // The chosen place's coordinates are taken from the winning geocode's "lng,lat"
            // location, split into latitude and longitude strings.
            EXPECT_EQ(picker->selectLCModel()->latitude, "39.908700");
            EXPECT_EQ(picker->selectLCModel()->longitude, "116.397500");
            EXPECT_TRUE(picker->isStopLocation());
        } else {
            ASSERT_TRUE(waitFor([&] { return timeOuts(*picker) == 1; }))
                << "an ordinary attempt";
            EXPECT_EQ(picker->selectLCModel(), nullptr);
            EXPECT_TRUE(picker->indicatorView()->isAnimating());
        }
        picker->cancel();
        driver.settle();
    }
}

// ---- Leaving ----

TEST_F(PickerFlowTest, EscapeClosesTheSearchThenTakesTheArrowWhileTheEdgeSwipeStaysOff) {
    auto picker = open();
    fixWithPlaces(*picker);
    // The pickers never turn the swipe back on, and their own left item
    // keeps the built-in rule from popping them.
    EXPECT_FALSE(driver.swipeBack());
    driver.settle();
    EXPECT_EQ(nav->topViewController(), picker);
    // While the search overlay is open the bar, and with it the arrow, is
    // hidden: Escape closes the overlay as its cancel button does.
    driver.tap(*picker->commonSearchBar());  // refused: the overlay takes over
    driver.settle();
    ASSERT_TRUE(nav->isNavigationBarHidden());
    ASSERT_TRUE(picker->isSearching());
    auto overlay = picker->qvSearchView();
    ASSERT_TRUE(overlay);
    // The first Escape only closes the search overlay. The second Escape acts as the arrow and
    // leaves without handing over a place.
    EXPECT_TRUE(driver.pressEscape());
    driver.settle();
    EXPECT_FALSE(picker->isSearching());
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(nav->topViewController(), picker);
    ASSERT_FALSE(nav->isNavigationBarHidden());
    // Escape is the arrow: the picker leaves without handing a place over.
    EXPECT_TRUE(driver.pressEscape());
    advance(1);
    EXPECT_TRUE(picker->hasLeft());
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(picked.empty());
}

TEST_F(PickerFlowTest, LeavingEndsEverythingAndASecondPickerKeepsItsAttempt) {
    enum class Way { Confirm, Arrow, SwipeBack, PoppedByOthers, Release };
    struct Case {
        const char* what;
        Way way;
    };
    const Case cases[] = {
        {"confirm", Way::Confirm},
        {"arrow", Way::Arrow},
        {"swipe back", Way::SwipeBack},
        {"popped by another screen", Way::PoppedByOthers},
        {"released without leaving", Way::Release},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto service = LocationManager::sharedInstance();
        std::weak_ptr<TestPicker> first;
        int detached = 0;
        auto gestureDelegate = std::make_shared<QVMainViewController>();
        {
            // The only strong reference lives in this block, so the weak pointer shows whether
            // anything else keeps the picker alive after it leaves.
            std::shared_ptr<TestPicker> picker;
            if (c.way == Way::Release) {
                picker = TestPicker::make();
                // Loading the view alone starts an attempt and makes the picker the service's
                // delegate, without any push.
                picker->view();  // loads: an attempt starts
            } else {
                picker = open();
            }
            first = picker;
            advance(30);
            ASSERT_EQ(picker->nTryTime(), 1);
            ASSERT_EQ(service->delegate(), picker);
            switch (c.way) {
            case Way::Confirm:
                ASSERT_TRUE(driver.tap(*picker->navigationItem()->rightBarButtonItem()->customView()));
                break;
            case Way::Arrow:
                ASSERT_TRUE(driver.tap(*picker->navigationItem()->leftBarButtonItem()->customView()));
                break;
            case Way::SwipeBack:
                // The picker itself never turns the gesture on; a screen
                // before it may have left it on.
                nav->interactivePopGestureRecognizer()->setEnabled(true);
                nav->interactivePopGestureRecognizer()->setDelegate(gestureDelegate);
                ASSERT_TRUE(driver.swipeBack());
                break;
            case Way::PoppedByOthers:
                nav->popViewControllerAnimated(true);
                break;
            case Way::Release:
                break;
            }
            if (c.way != Way::Release) {
                EXPECT_TRUE(picker->hasLeft());
                detached = picker->detachCount;
            }
        }
        advance(1);
        EXPECT_TRUE(first.expired()) << "nothing keeps a left picker alive";
        if (c.way != Way::Release) {
            EXPECT_EQ(detached, 1);
        }
        // Whichever way it went, the service must have no delegate left once the picker is gone.
        EXPECT_EQ(service->delegate(), nullptr);
        EXPECT_EQ(nav->topViewController(), root);

        // A second picker within the first one's 60 seconds keeps its attempt.
        auto second = open();
        EXPECT_EQ(service->delegate(), second);
        // The second picker opened at the first one's 30 s mark. After 35 s more the first's 60 s
        // have passed but the second's count is only 1, from its own first 20-second time-out.
        advance(35);  // past the first picker's 60 seconds
        EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "no alert from the left picker";
        EXPECT_EQ(second->nTryTime(), 1);
        fixWithPlaces(*second);
        EXPECT_EQ(second->customerList().size(), 3u);
        second->cancel();
        driver.settle();
        advance(1);
    }
}

TEST_F(PickerFlowTest, LeavingClosesThePickersAlertsAndLeavesANewerPickersServiceAlone) {
    auto first = open();
    advance(60);
    ASSERT_NE(alertWithTag(PXLocationBaseViewController::kTimeOutAlertTag), nullptr);
    // Popping the picker also closes its own alert.
    nav->popViewControllerAnimated(false);
    driver.settle();
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "no alert over another screen";

    // A picker kept alive elsewhere after leaving answers nothing, and does
    // not close the service of the picker opened after it.
    auto second = open();
    // A picker that has left must ignore failure, time-out and finish calls: it shows no alert,
    // hands over nothing and leaves the newer picker as the service's delegate.
    first->locationFailed();
    first->locationManagerTimeoOut();
    first->finish();
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(LocationManager::sharedInstance()->delegate(), second);
    first.reset();
    EXPECT_EQ(LocationManager::sharedInstance()->delegate(), second);

    // Older pickers that never left the usual way: one leaves, one is
    // released, both after the newer picker took the service.
    second->cancel();
    driver.settle();
    // Both older pickers load before the third opens. Cancelling one and releasing the other
    // afterwards must not take the service away from the third, whose fix still fills its list.
    auto leaving = TestPicker::make();
    leaving->view();
    auto released = TestPicker::make();
    released->view();
    auto third = open();
    leaving->cancel();
    released.reset();
    EXPECT_EQ(LocationManager::sharedInstance()->delegate(), third);
    fixWithPlaces(*third);
    EXPECT_EQ(third->customerList().size(), 3u);
}

}  // namespace
