// The nearby-merchants map, as a user would reach it if a screen opened it:
// home screen -> "hot" -> hot list -> nearbyMessageMap() (the one step no
// user can take) -> the deals offers as pins -> a pin's bubble with its
// picture -> a bubble near the edge moves the map -> a fix and the location
// button: catering places around the device -> the device's own dot shows
// its address -> back. One loopback server stands for the deals service,
// its picture host and the AMap services; time is the manual clock. The
// map with its pins and an open bubble is written to a PNG in the build
// folder (or $PLACETAG_SNAPSHOT_DIR).

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "kit/foundation/Log.h"
#include "kit/location/CoordinateConverter.h"
#include "kit/maps/AMapView.h"
#include "kit/maps/MapCalloutView.h"
#include "kit/net/HttpSession.h"
#include "kit/render/Snapshot.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "location/CustomAnnotationView.h"
#include "location/HomeScreenTestSupport.h"
#include "location/PXHotViewController.h"
#include "location/PXNearbyMapViewControlle.h"
#include "location/QVMapDisplayView.h"
#include "shell/PXHTTPRequestManager.h"

namespace {

using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

constexpr const char* kDealsPath = "/group/v1/deal/select/position/39.983478,116.318049/cate/1";
constexpr const char* kPlaceAround = "/v3/place/around";
constexpr const char* kReGeo = "/v3/geocode/regeo";

// The fixed request's query, as the deals service's own client signs it
// (made-up values of the right forms).
std::string dealsQuery() {
    std::string campaign(699, 'A');
    for (std::size_t i = 0; i < campaign.size(); i += 7) campaign[i] = '_';
    const std::string uuid = "0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9";
    return std::string("__skck=09d2b1c5e0f3a4b6c7d8e9f0a1b2c3d4&__skcy=kQ3vX9mZ2pL7wR4tY8uI1oE6aS0%3D") +
           "&__skno=5B1C9E2A-7D3F-4A8B-9C6E-1F2A3B4C5D6E&__skts=1436506547.123456&__skua=7f9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c" +
           "&__vhost=api.deals.example.com&ci=1&client=iphone&distance=2051" +
           "&fields=slug%2Ccate%2Csubcate%2Crdplocs%2Cimgurl%2Ctitle%2Csmstitle%2Cprice%2Cbrandname%2Cmname%2Crating"
           "%2Crate-count%2Capplelottery%2Cid" +
           "&limit=30&movieBundleVersion=100&msid=5B1C9E2A-7D3F-4A8B-9C6E-1F2A3B4C5D6E2015-07-10-13-12345" +
           "&mypos=39.983478%2C116.318049&offset=0&sort=defaults&ste=_b0&userid=12345&utm_campaign=" + campaign +
           "&utm_content=" + uuid + "&utm_medium=iphone&utm_source=AppStore&utm_term=5.7&uuid=" + uuid +
           "&version_name=5.7";
}

// Three offers: one without places, one priced 25 with "w.h" twice in its
// picture address (GCJ-02 places, as the deals service answers).
std::string dealsReply(const std::string& pictures) {
    return R"({"data":[
      {"id":1,"mname":"北京烤鸭店","price":25,"imgurl":")" + pictures + R"(/picture/w.h/duck.w.h.png",
       "rdplocs":[{"lat":39.999000,"lng":116.340000}]},
      {"id":2,"mname":"没有地址的店","price":9.9,"imgurl":")" + pictures + R"(/picture/w.h/none.png","rdplocs":[]},
      {"id":3,"mname":"中关村面馆","price":18,"imgurl":")" + pictures + R"(/picture/w.h/noodles.png",
       "rdplocs":[{"lat":39.970000,"lng":116.295000}]}]})";
}

// A PNG of the size the path asks for ("/picture/104.63/...").
Reply picture(const RecordedRequest& request) {
    int w = 0, h = 0;
    if (std::sscanf(request.path.c_str(), "/picture/%d.%d/", &w, &h) != 2 || w <= 0 || h <= 0 || w > 512 || h > 512)
        return LoopbackServer::text("bad size", "text/plain", 400);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.85, 0.45, 0.1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0.9, 0.6);
    cairo_arc(cr, w / 2.0, h / 2.0, h / 3.0, 0, 2 * 3.14159265);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(s);
    return LoopbackServer::text(png, "image/png");
}

constexpr const char* kCatering = R"({"status":"1","info":"OK","infocode":"10000","count":"2","pois":[
    {"id":"c1","name":"海淀小馆","type":"餐饮服务;中餐厅;中餐厅","location":"116.330000,39.990000","address":"中关村大街27号"},
    {"id":"c2","name":"清华园餐厅","type":"餐饮服务;中餐厅;中餐厅","location":"116.305000,39.978000","address":"成府路1号"}]})";
constexpr const char* kRegeo = R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
    "formatted_address":"北京市海淀区中关村大街27号","addressComponent":{"country":"中国","province":"北京市",
    "city":[],"citycode":"010","district":"海淀区","adcode":"110108"},"pois":[]}})";

std::string snapshotDir() {
    if (const char* dir = std::getenv("PLACETAG_SNAPSHOT_DIR"); dir && *dir) return dir;
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) return program.parent_path().string();
    return std::filesystem::current_path().string();
}

class NearbyMerchantsJourneyTest : public hometest::HomeScreenTest {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        settings().set("server.base", kit::Value(server.baseURL() + "/"));
        settings().set("server.user", kit::Value("placetag-device"));
        settings().set("server.token", kit::Value("tok-5f1c9e0a7d3b42e8"));
        settings().set(PXNearbyMapViewControlle::kAroundURLSetting,
                       kit::Value(server.url(std::string(kDealsPath) + "?" + dealsQuery())));
        server.reply("POST", PXHotViewController::kHotListPath, LoopbackServer::json(R"({"result":{"list":[]}})"));
        server.on("GET", kDealsPath, [this](const RecordedRequest&) {
            Reply r = LoopbackServer::text(dealsReply(server.baseURL()), "text/html");
            std::lock_guard<std::mutex> lock(mutex);
            r.gate = dealsGate;
            return r;
        });
        for (const char* p : {"/picture/104.63/duck.104.63.png", "/picture/104.63/none.png", "/picture/104.63/noodles.png"})
            server.on("GET", p, picture);
        server.reply("GET", kPlaceAround, LoopbackServer::json(kCatering));
        server.reply("GET", kReGeo, LoopbackServer::json(kRegeo));
    }
    void TearDown() override {
        server.release("deals");
        HomeScreenTest::TearDown();
    }

    std::shared_ptr<PXNearbyMapViewControlle> openNearbyMap() {
        EXPECT_TRUE(driver->tap(*home->navigationItem()->rightBarButtonItem()->customView()));
        advance(kit::kTransitionDuration);
        driver->settle();
        auto list = std::dynamic_pointer_cast<PXHotViewController>(navigation->topViewController());
        EXPECT_TRUE(list) << "the hot list is on top";
        if (!list) return nullptr;
        list->nearbyMessageMap();
        advance(kit::kTransitionDuration);
        driver->settle();
        return std::dynamic_pointer_cast<PXNearbyMapViewControlle>(navigation->topViewController());
    }
    // The pin view of an annotation (on screen).
    std::shared_ptr<CustomAnnotationView> pinView(kit::AMapView& map, const kit::Annotation* a) {
        return std::dynamic_pointer_cast<CustomAnnotationView>(map.viewForAnnotation(a));
    }
    // A user's drag that brings the coordinate to the point of the map.
    void dragTo(kit::AMapView& map, kit::LocationCoordinate2D c, kit::Point target) {
        kit::Point now = map.convertCoordinate(c, &map);
        ASSERT_TRUE(map.panGestureRecognizer()->pan(map.annotationLayer(), {target.x - now.x, target.y - now.y}));
        driver->settle();
    }

    // Read on the server's thread.
    std::mutex mutex;
    std::string dealsGate;
};

TEST_F(NearbyMerchantsJourneyTest, OffersBubblesCateringPlacesAndTheDevicesAddress) {
    auto screen = openNearbyMap();
    ASSERT_TRUE(screen) << "the nearby-merchants map is on top";
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    auto map = screen->mapView();
    EXPECT_EQ(map->userTrackingMode(), kit::UserTrackingMode::Follow);
    EXPECT_TRUE(map->showsUserLocation());

    // The deals request goes out with its escapes removed.
    ASSERT_TRUE(waitFor([&] { return screen->annotations().size() == 3; })) << "three merchant pins";
    auto deals = requestsTo(kDealsPath);
    ASSERT_EQ(deals.size(), 1u);
    EXPECT_NE(deals[0].query.find("fields=slug,cate,subcate,rdplocs,imgurl,"), std::string::npos);
    EXPECT_NE(deals[0].query.find("&mypos=39.983478,116.318049&"), std::string::npos);
    EXPECT_NE(deals[0].query.find("__skcy=kQ3vX9mZ2pL7wR4tY8uI1oE6aS0=&"), std::string::npos);
    auto duck = std::dynamic_pointer_cast<XWMAAroundAnnotation>(screen->annotations()[0]);
    auto none = std::dynamic_pointer_cast<XWMAAroundAnnotation>(screen->annotations()[1]);
    auto noodles = std::dynamic_pointer_cast<XWMAAroundAnnotation>(screen->annotations()[2]);
    ASSERT_TRUE(duck && none && noodles);
    EXPECT_EQ(duck->title(), "北京烤鸭店");
    EXPECT_EQ(duck->subtitle(), "25元");
    EXPECT_EQ(none->subtitle(), "9.9元");
    EXPECT_EQ(none->coordinate().latitude, PXNearbyMapViewControlle::kDefaultPosition.latitude);
    EXPECT_EQ(none->coordinate().longitude, PXNearbyMapViewControlle::kDefaultPosition.longitude);
    EXPECT_EQ(map->annotations().size(), 3u);

    // The user brings the pins into the middle of the map and taps one: its
    // bubble opens above it and loads the picture with the size filled in.
    ASSERT_NO_FATAL_FAILURE(dragTo(*map, duck->coordinate(), {187, 420}));
    auto duckView = pinView(*map, duck.get());
    ASSERT_TRUE(duckView) << "the pin is on screen";
    ASSERT_TRUE(driver->tap(*duckView));
    ASSERT_TRUE(duckView->isSelected());
    auto bubble = duckView->calloutView();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->superview(), duckView.get());
    EXPECT_EQ(bubble->frame().size, (kit::Size{200, 70}));
    EXPECT_EQ(bubble->frame().maxY(), 0) << "its lower edge on the pin's callout offset";
    EXPECT_EQ(bubble->titleLabel()->text(), "北京烤鸭店");
    EXPECT_EQ(bubble->subtitleLabel()->text(), "25元");
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/picture/104.63/duck.104.63.png").empty(); }))
        << "every w.h replaced";
    ASSERT_TRUE(waitFor([&] {
        auto image = bubble->imageView()->image();
        return image && image->size().width == 104;
    })) << "the picture replaces the placeholder";
    driver->settle();

    // A tap on the bubble reaches it (it lies outside the pin's bounds).
    {
        kit::LogCapture log;
        ASSERT_TRUE(driver->tap(*bubble->subtitleLabel()));
        EXPECT_TRUE(log.contains("title:北京烤鸭店"));
        EXPECT_TRUE(duckView->isSelected());
    }

    // The map with its pins and the open bubble, for looking at.
    const std::string path = snapshotDir() + "/nearby-merchants-map.png";
    ASSERT_TRUE(kit::Snapshot::writePNG(*window, path));
    std::cout << "nearby-merchants map snapshot: " << path << std::endl;

    // A pin near the right edge: the map moves so that its bubble ends
    // exactly 8 points inside.
    ASSERT_NO_FATAL_FAILURE(dragTo(*map, noodles->coordinate(), {map->bounds().width() - 20, 300}));
    auto noodlesView = pinView(*map, noodles.get());
    ASSERT_TRUE(noodlesView);
    ASSERT_TRUE(driver->tap(*noodlesView));
    EXPECT_FALSE(duckView->isSelected());
    EXPECT_EQ(bubble->superview(), nullptr) << "deselecting takes the bubble off";
    advance(kit::AMapView::kAnimationDuration);
    driver->settle();
    noodlesView = pinView(*map, noodles.get());
    ASSERT_TRUE(noodlesView && noodlesView->calloutView());
    kit::Rect inMap = noodlesView->convertRectTo(noodlesView->calloutView()->frame(), map.get());
    EXPECT_NEAR(inMap.maxX(), map->bounds().width() - 8, 0.5);
    EXPECT_EQ(noodlesView->calloutView()->subtitleLabel()->text(), "18元");

    // A fix, then the location button: follow mode and a catering search
    // around the fix's GCJ-02 position, whose places replace the pins.
    const kit::LocationCoordinate2D fix{39.982500, 116.312200};
    pushFix(fix.latitude, fix.longitude);
    ASSERT_TRUE(screen->currentLocation());
    EXPECT_EQ(map->userTrackingMode(), kit::UserTrackingMode::None) << "the drags stopped following";
    ASSERT_TRUE(driver->tap(*screen->locationBtn()));
    EXPECT_EQ(map->userTrackingMode(), kit::UserTrackingMode::Follow);
    ASSERT_TRUE(waitFor([&] { return screen->annotations().size() == 2; })) << "two catering pins";
    auto around = requestsTo(kPlaceAround);
    ASSERT_EQ(around.size(), 1u);
    EXPECT_EQ(around[0].queryItem("keywords"), "餐饮");
    kit::LocationCoordinate2D gcj = kit::CoordinateConverter::wgs84ToGcj02(fix);
    auto location = around[0].queryItem("location").value_or("");
    double lng = 0, lat = 0;
    ASSERT_EQ(std::sscanf(location.c_str(), "%lf,%lf", &lng, &lat), 2) << location;
    EXPECT_NEAR(lat, gcj.latitude, 1e-5);
    EXPECT_NEAR(lng, gcj.longitude, 1e-5);
    EXPECT_EQ(screen->pois().size(), 2u);
    EXPECT_EQ(map->annotations().size(), 2u) << "no merchant pin is left";
    EXPECT_EQ(screen->annotations()[0]->title(), "海淀小馆");
    EXPECT_EQ(screen->annotations()[0]->subtitle(), "中关村大街27号");
    advance(kit::AMapView::kAnimationDuration);
    driver->settle();

    // A catering pin reuses a pin view: it shows no merchant's picture.
    auto cateringView = pinView(*map, screen->annotations()[0].get());
    ASSERT_TRUE(cateringView);
    EXPECT_EQ(cateringView->xwAnnotation(), nullptr);

    // A tap on the device's dot: reverse geocode, then its callout shows the
    // province (the city is empty for Beijing) and the address.
    auto dot = map->viewForAnnotation(map->userLocation().get());
    ASSERT_TRUE(dot) << "the device's dot is on screen";
    ASSERT_TRUE(driver->tap(*dot));
    ASSERT_TRUE(waitFor([&] { return map->userLocation()->title().has_value(); }));
    EXPECT_EQ(map->userLocation()->title(), "北京市");
    EXPECT_EQ(map->userLocation()->subtitle(), "北京市海淀区中关村大街27号");
    auto regeo = requestsTo(kReGeo);
    ASSERT_FALSE(regeo.empty());
    driver->settle();
    ASSERT_TRUE(map->calloutView());
    EXPECT_EQ(map->calloutView()->titleLabel()->text(), "北京市");

    // Back to the hot list.
    ASSERT_TRUE(driver->tap(*screen->backBtn()));
    advance(kit::kTransitionDuration);
    driver->settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<PXHotViewController>(navigation->topViewController()));
}

TEST_F(NearbyMerchantsJourneyTest, AReplyAfterTheScreenLeftDoesNothing) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        dealsGate = "deals";
    }
    std::weak_ptr<PXNearbyMapViewControlle> weak;
    {
        auto screen = openNearbyMap();
        ASSERT_TRUE(screen);
        weak = screen;
        ASSERT_TRUE(waitFor([&] { return !requestsTo(kDealsPath).empty(); }));
        ASSERT_TRUE(driver->tap(*screen->backBtn()));
        advance(kit::kTransitionDuration);
        driver->settle();
    }
    runUntilIdle();
    EXPECT_TRUE(weak.expired()) << "nothing keeps the popped screen";
    kit::LogCapture log;
    server.release("deals");
    ASSERT_TRUE(waitFor([&] { return kit::HttpSession::shared().activeTransfers() == 0; }));
    runUntilIdle();
    EXPECT_FALSE(log.contains("地图：获取附近商家成功"));
}

TEST_F(NearbyMerchantsJourneyTest, WithoutTheDealsAddressTheFailureIsLoggedAndTheMapStaysEmpty) {
    settings().set(PXNearbyMapViewControlle::kAroundURLSetting, kit::Value(""));
    kit::LogCapture log;
    auto screen = openNearbyMap();
    ASSERT_TRUE(screen);
    runUntilIdle();
    EXPECT_TRUE(log.contains("地图：获取附近商家失败:services.deals.aroundURL is not set"));
    EXPECT_TRUE(requestsTo(kDealsPath).empty());
    EXPECT_TRUE(screen->annotations().empty());
    // Before any fix the location button only switches to follow mode.
    screen->mapView()->setUserTrackingMode(kit::UserTrackingMode::None);
    ASSERT_TRUE(driver->tap(*screen->locationBtn()));
    EXPECT_TRUE(log.contains("search failed"));
    EXPECT_EQ(screen->mapView()->userTrackingMode(), kit::UserTrackingMode::Follow);
}

}  // namespace
