// The navigation hand-off: one table over (choice, installed apps, street)
// -> the overlay shown, the URL opened, or the items handed to the maps app.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Log.h"
#include "kit/ui/ProgressHUD.h"
#include "location/QVMapNavOperate.h"
#include "shell/UiFixture.h"

namespace {

using Stop = kit::MapsHandOff::Stop;

// Collects the label text of every HUD on the window, in order, with "" for a HUD that has no
// text.
class QVMapNavOperateTest : public shelltest::UiFixture {
protected:
    std::vector<std::string> overlays() {
        std::vector<std::string> out;
        for (auto& hud : kit::ProgressHUD::allHUDsForView(*window)) out.push_back(hud->labelText().value_or(""));
        return out;
    }
};

TEST_F(QVMapNavOperateTest, ChoicesBecomeOverlaysUrlsOrMapItems) {
    struct Case {
        const char* name;
        std::string choice;
        std::vector<std::string> installed;
        std::optional<std::string> street;
        std::vector<std::string> overlays;
        std::optional<std::string> opened;
        std::vector<Stop> items;  // handed to the maps app
    };
    const std::string baidu = QVMapNavOperate::kBaiduChoice, amap = QVMapNavOperate::kAMapChoice,
                      apple = QVMapNavOperate::kAppleChoice;
    // An installed choice opens one URL with six-decimal coordinates and a percent-encoded
    // destination. A missing app shows one overlay and opens nothing. kAppleChoice hands two stops
    // to the maps app whatever is installed, and an empty street gives the default destination
    // name. Any other choice does nothing.
    const Case cases[] = {
        {"Baidu with a Chinese street", baidu, {"baidumap"}, std::string("人民路"), {},
         
         std::string("baidumap://map/direction?origin=latlng:39.900000,116.300000%7Cname:%E6%88%91%E7%9A%84%E4%BD%8D%E7%BD%AE&destination=latlng:31.200000,121.500000%7Cname:%E4%BA%BA%E6%B0%91%E8%B7%AF&mode=driving"), {}},
        {"Baidu with blanks and a bar in the street", baidu, {"baidumap"}, std::string("A Road|2"), {},
         
         std::string("baidumap://map/direction?origin=latlng:39.900000,116.300000%7Cname:%E6%88%91%E7%9A%84%E4%BD%8D%E7%BD%AE&destination=latlng:31.200000,121.500000%7Cname:A%20Road%7C2&mode=driving"), {}},
        {"Baidu missing: the overlay, nothing opens", baidu, {"iosamap"}, std::string("人民路"),
         {"你没有安装百度地图"}, std::nullopt, {}},
        {"AMap: a street with & cannot add parameters", amap, {"iosamap"}, std::string("x&dlat=0"), {},
         
         std::string("iosamap://path?sourceApplication=%E5%AE%9A%E4%BD%8D&sid=BGVIS1&slat=39.900000&slon=116.300000&sname=%E6%88%91%E7%9A%84%E4%BD%8D%E7%BD%AE&did=BGVIS2&dlat=31.200000&dlon=121.500000&dname=x%26dlat%3D0&dev=0&m=0&t=0"), {}},
        {"AMap missing, no street", amap, {}, std::nullopt, {"你没有安装高德地图"}, std::nullopt, {}},
        {"the system maps, empty street", apple, {}, std::string(""), {}, std::nullopt,
         {Stop{39.9, 116.3, std::string("我的位置")}, Stop{31.2, 121.5, std::string("终点")}}},
        {"the system maps, a street", apple, {"baidumap"}, std::string("人民路"), {}, std::nullopt,
         {Stop{39.9, 116.3, std::string("我的位置")}, Stop{31.2, 121.5, std::string("人民路")}}},
        {"another choice does nothing", "取消", {"baidumap", "iosamap"}, std::string("人民路"), {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the shared application, so openedURLs and mapsHandOffs start empty for each case.
        kit::SharedInstances::resetAll();  // a fresh application for each case
        show(std::make_shared<kit::ViewController>());
        kit::Array schemes;
        for (const auto& s : c.installed) schemes.push_back(kit::Value(s));
        // The schemes listed here decide which apps count as installed.
        settings().set("device.installedSchemes", kit::Value(schemes));

        // The origin is (39.9, 116.3) and the destination (31.2, 121.5), matching the
        // fixed-precision coordinates in the expected URLs.
        QVMapNavOperate().jumpToMap(c.choice, {39.9, 116.3}, {31.2, 121.5}, c.street);
        EXPECT_EQ(overlays(), c.overlays);
        auto& app = kit::Application::shared();
        if (c.opened) {
            ASSERT_EQ(app.openedURLs().size(), 1u);
            EXPECT_EQ(app.openedURLs()[0], *c.opened);
        } else {
            EXPECT_TRUE(app.openedURLs().empty());
        }
        if (c.items.empty()) {
            EXPECT_TRUE(app.mapsHandOffs().empty());
        } else {
            ASSERT_EQ(app.mapsHandOffs().size(), 1u);
            EXPECT_EQ(app.mapsHandOffs()[0].items, c.items);
            EXPECT_EQ(app.mapsHandOffs()[0].directionsMode, "driving");
            EXPECT_EQ(app.mapsHandOffs()[0].showsTraffic, true);
        }
        // Advances 2 seconds so this case's overlays are gone before the next case counts them.
        advance(2);  // the overlays hide
    }
    // The URL of a missing app is the same (the system opens nothing).
    EXPECT_EQ(QVMapNavOperate::urlFor(amap, {39.9, 116.3}, {31.2, 121.5}, QVMapNavOperate::destinationName(std::nullopt)),
              "iosamap://path?sourceApplication=%E5%AE%9A%E4%BD%8D&sid=BGVIS1&slat=39.900000&slon=116.300000&sname=%E6%88%91%E7%9A%84%E4%BD%8D%E7%BD%AE&did=BGVIS2&dlat=31.200000&dlon=121.500000&dname=%E7%BB%88%E7%82%B9&dev=0&m=0&t=0");
    // kAppleChoice has no URL; it goes through the maps hand-off instead.
    EXPECT_EQ(QVMapNavOperate::urlFor(apple, {39.9, 116.3}, {31.2, 121.5}, "x"), std::nullopt);
}

TEST_F(QVMapNavOperateTest, CoordinatesThatAreNotFiniteAreRefused) {
    show(std::make_shared<kit::ViewController>());
    settings().set("device.installedSchemes", kit::Value(kit::Array{kit::Value("baidumap")}));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    kit::LogCapture log;
    // Both the URL path and the hand-off path are tried, once with a NaN origin latitude and once
    // with an infinite destination longitude.
    for (const char* choice : {QVMapNavOperate::kBaiduChoice, QVMapNavOperate::kAppleChoice}) {
        QVMapNavOperate().jumpToMap(choice, {nan, 116.3}, {31.2, 121.5}, std::string("人民路"));
        QVMapNavOperate().jumpToMap(choice, {39.9, 116.3}, {31.2, inf}, std::string("人民路"));
    }
    auto& app = kit::Application::shared();
    // Even with the scheme installed, nothing is opened, nothing is handed off and no overlay is
    // shown; the refusal is only logged.
    EXPECT_TRUE(app.openedURLs().empty());
    EXPECT_TRUE(app.mapsHandOffs().empty());
    EXPECT_TRUE(overlays().empty());
    EXPECT_TRUE(log.contains("navigation: refused a route without finite coordinates"));
}

}  // namespace
