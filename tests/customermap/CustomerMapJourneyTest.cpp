// The customer map as a user meets it: the application is launched, the
// home screen's position service finds the device, and the customer map is
// pushed with the address dictionary it produced (or without one, when it
// asks that service itself). One loopback server stands for the own server
// (customer list), the AMap district search and the system reverse
// geocoder; the device position comes from the fake position source; time is
// the manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "customermap/PXQVNearbyMapViewController.h"
#include "customermap/QVLocationCustomerManager.h"
#include "kit/device/NetworkStatus.h"
#include "kit/display/InputRouter.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/location/CoordinateConverter.h"
#include "kit/net/HttpSession.h"
#include "kit/maps/TileLayer.h"
#include "kit/render/Snapshot.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/AppDelegate.h"
#include "location/Location.h"
#include "location/PXAMapLocationViewController.h"
#include "location/PositionServiceTestSupport.h"
#include "location/QVMapDisplayView.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/QVFileManager.h"
#include "shell/QVSystemInfo.h"
#include "shell/QVWelcomeManager.h"
#include "support/HandInput.h"

namespace {

using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::Reply;
using Screen = PXQVNearbyMapViewController;

constexpr const char* kCityList = QVCommonRequest::kCustomerListPath;
constexpr const char* kDistrict = "/v3/config/district";
constexpr double kBeijingLat = 39.908700, kBeijingLng = 116.397500;

constexpr const char* kBeijingAddress = R"({"lat":"39.9087","lon":"116.3975","name":"天安门",
    "display_name":"天安门, 东长安街, 东城区, 北京市, 中国",
    "address":{"road":"东长安街","suburb":"东城区","city":"北京市","country":"中国","country_code":"cn"}})";

// Four address customers (three with a position) and two mobile ones.
constexpr const char* kCustomers = R"({"result":{
  "address":[
    {"cSid":101,"fullName":"张伟","province":"北京市","city":"北京市","district":"东城区","street":"景山前街4号",
     "category":3,"distance":1.2,"coordinates":[116.397042,39.917401]},
    {"cSid":"102","fullName":"王芳","province":"北京市","city":"北京市","district":"东城区","street":"王府井大街255号",
     "category":1,"distance":0.35,"coordinates":[116.410844,39.914104]},
    {"cSid":103,"fullName":"李娜","city":"北京市","street":"前门大街","distance":0.05},
    {"cSid":104,"fullName":"刘洋","province":"北京市","city":"北京市","district":"西城区","street":"西单北大街",
     "distance":2.5,"coordinates":[116.374,39.913]}],
  "mobile":[{"cSid":201,"fullName":"陈静"},{"cSid":202,"fullName":"杨磊"}],
  "location":{"lat":39.910103,"lng":116.403744}}})";

class CustomerMapTest : public positiontest::PositionServiceTest {
protected:
    void SetUp() override {
        PositionServiceTest::SetUp();
        settings().set("server.base", kit::Value(server.baseURL()));
        settings().set("device.pushToken", kit::Value(std::string(64, 'a')));
        server.reply("POST", "/devicelog/create", LoopbackServer::json(R"({"result":"ok"})"));
        server.reply("GET", "/reverse", LoopbackServer::json(kBeijingAddress));
        server.reply("GET", kDistrict, LoopbackServer::json(R"({"status":"1","info":"OK","districts":[]})"));
        server.on("POST", kCityList, [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            return listReply;
        });
        setListReply(LoopbackServer::json(kCustomers));
        // Map tiles: a light ground with two streets.
        settings().set("maps.amapTileURL", kit::Value(server.url("/tiles/gcj/{z}/{x}/{y}.png")));
        server.on("GET", "/tiles/gcj/*", [tile = tilePNG()](const RecordedRequest&) {
            return LoopbackServer::text(tile, "image/png");
        });
    }
    static std::string tilePNG() {
        auto ground = kit::View::create(kit::Rect(0, 0, 256, 256));
        ground->setBackgroundColor(kit::Color::rgba(0.96f, 0.95f, 0.92f));
        for (kit::Rect road : {kit::Rect(0, 120, 256, 10), kit::Rect(60, 0, 8, 256)}) {
            auto v = kit::View::create(road);
            v->setBackgroundColor(kit::Color::rgba(1, 0.85f, 0.55f));
            ground->addSubview(v);
        }
        testsupport::TempDir dir;
        const std::string path = dir.file("tile.png");
        EXPECT_TRUE(kit::Snapshot::writeViewPNG(*ground, path, 1.0));
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void TearDown() override {
        Location::shareInstance()->setGetAddress({});
        Location::shareInstance()->closeLocation();
        server.release("list");
        loop().runUntil([] { return kit::HttpSession::shared().activeTransfers() == 0; }, 5);
        runUntilIdle();
        driver.reset();
        delegate.reset();
        PositionServiceTest::TearDown();
    }
    void setListReply(Reply reply) {
        std::lock_guard<std::mutex> lock(mutex);
        listReply = std::move(reply);
    }
    std::size_t listRequests() {
        auto all = server.requests();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const RecordedRequest& r) {
            return r.path == kCityList;
        }));
    }

    // Launches the application and lets the home screen find the device.
    kit::Dictionary launchAndLocate() {
        delegate = std::make_shared<AppDelegate>();
        kit::Application::shared().setDelegate(delegate);
        EXPECT_TRUE(kit::Application::shared().launch());
        advance(3);  // the welcome overlay hides
        driver = std::make_unique<kit::UIDriver>(delegate->window());
        pushFix(kBeijingLat, kBeijingLng);
        EXPECT_TRUE(loop().runUntil([] { return Location::shareInstance()->lastLocationAddressDict().has_value(); }, 5));
        return Location::shareInstance()->lastLocationAddressDict().value_or(kit::Dictionary());
    }
    std::shared_ptr<kit::NavigationController> navigation() {
        return std::dynamic_pointer_cast<kit::NavigationController>(delegate->window()->rootViewController());
    }
    // Without a place the screen asks the position service for one.
    std::shared_ptr<Screen> pushCustomerMap(const std::optional<kit::Dictionary>& place) {
        auto screen = std::make_shared<Screen>();
        screen->setAddressDict(place);
        navigation()->pushViewController(screen, true);
        return screen;
    }
    void pop() {
        navigation()->popViewControllerAnimated(true);
        advance(0.5);
    }
    bool waitForList(const std::shared_ptr<Screen>& screen, std::size_t requests) {
        return loop().runUntil([&] { return listRequests() >= requests && !screen->isLoading() &&
                                            kit::HttpSession::shared().activeTransfers() == 0; }, 5) &&
               (runUntilIdle(), true);
    }
    static std::string title(const Screen& screen) {
        return screen.titleButton()->titleForState(kit::ControlState::Normal).value_or("");
    }
    static std::vector<std::string> headers(Screen& screen) {
        std::vector<std::string> out;
        for (long s = 0; s < screen.mainTableView()->numberOfSections(); ++s) {
            auto header = screen.mainTableView()->headerViewForSection(s);
            auto label = header && !header->subviews().empty()
                             ? std::dynamic_pointer_cast<kit::Label>(header->subviews().front())
                             : nullptr;
            out.push_back(label ? label->text().value_or("") : "<none>");
        }
        return out;
    }
    // The rows of every section as the list shows them: names, "+" for an
    // action row.
    static std::vector<std::vector<std::string>> rows(const Screen& screen) {
        std::vector<std::vector<std::string>> out;
        for (const auto& section : screen.dataArray()) {
            std::vector<std::string> names;
            for (const auto& entry : *section.get("customerDataArray")->asArray()) {
                const std::string* cell = entry.getString("Cell");
                names.push_back(cell && *cell == "AttachedCell" ? "+" : *entry.getString("fullName"));
            }
            out.push_back(names);
        }
        return out;
    }
    std::shared_ptr<QVAnnotationView> pinView(long tag) {
        for (auto& v : QVMapDisplayView::mapDisplayView()->annotationArray())
            if (v && v->tag() == tag && v->superview()) return v;
        return nullptr;
    }
    // Taps the row (scrolled into sight) and lets the action row settle.
    void tapCustomerRow(Screen& screen, kit::IndexPath p) {
        auto table = screen.mainTableView();
        table->scrollToRowAtIndexPath(p, kit::TableViewScrollPosition::None, false);
        auto cell = table->cellForRowAtIndexPath(p);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(*cell));
        advance(0.4);
    }
    // The sections a visit with kCustomers leaves in the cache.
    static kit::Array cachedCustomers() {
        kit::Value reply = kit::Json::parse(kCustomers).value_or(kit::Value());
        const kit::Value* result = reply.get("result");
        kit::Array sections;
        for (auto [key, isAddress] : {std::pair{"address", true}, std::pair{"mobile", false}})
            sections.push_back(kit::Dictionary{
                {"Cell", "CustomerCell"}, {"customerDataArray", *result->get(key)}, {"isAddress", isAddress}});
        return sections;
    }
    static void cache(const std::optional<kit::Array>& sections) {
        auto files = QVFileManager::sharedInstance();
        files->deleteFileWithFileName(Screen::kCacheName);
        if (sections) files->writeToFileWithArray(kit::Value(*sections), Screen::kCacheName, nullptr);
    }
    static std::optional<kit::Array> cached() {
        return QVFileManager::sharedInstance()->readFileArray(Screen::kCacheName, kit::AppHome::shared().documents());
    }
    static std::string emptyStateText(const Screen& screen) {
        auto empty = screen.defaultView();
        if (!empty || screen.mainTableView()->tableFooterView() != empty) return "<none>";
        std::string text = empty->titleLabel()->text().value_or("");
        if (empty->commitBtn()) text += " / " + empty->commitBtn()->titleForState(kit::ControlState::Normal).value_or("");
        return text;
    }
    static bool showsImage(const std::shared_ptr<kit::Image>& image, const std::string& name) {
        return image && image == kit::Image::named(name);
    }
    static std::string snapshotPath(const std::string& name) {
        std::error_code ec;
        auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
        return (ec ? std::filesystem::path(".") : program.parent_path()).string() + "/" + name + ".png";
    }

    std::mutex mutex;
    Reply listReply;
    std::shared_ptr<AppDelegate> delegate;
    std::unique_ptr<kit::UIDriver> driver;
};

TEST_F(CustomerMapTest, AUserBrowsesTheirCustomersOnTheMapAndInTheList) {
    kit::Dictionary place = launchAndLocate();
    ASSERT_EQ(*place.find("City"), kit::Value("北京市"));
    auto screen = pushCustomerMap(place);
    EXPECT_EQ(title(*screen), "客户地图");
    EXPECT_TRUE(screen->dataArray().empty());
    auto holder = QVMapDisplayView::mapDisplayView();
    EXPECT_EQ(holder->superview(), screen->view().get());
    kit::Size size = kit::Screen::main().bounds().size;
    EXPECT_EQ(holder->frame(), kit::Rect(0, 64, size.width, size.height / 2 - 64.5));
    EXPECT_EQ(screen->mainTableView()->frame(), kit::Rect(0, size.height / 2 + 0.5, size.width, size.height / 2));

    // The list arrives; the first customer's row opens by itself.
    advance(0.6);  // the fill after set-up runs with no customers yet
    ASSERT_TRUE(waitForList(screen, 1));
    EXPECT_EQ(title(*screen), "北京市6人");
    EXPECT_EQ(headers(*screen), (std::vector<std::string>{"地址在北京市的客户", "可能在北京市的客户"}));
    EXPECT_EQ(rows(*screen), (std::vector<std::vector<std::string>>{{"张伟", "+", "王芳", "李娜", "刘洋"},
                                                                     {"陈静", "杨磊"}}));
    EXPECT_TRUE(holder->allAnnotationsArray().empty()) << "pins come 0.5 s later";
    advance(0.5);
    EXPECT_EQ(holder->allAnnotationsArray().size(), 3u);
    std::vector<long> tags;
    for (auto& a : holder->allAnnotationsArray()) tags.push_back(a->tag());
    EXPECT_EQ(tags, (std::vector<long>{0, 1, 3}));
    // The cache holds the sections without the action row.
    auto cached = QVFileManager::sharedInstance()->readFileArray(Screen::kCacheName, kit::AppHome::shared().documents());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), 2u);
    EXPECT_EQ(cached->front().get("customerDataArray")->asArray()->size(), 4u);

    // The list in PNG, with its pins on the tiles.
    holder->qvMapView()->layoutIfNeeded();
    EXPECT_TRUE(loop().runUntil([&] { return holder->qvMapView()->tileLayer()->pendingCount() == 0; }, 5));
    driver->settle();
    const std::string png = snapshotPath("customer-map");
    ASSERT_TRUE(kit::Snapshot::writePNG(*delegate->window(), png));
    std::cout << "customer map snapshot: " << png << std::endl;

    // A drag up the list slides the map up once; pulling the list down
    // past its top puts it back.
    auto table = screen->mainTableView();
    kit::InputRouter hand(delegate->window());
    testsupport::drag(hand, kit::Point{size.width / 2, 500}, kit::Point{0, -60}, 12);
    advance(0.5);
    EXPECT_TRUE(screen->isOnTop());
    EXPECT_EQ(holder->frame().y(), 64 - 75);
    EXPECT_EQ(table->frame().y(), holder->frame().maxY());
    testsupport::drag(hand, kit::Point{size.width / 2, 450}, kit::Point{0, -50}, 10);
    advance(0.5);
    EXPECT_EQ(holder->frame().y(), 64 - 75) << "slides only once";
    testsupport::drag(hand, kit::Point{size.width / 2, 400}, kit::Point{0, 150}, 15);
    advance(0.5);
    EXPECT_FALSE(screen->isOnTop());
    EXPECT_EQ(holder->frame().y(), 64);
    EXPECT_EQ(table->frame(), kit::Rect(0, size.height / 2 + 0.5, size.width, size.height / 2 - 0.5));
    EXPECT_EQ(table->contentOffset(), (kit::Point{0, 0})) << "the list springs back to its top";

    // Another customer further down: one action row, under it.
    auto tapRow = [&](kit::IndexPath p) { tapCustomerRow(*screen, p); };
    tapRow({0, 3});  // 李娜
    EXPECT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "王芳", "李娜", "+", "刘洋"}));
    EXPECT_EQ(screen->lastIndexPath(), (kit::IndexPath{0, 2}));
    tapRow({1, 0});  // 陈静, in the other section
    EXPECT_EQ(rows(*screen), (std::vector<std::vector<std::string>>{{"张伟", "王芳", "李娜", "刘洋"},
                                                                     {"陈静", "+", "杨磊"}}));
    tapRow({0, 1});  // 王芳: her pin is the current one
    EXPECT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "王芳", "+", "李娜", "刘洋"}));
    ASSERT_TRUE(holder->lastAnnotationView());
    EXPECT_TRUE(showsImage(holder->lastAnnotationView()->portrait(), "current_annotation"));
    EXPECT_EQ(holder->lastAnnotationView()->tag(), 1);
    // The open row again: closed, its pin plain again.
    tapRow({0, 1});
    EXPECT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "王芳", "李娜", "刘洋"}));
    EXPECT_FALSE(screen->lastIndexPath());
    EXPECT_TRUE(showsImage(holder->lastAnnotationView()->portrait(), "normal_annotation"));
    // Tapping the action row itself changes nothing.
    tapRow({0, 0});
    tapRow({0, 1});
    EXPECT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "+", "王芳", "李娜", "刘洋"}));
    tapRow({0, 0});  // close it

    // A pin: its customer's row opens after the list scrolled to it.
    auto pin = pinView(1);  // 王芳
    ASSERT_TRUE(pin);
    ASSERT_TRUE(driver->tap(*pin));
    EXPECT_EQ(screen->currIndexPath(), (kit::IndexPath{0, 1}));
    EXPECT_FALSE(screen->lastIndexPath()) << "opens 0.25 s later";
    advance(0.3);
    EXPECT_EQ(screen->lastIndexPath(), (kit::IndexPath{0, 1}));
    EXPECT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "王芳", "+", "李娜", "刘洋"}));
    EXPECT_TRUE(showsImage(pin->portrait(), "current_annotation"));

    // Back and in again: the cached list shows before the server answers.
    pop();
    EXPECT_EQ(holder->superview(), nullptr);
    EXPECT_TRUE(holder->allAnnotationsArray().empty());
    Reply held = LoopbackServer::json(kCustomers);
    held.gate = "list";
    setListReply(held);
    auto again = pushCustomerMap(place);
    advance(0.5);
    EXPECT_EQ(rows(*again), (std::vector<std::vector<std::string>>{{"张伟", "王芳", "李娜", "刘洋"},
                                                                    {"陈静", "杨磊"}}));
    EXPECT_EQ(again->mainTableView()->numberOfRowsInSection(0), 4);
    server.release("list");
    ASSERT_TRUE(waitForList(again, 2));
    EXPECT_EQ(title(*again), "北京市6人");

    // Back, and at once the AMap picker takes the shared map: the customer
    // map's pending fill (0.5 s after its answer) leaves the picker's map
    // alone, though the customer map is still alive.
    setListReply(LoopbackServer::json(kCustomers));
    auto third = pushCustomerMap(place);
    ASSERT_TRUE(waitForList(third, 3));
    pop();
    auto picker = PXAMapLocationViewController::create();
    navigation()->pushViewController(picker, false);
    runUntilIdle();
    ASSERT_EQ(holder->superview(), picker->view().get());
    advance(0.5);
    EXPECT_TRUE(holder->allAnnotationsArray().empty());
    for (auto& a : holder->qvMapView()->annotations())
        EXPECT_FALSE(std::dynamic_pointer_cast<QVPointAnnotation>(a)) << "a customer pin on the picker's map";
    EXPECT_TRUE(third) << "kept alive by the test";
}

// Opened without a place, the screen asks the position service where the
// device is, has the geocoder name the city and asks for that place's list:
// first after a failed attempt that the user tries again where the home
// screen found the device, then after the device moved to another city.
TEST_F(CustomerMapTest, WithoutAPlaceTheListFollowsTheDevicesAddress) {
    constexpr double kShanghaiLat = 31.230400, kShanghaiLng = 121.473700;
    launchAndLocate();  // the home screen found the device in Beijing
    auto holder = QVMapDisplayView::mapDisplayView();
    // The list asked for: city and the GCJ-02 position of the device's fix.
    auto expectAskedFor = [&](const char* city, double lat, double lng) {
        std::map<std::string, std::string> form;
        for (auto& r : server.requests())
            if (r.path == kCityList) {
                form.clear();
                for (auto& [k, v] : r.formItems()) form[k] = v;
            }
        const kit::LocationCoordinate2D gcj = kit::CoordinateConverter::wgs84ToGcj02({lat, lng});
        EXPECT_EQ(form["city"], city);
        EXPECT_NEAR(std::stod(form["lat"]), gcj.latitude, 1e-4);
        EXPECT_NEAR(std::stod(form["lng"]), gcj.longitude, 1e-4);
        // The geocoder was asked at the fix itself (WGS-84).
        auto geocodes = requestsTo("/reverse");
        ASSERT_FALSE(geocodes.empty());
        EXPECT_NEAR(std::stod(geocodes.back().queryItem("lat").value_or("0")), lat, 1e-6);
        EXPECT_NEAR(std::stod(geocodes.back().queryItem("lon").value_or("0")), lng, 1e-6);
    };

    // Nothing is asked before the device is found; then the position fails.
    auto screen = pushCustomerMap(std::nullopt);
    advance(0.5);
    EXPECT_EQ(listRequests(), 0u);
    EXPECT_FALSE(screen->addressDict());
    source().pushError(kit::LocationError::Network);
    runUntilIdle();
    EXPECT_EQ(listRequests(), 0u) << "no place, no request";
    EXPECT_TRUE(screen->dataArray().empty());
    EXPECT_EQ(title(*screen), "客户地图");
    EXPECT_EQ(emptyStateText(*screen), "无法获取你的位置 / 重试");
    EXPECT_TRUE(showsImage(screen->defaultView()->imageView()->image(), "location_failed_bg"));

    // Again, and the device is found where it was.
    ASSERT_TRUE(driver->tap(*screen->defaultView()->commitBtn()));
    EXPECT_TRUE(screen->isLoading());
    EXPECT_FALSE(kit::ProgressHUD::allHUDsForView(*screen->view()).empty()) << "正在加载...";
    runUntilIdle();
    pushFix(kBeijingLat, kBeijingLng);
    ASSERT_TRUE(waitForList(screen, 1));
    expectAskedFor("北京市", kBeijingLat, kBeijingLng);
    ASSERT_TRUE(screen->addressDict());
    EXPECT_EQ(*screen->addressDict()->find("City"), kit::Value("北京市"));
    EXPECT_EQ(title(*screen), "北京市6人");
    EXPECT_EQ(headers(*screen), (std::vector<std::string>{"地址在北京市的客户", "可能在北京市的客户"}));
    EXPECT_EQ(rows(*screen), (std::vector<std::vector<std::string>>{{"张伟", "+", "王芳", "李娜", "刘洋"},
                                                                     {"陈静", "杨磊"}}));
    EXPECT_EQ(emptyStateText(*screen), "<none>");
    advance(0.5);
    EXPECT_TRUE(kit::ProgressHUD::allHUDsForView(*screen->view()).empty()) << "gone with the answer";
    EXPECT_EQ(holder->allAnnotationsArray().size(), 3u);
    EXPECT_EQ(holder->locationCityName(), std::optional<std::string>("北京市"));
    ASSERT_TRUE(cached());
    EXPECT_EQ(cached()->size(), 2u);
    pop();

    // In Shanghai: the cached list shows while the device is looked for,
    // then the new city's list replaces it.
    server.reply("GET", "/reverse", LoopbackServer::json(R"({"lat":"31.2304","lon":"121.4737","name":"南京东路",
        "display_name":"南京东路, 黄浦区, 上海市, 中国",
        "address":{"road":"南京东路","suburb":"黄浦区","city":"上海市","country":"中国","country_code":"cn"}})"));
    setListReply(LoopbackServer::json(R"({"result":{
        "address":[
          {"cSid":301,"fullName":"周杰","city":"上海市","district":"黄浦区","street":"南京东路100号",
           "distance":0.9,"coordinates":[121.4836,31.2391]},
          {"cSid":302,"fullName":"吴倩","city":"上海市","street":"中山东一路","distance":1.6,
           "coordinates":[121.4905,31.2397]}],
        "mobile":[{"cSid":401,"fullName":"郑爽"}],
        "location":{"lat":31.2284,"lng":121.4781}}})"));
    auto again = pushCustomerMap(std::nullopt);
    advance(0.5);
    EXPECT_EQ(rows(*again), (std::vector<std::vector<std::string>>{{"张伟", "王芳", "李娜", "刘洋"},
                                                                    {"陈静", "杨磊"}}));
    EXPECT_EQ(listRequests(), 1u);
    pushFix(kShanghaiLat, kShanghaiLng);
    ASSERT_TRUE(waitForList(again, 2));
    expectAskedFor("上海市", kShanghaiLat, kShanghaiLng);
    EXPECT_EQ(again->cityNameStr(), std::optional<std::string>("上海市"));
    EXPECT_EQ(title(*again), "上海市3人");
    EXPECT_EQ(headers(*again), (std::vector<std::string>{"地址在上海市的客户", "可能在上海市的客户"}));
    EXPECT_EQ(rows(*again), (std::vector<std::vector<std::string>>{{"周杰", "+", "吴倩"}, {"郑爽"}}));
    advance(0.5);
    EXPECT_EQ(holder->allAnnotationsArray().size(), 2u);
    EXPECT_EQ(holder->locationCityName(), std::optional<std::string>("上海市"));
    ASSERT_TRUE(cached());
    EXPECT_EQ(cached()->front().get("customerDataArray")->asArray()->size(), 2u);
    pop();
}

// The empty list: what it says and what its button does.
TEST_F(CustomerMapTest, EmptyListsExplainThemselves) {
    struct Case {
        const char* what;
        std::string network;
        bool locationServices;
        const char* image;
        const char* text;
        const char* button;  // "" = no button
    };
    const std::vector<Case> cases = {
        {"network off", "none", true, "network_default_bg", "当前网络不佳", "重试"},
        {"no customers", "wifi", true, "map_default_bg", "快去拓展客户吧", ""},
        {"location off", "wifi", false, "location_failed_bg", "无法获取你的位置", "去设置"},
    };
    kit::Dictionary place{{"City", "北京市市辖区"}, {"latitude", "39.9087"}, {"longitude", "116.3975"}};
    launchAndLocate();
    setListReply(LoopbackServer::json(R"({"result":{"address":[],"mobile":[],"location":{}}})"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A cache from an earlier visit goes when an answer is empty (a
        // failed request would keep it on show).
        QVFileManager::sharedInstance()->deleteFileWithFileName(Screen::kCacheName);
        if (c.network != "none") QVFileManager::sharedInstance()->writeToFileWithArray(
            kit::Value(kit::Array{kit::Value(kit::Dictionary{{"Cell", "CustomerCell"},
                                                             {"customerDataArray", kit::Array{kit::Dictionary{{"fullName", "旧"}}}},
                                                             {"isAddress", false}})}),
            Screen::kCacheName, nullptr);
        kit::NetworkStatus::set(*kit::NetworkStatus::parse(c.network));
        settings().set("device.locationServicesEnabled", kit::Value(c.locationServices));
        std::size_t before = listRequests();
        auto screen = pushCustomerMap(place);
        advance(0.5);
        // Without a network the request fails without reaching the server.
        ASSERT_TRUE(waitForList(screen, c.network == "none" ? before : before + 1));
        EXPECT_EQ(title(*screen), "客户地图");
        EXPECT_EQ(screen->cityNameStr(), std::optional<std::string>("北京市"));
        EXPECT_FALSE(QVFileManager::sharedInstance()->readFileArray(Screen::kCacheName,
                                                                    kit::AppHome::shared().documents()));
        auto empty = screen->defaultView();
        ASSERT_TRUE(empty);
        EXPECT_EQ(screen->mainTableView()->tableFooterView(), empty);
        EXPECT_EQ(empty->titleLabel()->text(), std::optional<std::string>(c.text));
        EXPECT_TRUE(showsImage(empty->imageView()->image(), c.image));
        const bool hasButton = *c.button != 0;
        ASSERT_TRUE(empty->commitBtn() || !hasButton);
        if (empty->commitBtn()) {
            EXPECT_EQ(empty->commitBtn()->titleForState(kit::ControlState::Normal).value_or(""), c.button);
        }
        if (std::string(c.what) == "location off") {
            // To the settings page; the next return to the foreground asks
            // again, once.
            auto& app = kit::Application::shared();
            std::size_t opened = app.openedURLs().size();
            ASSERT_TRUE(driver->tap(*empty->commitBtn()));
            ASSERT_EQ(app.openedURLs().size(), opened + 1);
            EXPECT_EQ(app.openedURLs().back(), kit::Application::openSettingsURLString);
            EXPECT_TRUE(screen->isCanRefresh());
            advance(0.3);  // "正在加载..." hides after 0.25 s
            std::size_t asked = listRequests();
            app.enterBackground();
            app.enterForeground();
            ASSERT_TRUE(waitForList(screen, asked + 1));
            app.enterBackground();
            app.enterForeground();
            advance(0.5);
            runUntilIdle();
            EXPECT_EQ(listRequests(), asked + 1) << "refreshes only once";
            EXPECT_FALSE(screen->isCanRefresh());
        }
        pop();
    }
}

// Replies with nulls are cached without them; malformed ones show the empty
// state and never reach the map.
TEST_F(CustomerMapTest, NullAndMalformedReplies) {
    kit::Dictionary place{{"City", "北京市"}, {"latitude", "39.9087"}, {"longitude", "116.3975"}};
    launchAndLocate();
    setListReply(LoopbackServer::json(R"({"result":{
        "address":[{"cSid":1,"fullName":"赵敏","street":null,"distance":null,"coordinates":[116.39,39.91]},null],
        "mobile":null,"location":null}})"));
    auto screen = pushCustomerMap(place);
    advance(0.5);
    ASSERT_TRUE(waitForList(screen, 1));
    EXPECT_EQ(screen->dataArray().size(), 1u);
    // The null element is no customer: no blank row, not counted.
    ASSERT_TRUE(screen->customerAddressArray());
    EXPECT_EQ(screen->customerAddressArray()->size(), 1u);
    EXPECT_EQ(screen->mainTableView()->numberOfRowsInSection(0), 2) << "the customer and its action row";
    EXPECT_EQ(title(*screen), "北京市1人");
    auto cached = QVFileManager::sharedInstance()->readFileArray(Screen::kCacheName, kit::AppHome::shared().documents());
    ASSERT_TRUE(cached) << "a reply with nulls is still cached";
    const kit::Array& entries = *cached->front().get("customerDataArray")->asArray();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].getString("fullName") ? *entries[0].getString("fullName") : "", "赵敏");
    EXPECT_FALSE(entries[0].get("street"));
    advance(0.5);
    EXPECT_EQ(QVMapDisplayView::mapDisplayView()->allAnnotationsArray().size(), 1u);
    pop();

    // An answer without customers says so; an answer that is no list at
    // all is a failure and offers to try again.
    struct Case {
        const char* what;
        const char* body;
        const char* emptyState;
    };
    const std::vector<Case> cases = {
        {"fields of the wrong types", R"({"result":{"address":"x","mobile":5,"location":[]}})", "快去拓展客户吧"},
        {"a result that is no dictionary", R"({"result":"oops"})", "当前网络不佳"},
        {"no JSON at all", "<html>", "当前网络不佳"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVFileManager::sharedInstance()->deleteFileWithFileName(Screen::kCacheName);
        setListReply(LoopbackServer::json(c.body));
        std::size_t before = listRequests();
        auto bad = pushCustomerMap(place);
        advance(0.5);
        ASSERT_TRUE(waitForList(bad, before + 1));
        EXPECT_TRUE(bad->dataArray().empty());
        EXPECT_EQ(title(*bad), "客户地图");
        ASSERT_TRUE(bad->defaultView());
        EXPECT_EQ(bad->defaultView()->titleLabel()->text(), std::optional<std::string>(c.emptyState));
        advance(0.5);
        EXPECT_TRUE(QVMapDisplayView::mapDisplayView()->allAnnotationsArray().empty());
        pop();
    }
}

}  // namespace

namespace {

// The screen on its own: what it takes from odd places and what it leaves
// behind when it goes.
class CustomerMapScreenTest : public CustomerMapTest {};

TEST_F(CustomerMapScreenTest, OddPlacesRowsAndReleaseLeaveNothingBehind) {
    launchAndLocate();
    auto& centre = kit::NotificationCenter::defaultCenter();
    const std::size_t observers = centre.observerCount(kit::Application::didBecomeActiveNotification);
    {
        // A "City" that is no text counts as "": no request, the empty title.
        auto screen = pushCustomerMap(kit::Dictionary{{"City", 5}, {"latitude", "39.9"}});
        advance(0.5);
        runUntilIdle();
        EXPECT_EQ(screen->cityNameStr(), std::optional<std::string>(""));
        EXPECT_EQ(title(*screen), "客户地图");
        EXPECT_EQ(centre.observerCount(kit::Application::didBecomeActiveNotification), observers + 1);
        EXPECT_EQ(centre.observerCount(Screen::kSyncNotification), 1u);
        EXPECT_FALSE(screen->automaticallyAdjustsScrollViewInsets());
        // A reply that opens a row, then a close of a row whose next entry is
        // a customer: the customer stays.
        screen->setCityCustomerDict(kit::Dictionary{
            {"address", kit::Array{kit::Dictionary{{"cSid", 1}, {"fullName", "甲"}},
                                   kit::Dictionary{{"cSid", 2}, {"fullName", "乙"}}}}});
        screen->mainTableView()->reloadData();
        screen->closedAttachedCell(nullptr, kit::IndexPath{0, 0});
        EXPECT_EQ(rows(*screen), (std::vector<std::vector<std::string>>{{"甲", "乙"}}));
        screen->didSelectRowAtIndexPath(*screen->mainTableView(), kit::IndexPath{0, 0});
        EXPECT_EQ(rows(*screen), (std::vector<std::vector<std::string>>{{"甲", "+", "乙"}}));
        // A rebuild of the sections forgets the open row.
        screen->setupAddressAndMobileData();
        EXPECT_FALSE(screen->lastIndexPath());
        // A pin tap whose row is gone by the time it would open does nothing.
        screen->didSelectCustomerIndexOnMap(1);
        screen->setCityCustomerDict(kit::Dictionary{});
        screen->mainTableView()->reloadData();
        advance(0.3);
        EXPECT_TRUE(screen->dataArray().empty());
        // Gone with a pin selection and a map fill pending.
        screen->didSelectCustomerIndexOnMap(0);
        screen->displayCustomerMap();
        pop();
    }
    runUntilIdle();
    advance(1);
    EXPECT_EQ(centre.observerCount(kit::Application::didBecomeActiveNotification), observers);
    EXPECT_EQ(centre.observerCount(Screen::kSyncNotification), 0u);
    centre.post(Screen::kSyncNotification);
    EXPECT_EQ(Screen::configureAddressStreet("a", "b"), "ab");
    EXPECT_EQ(Screen::configureAddressStreet(std::nullopt, "b"), "b");
    EXPECT_EQ(Screen::configureAddressStreet("", std::nullopt), "");
}

}  // namespace

namespace {

TEST_F(CustomerMapScreenTest, AChosenCityAndTheTitleButton) {
    kit::Dictionary place = launchAndLocate();
    auto screen = pushCustomerMap(place);
    advance(0.5);
    ASSERT_TRUE(waitForList(screen, 1));
    ASSERT_TRUE(screen->lastIndexPath());
    // The title button closes the open row and forgets it.
    ASSERT_TRUE(driver->tap(*screen->titleButton()));
    EXPECT_TRUE(screen->isClickedCity());
    EXPECT_FALSE(screen->lastIndexPath());
    EXPECT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "王芳", "李娜", "刘洋"}));

    auto lastForm = [&] {
        std::map<std::string, std::string> form;
        for (auto& r : server.requests())
            if (r.path == kCityList) {
                form.clear();
                for (auto& [k, v] : r.formItems()) form[k] = v;
            }
        return form;
    };
    // The place's own city: asked with the place's position.
    int answers = 0;
    screen->didClickedCity(kit::Value(kit::Dictionary{{"city", "北京市"}}), [&](bool ok, const auto&) {
        EXPECT_TRUE(ok);
        ++answers;
    });
    ASSERT_TRUE(waitForList(screen, 2));
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(screen->isCurrentCity());
    EXPECT_EQ(lastForm()["city"], "北京市");
    EXPECT_NE(lastForm()["lat"], "0");
    EXPECT_EQ(screen->currentChooseCityDict().get("latitude")->description(), place.find("latitude")->description());
    EXPECT_EQ(title(*screen), "北京市6人");
    // Another city: asked unchanged, its rows show no distance; the map gets
    // its pins at once (no cache is written for a chosen city).
    QVFileManager::sharedInstance()->deleteFileWithFileName(Screen::kCacheName);
    screen->didClickedCity(kit::Value(kit::Dictionary{{"city", "上海市"}}), {});
    ASSERT_TRUE(waitForList(screen, 3));
    EXPECT_FALSE(screen->isCurrentCity());
    EXPECT_EQ(lastForm()["city"], "上海市");
    EXPECT_EQ(lastForm()["lat"], "0");
    EXPECT_EQ(title(*screen), "上海市6人");
    EXPECT_EQ(QVMapDisplayView::mapDisplayView()->allAnnotationsArray().size(), 3u);
    EXPECT_FALSE(QVFileManager::sharedInstance()->readFileArray(Screen::kCacheName, kit::AppHome::shared().documents()));
    auto cell = std::dynamic_pointer_cast<QVCityCustomerListTableViewCell>(
        screen->mainTableView()->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->distanceLabel()->isHidden());
    // A chosen city is asked again only after the title button was tapped.
    std::size_t before = listRequests();
    screen->setIsClickedCity(false);
    screen->refreshView();
    runUntilIdle();
    EXPECT_EQ(listRequests(), before);
}

}  // namespace

namespace {

// A refresh that fails (network off, a server error, the server down) keeps
// what is on show; with nothing on show it says that it failed and offers
// to try again, instead of "no customers".
TEST_F(CustomerMapTest, AFailedRefreshKeepsTheListOrSaysItFailed) {
    kit::Dictionary place = launchAndLocate();
    auto holder = QVMapDisplayView::mapDisplayView();
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::size_t requests;  // that reach the server per visit
        std::function<void()> mend;
    };
    const std::vector<Case> cases = {
        {"network off", [] { kit::NetworkStatus::set(*kit::NetworkStatus::parse("none")); }, 0,
         [] { kit::NetworkStatus::set(*kit::NetworkStatus::parse("wifi")); }},
        {"server error", [this] { setListReply(LoopbackServer::json(R"({"error":"busy"})", 500)); }, 1,
         [this] { setListReply(LoopbackServer::json(kCustomers)); }},
        {"server down", [this] { server.stop(); }, 0, nullptr},  // last: it stays down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fail();
        {
            SCOPED_TRACE("a cached list on show");
            cache(cachedCustomers());
            std::size_t before = listRequests();
            auto screen = pushCustomerMap(place);
            ASSERT_TRUE(waitForList(screen, before + c.requests));
            advance(0.5);  // the map fill
            EXPECT_EQ(rows(*screen), (std::vector<std::vector<std::string>>{{"张伟", "王芳", "李娜", "刘洋"},
                                                                             {"陈静", "杨磊"}}));
            EXPECT_EQ(headers(*screen), (std::vector<std::string>{"地址在北京市的客户", "可能在北京市的客户"}));
            EXPECT_EQ(title(*screen), "北京市6人");
            ASSERT_TRUE(screen->customerAddressArray());
            EXPECT_EQ(screen->customerAddressArray()->size(), 4u);
            EXPECT_EQ(holder->allAnnotationsArray().size(), 3u) << "the cached customers' pins";
            EXPECT_EQ(emptyStateText(*screen), "<none>");
            EXPECT_TRUE(cached()) << "a failure leaves the cache";
            pop();
        }
        {
            SCOPED_TRACE("nothing on show");
            cache(std::nullopt);
            std::size_t before = listRequests();
            auto screen = pushCustomerMap(place);
            ASSERT_TRUE(waitForList(screen, before + c.requests));
            advance(0.5);
            EXPECT_TRUE(screen->dataArray().empty());
            EXPECT_EQ(title(*screen), "客户地图");
            EXPECT_EQ(emptyStateText(*screen), "当前网络不佳 / 重试");
            EXPECT_TRUE(showsImage(screen->defaultView()->imageView()->image(), "network_default_bg"));
            if (c.mend) {
                // Mended: the button asks again and the list comes.
                c.mend();
                ASSERT_TRUE(driver->tap(*screen->defaultView()->commitBtn()));
                ASSERT_TRUE(waitForList(screen, before + c.requests + 1));
                EXPECT_EQ(title(*screen), "北京市6人");
                EXPECT_EQ(emptyStateText(*screen), "<none>");
                EXPECT_TRUE(cached());
            } else {
                // No place found at all: the screen says so.
                screen->setAddressDict(std::nullopt);
                screen->handleResultB(false, std::nullopt);
                EXPECT_EQ(emptyStateText(*screen), "无法获取你的位置 / 重试");
            }
            pop();
        }
    }
}

// Without server.base the request fails at once, before the map is filled.
TEST_F(CustomerMapTest, WithoutAServerTheCachedListStaysWhole) {
    settings().set("server.base", kit::Value(std::string()));
    kit::Dictionary place = launchAndLocate();
    cache(cachedCustomers());
    auto screen = pushCustomerMap(place);
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(listRequests(), 0u);
    EXPECT_EQ(headers(*screen), (std::vector<std::string>{"地址在北京市的客户", "可能在北京市的客户"}));
    EXPECT_EQ(title(*screen), "北京市6人");
    EXPECT_EQ(QVMapDisplayView::mapDisplayView()->allAnnotationsArray().size(), 3u);
    pop();
    cache(std::nullopt);
    auto bare = pushCustomerMap(place);
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(emptyStateText(*bare), "当前网络不佳 / 重试");
    pop();
}

// Customers without a position have no pin, so a customer's row and its pin
// are matched by the customer: 刘洋 comes after 李娜, who has no pin.
TEST_F(CustomerMapTest, ARowHighlightsItsOwnCustomersPin) {
    kit::Dictionary place = launchAndLocate();
    auto screen = pushCustomerMap(place);
    ASSERT_TRUE(waitForList(screen, 1));
    advance(0.5);
    auto holder = QVMapDisplayView::mapDisplayView();
    ASSERT_EQ(holder->allAnnotationsArray().size(), 3u);
    auto tapRow = [&](kit::IndexPath p) { tapCustomerRow(*screen, p); };
    ASSERT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "+", "王芳", "李娜", "刘洋"}));
    tapRow({0, 4});  // 刘洋
    ASSERT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "王芳", "李娜", "刘洋", "+"}));
    auto pin = pinView(3);
    ASSERT_TRUE(pin);
    EXPECT_EQ(holder->lastAnnotationView(), pin);
    EXPECT_TRUE(showsImage(pin->portrait(), "current_annotation"));
    EXPECT_TRUE(showsImage(pinView(0)->portrait(), "normal_annotation"));
    kit::LocationCoordinate2D centre = holder->qvMapView()->centerCoordinate();
    EXPECT_NEAR(centre.latitude, 39.913, 1e-6);
    EXPECT_NEAR(centre.longitude, 116.374, 1e-6);
    // 李娜 has no pin: the highlight goes, the map stays.
    tapRow({0, 2});
    EXPECT_TRUE(showsImage(pin->portrait(), "normal_annotation"));
    EXPECT_NEAR(holder->qvMapView()->centerCoordinate().longitude, 116.374, 1e-6);
    // And 刘洋's pin opens 刘洋's row.
    ASSERT_TRUE(driver->tap(*pin));
    advance(0.3);
    EXPECT_EQ(rows(*screen)[0], (std::vector<std::string>{"张伟", "王芳", "李娜", "刘洋", "+"}));
}

}  // namespace
