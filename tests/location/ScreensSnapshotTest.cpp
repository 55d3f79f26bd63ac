// The main screens as a user sees them, reached the way a user reaches them
// (loopback map services, the fake device, the manual clock), drawn by the
// renderer into PNGs (in $PLACETAG_SNAPSHOT_DIR, or beside the test program)
// and checked at a few pixels: inks where the texts are, the system's red
// where the screens put it, images where they belong.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "kit/photos/AssetTile.h"
#include "kit/photos/AssetsGridView.h"
#include "kit/photos/AssetsViewController.h"
#include "kit/photos/MultiPhotoPickerController.h"
#include "kit/render/Renderer.h"
#include "kit/render/Snapshot.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/LocalizedStrings.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/ParallaxHeader.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "location/HomeScreenTestSupport.h"
#include "location/PXAMapLocationViewController.h"
#include "location/PXGoogleLocationViewController.h"
#include "location/PXHotViewController.h"
#include "location/QVCustomerGeneralCell.h"
#include "location/QVMapDisplayView.h"
#include "location/QVSearchView.h"
#include "shell/PXHTTPRequestManager.h"

namespace {

using kit::Rect;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

// Request paths the loopback server answers in SetUp; each route gets one canned JSON reply,
// whatever query the screens send with it.
constexpr const char* kConvert = "/v3/assistant/coordinate/convert";
constexpr const char* kReGeo = "/v3/geocode/regeo";
constexpr const char* kPlaceText = "/v3/place/text";
constexpr const char* kSystemGeocode = "/reverse";
constexpr const char* kGoogleGeocode = "/maps/api/geocode/json";
constexpr const char* kNearby = "/maps/api/place/nearbysearch/json";

// Two device fixes: the Beijing one is used for the home screen and the AMap picker, the Sydney
// one for the Google picker under English.
constexpr double kBeijingLat = 39.990464, kBeijingLng = 116.474000;
constexpr double kSydneyLat = -33.856784, kSydneyLng = 151.215297;

// Reply served on kSystemGeocode, with a place name, a display name and an address split into
// parts.
constexpr const char* kBeijingAddress = R"({"lat":"39.9918","lon":"116.4807","name":"望京",
    "display_name":"望京, 阜通东大街, 朝阳区, 北京市, 中国",
    "address":{"road":"阜通东大街","suburb":"朝阳区","city":"北京市","country":"中国","country_code":"cn"}})";
// The regeo reply carries three POIs, which is why the AMap picker test expects exactly three
// rows; "city" is an empty array rather than a string.
constexpr const char* kRegeo = R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
    "formatted_address":"北京市朝阳区","addressComponent":{"country":"中国","province":"北京市",
    "city":[],"citycode":"010","district":"朝阳区","adcode":"110105"},"pois":[
    {"id":"a","name":"方恒国际中心","type":"t","distance":"10","location":"116.480724,39.989584","address":"阜通东大街6号"},
    {"id":"b","name":"望京SOHO","type":"t","distance":"20","location":"116.481488,39.990464","address":"望京街10号"},
    {"id":"c","name":"阜通地铁站","type":"t","distance":"30","location":"116.483000,39.993000","address":"阜通东大街"}]}})";
// Two keyword results, matching the search overlay's wait for searchArray().size() == 2.
constexpr const char* kKeywordReply = R"({"status":"1","count":"2","pois":[
    {"name":"颐和园","address":"新建宫门路19号","location":"116.275000,39.999000"},
    {"name":"颐和园北宫门","address":"颐和园路","location":"116.270000,40.003000"}]})";
constexpr const char* kGoogleGeocodeReply = R"({"status":"OK","results":[{
    "formatted_address":"Bennelong Point, Sydney NSW 2000","geometry":{"location":{"lat":-33.857,"lng":151.215}}}]})";
// Two nearby places, matching the two rows the Google picker test checks.
constexpr const char* kCameraPlaces = R"({"status":"OK","results":[
    {"geometry":{"location":{"lat":-33.8601,"lng":151.2101}},"name":"Circular Quay","formatted_address":"Circular Quay, Sydney NSW"},
    {"geometry":{"location":{"lat":-33.8612,"lng":151.2123}},"name":"Customs House","formatted_address":"31 Alfred St, Sydney NSW"}]})";
// Three hot places, matching the hot list's wait for three entries and the three rows it checks.
constexpr const char* kHotList = R"({"code":0,"result":{"list":[
    {"id":1,"nameCn":"外滩","nameEn":"The Bund","latitude":"31.2400","longitude":"121.4900"},
    {"id":2,"nameCn":"维多利亚港","nameEn":"Victoria Harbour","latitude":"22.2930","longitude":"114.1694"},
    {"id":3,"nameCn":"悉尼歌剧院","nameEn":"Sydney Opera House","latitude":"-33.8568","longitude":"151.2153"}]}})";

// Channel values 0..255 taken from one pixel word; alpha is not kept.
struct Rgb {
    int r, g, b;
};

// Red is bits 16–23, green 8–15 and blue 0–7, and the top byte is ignored; e.g. 0x00F90700 gives r
// 249, g 7, b 0.
Rgb colourOf(std::uint32_t w) {
    return Rgb{static_cast<int>((w >> 16) & 0xff), static_cast<int>((w >> 8) & 0xff), static_cast<int>(w & 0xff)};
}
// The colour at point (x, y) of a rendering at scale 2.
Rgb at(const kit::Pixels& p, double x, double y) {
    // Points become pixels by doubling and truncating, so (2, 81) reads pixel (4, 162); unlike
    // count, nothing here clamps to the picture.
    return colourOf(p.at(static_cast<int>(x * 2), static_cast<int>(y * 2)));
}
// Pixels in a rectangle (points, clipped to the picture) that pick chooses.
template <typename Pick>
int count(const kit::Pixels& p, Rect r, Pick pick) {
    int n = 0;
    // Edges are doubled and truncated; low edges clamp at 0 and high edges at the picture size, so
    // a rectangle partly off-screen counts only its visible part. For example, Rect(-5, 0, 10, 10)
    // covers pixel columns 0..9. A rectangle wholly outside the picture counts 0.
    const int x0 = std::max(0, static_cast<int>(r.minX() * 2)), y0 = std::max(0, static_cast<int>(r.minY() * 2));
    const int x1 = std::min(p.width, static_cast<int>(r.maxX() * 2));
    const int y1 = std::min(p.height, static_cast<int>(r.maxY() * 2));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (pick(colourOf(p.at(x, y)))) ++n;
    return n;
}
// Loose thresholds so anti-aliased edges still count. Since isInk needs every channel under 160,
// the bar's red (r 249) is never ink, and white text on red never counts as ink either.
bool isRed(Rgb c) { return c.r > 200 && c.g < 80 && c.b < 80; }
bool isInk(Rgb c) { return c.r < 160 && c.g < 160 && c.b < 160; }
bool isWhite(Rgb c) { return c.r > 245 && c.g > 245 && c.b > 245; }
bool isNotWhite(Rgb c) { return !isWhite(c); }
// The window rectangle of a view.
Rect inWindow(const kit::View& v) { return v.convertRectTo(v.bounds(), nullptr); }

std::string snapshotDir() {
    std::error_code ec;
    // A set, non-empty variable wins; a failure to create the directory stays in ec, so it shows
    // up later as a failed writePNG.
    if (const char* dir = std::getenv("PLACETAG_SNAPSHOT_DIR"); dir && *dir) {
        std::filesystem::create_directories(dir, ec);
        return dir;
    }
    // Otherwise the running program's directory via /proc/self/exe, and the working directory if
    // that link cannot be read.
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) return program.parent_path().string();
    return std::filesystem::current_path().string();
}

class ScreensSnapshotTest : public hometest::HomeScreenTest {
protected:
    // The base SetUp runs first. Both map services and the app server are then pointed at the
    // loopback server, and a reply is registered for each route, so every request the screens make
    // is answered locally. Only server.base gets a trailing slash.
    void SetUp() override {
        HomeScreenTest::SetUp();
        settings().set("services.google.geocodeBase", kit::Value(server.baseURL()));
        settings().set("server.base", kit::Value(server.baseURL() + "/"));
        settings().set("server.user", kit::Value("placetag-device"));
        settings().set("server.token", kit::Value("tok-5f1c9e0a7d3b42e8"));
        server.reply("GET", kConvert,
                     LoopbackServer::json(R"({"status":"1","info":"ok","infocode":"10000","locations":"116.480724,39.991755"})"));
        server.reply("GET", kReGeo, LoopbackServer::json(kRegeo));
        server.reply("GET", kPlaceText, LoopbackServer::json(kKeywordReply));
        server.reply("GET", kSystemGeocode, LoopbackServer::json(kBeijingAddress));
        server.reply("GET", kGoogleGeocode, LoopbackServer::json(kGoogleGeocodeReply));
        server.reply("GET", kNearby, LoopbackServer::json(kCameraPlaces));
        server.reply("POST", PXHotViewController::kHotListPath, LoopbackServer::json(kHotList));
        // The second POST route answers with an empty list.
        server.reply("POST", PXHotViewController::kListPath, LoopbackServer::json(R"({"result":{"list":[]}})"));
    }
    void TearDown() override {
        HomeScreenTest::TearDown();
    }

    // Writes the window to name.png and hands back its pixels.
    kit::Pixels snapshot(const std::string& name) {
        // Settling and laying out first, so that both the PNG and the pixels show the finished
        // screen. The PNG is written separately, and the window is rendered again at scale 2; 750
        // pixels is 375 points doubled.
        driver->settle();
        window->layoutIfNeeded();
        const std::string path = snapshotDir() + "/" + name + ".png";
        EXPECT_TRUE(kit::Snapshot::writePNG(*window, path));
        std::cout << name << " snapshot: " << path << std::endl;
        kit::Pixels shot = kit::Renderer::renderWindow(*window, 2.0);
        EXPECT_EQ(shot.width, 750);
        return shot;
    }

    void homeScreenFindsTheDevice() {
        // Waits until the place line no longer shows the localized "locate" text. An ASSERT
        // failure in this void helper only returns from the helper, which is why callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        pushFix(kBeijingLat, kBeijingLng);
        ASSERT_TRUE(waitFor([&] { return placeLine() != kit::localizedString("locate"); }));
        driver->settle();
    }
    template <typename Screen>
    std::shared_ptr<Screen> open(const kit::View& button) {
        // The tap pushes a screen, and advancing the manual clock by the transition duration
        // completes the push. A top controller of another type casts to null, and every caller
        // asserts against that.
        EXPECT_TRUE(driver->tap(button));
        advance(kit::kTransitionDuration);
        driver->settle();
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }
    template <typename Picker>
    bool waitForRows(const Picker& picker) {
        // Waits for more than one row rather than an exact count, so callers check the count
        // themselves where it matters.
        bool ok = waitFor([&] { return picker.customerList().size() > 1; });
        driver->settle();
        return ok;
    }
    // The list rows on screen: title and subtitle ink, the check mark red
    // on the chosen row only.
    void expectPlaceRows(const kit::Pixels& shot, kit::TableView& table, std::size_t rows) {
        // Lays the table out so cellForRowAtIndexPath returns positioned cells. A missing cell
        // stops the loop through the ASSERT.
        table.layoutIfNeeded();
        for (std::size_t row = 0; row < rows; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            auto cell = std::dynamic_pointer_cast<QVCustomerGeneralCell>(
                table.cellForRowAtIndexPath(kit::IndexPath::forRow(long(row), 0)));
            ASSERT_TRUE(cell);
            EXPECT_GT(count(shot, inWindow(*cell->titleLabel()), isInk), 30);
            EXPECT_GT(count(shot, inWindow(*cell->subTitleLabel()), isInk), 30);
            const int red = count(shot, inWindow(*cell->iconImageArrowView()), isRed);
            if (row == 0)
                EXPECT_GT(red, 10);
            else
                EXPECT_EQ(red, 0);
        }
    }
    // The red bar behind the status bar and the title.
    static void expectRedBar(const kit::Pixels& shot) {
        // One point in the status bar and two in the title bar, at y 62. Each must be exactly 249,
        // 7, 0, so any blending or tint on the bar fails the check.
        for (auto [x, y] : {std::pair{10.0, 5.0}, std::pair{110.0, 62.0}, std::pair{262.0, 62.0}}) {
            Rgb c = at(shot, x, y);
            EXPECT_TRUE(c.r == 249 && c.g == 7 && c.b == 0) << x << "," << y << ": " << c.r << " " << c.g << " " << c.b;
        }
    }
};

TEST_F(ScreensSnapshotTest, HomeScreenThroughThePhotoPickerToTheSavedMessage) {
    ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice());
    // Photos of a camera's proportions, larger than a tile.
    for (int i = 1; i <= 5; ++i)
        phototest::writeFile(library.file("DSC_000" + std::to_string(i) + ".JPG"), phototest::makeJpeg(400, 300));

    // The photo picker's grid: thumbnails in every tile, three chosen.
    ASSERT_TRUE(driver->tap(*tiles().back()));
    // Tapping the last tile, the add tile, presents the picker modally, hence
    // presentedViewController rather than the top of the stack.
    advance(kit::kTransitionDuration);
    auto picker = std::dynamic_pointer_cast<kit::MultiPhotoPickerController>(navigation->presentedViewController());
    ASSERT_TRUE(picker);
    auto grid = picker->assetsViewController();
    ASSERT_TRUE(grid);
    // Waits until the visible thumbnails are drawn and none are pending, otherwise the tiles would
    // render blank.
    ASSERT_TRUE(waitFor([&] { return grid->visibleThumbnailsShown() && grid->pendingThumbnails() == 0; }));
    driver->settle();
    // The first three items with an asset become chosen and the rest become others; items without
    // an asset are skipped.
    std::vector<std::shared_ptr<kit::AssetTile>> chosen, others;
    for (std::size_t item = 0; item < grid->gridView()->itemCount(); ++item) {
        auto asset = grid->assetForItem(item);
        if (!asset) continue;
        auto tile = grid->gridView()->tileForItem(item);
        ASSERT_TRUE(tile);
        (chosen.size() < 3 ? chosen : others).push_back(tile);
    }
    ASSERT_EQ(chosen.size(), 3u);
    // Each tap selects one tile, leaving three selected.
    for (auto& tile : chosen) ASSERT_TRUE(driver->tap(*tile));
    kit::Pixels pickerShot = snapshot("screen-photo-picker");
    expectRedBar(pickerShot);
    // The test photos are mid grey (not white): each tile shows its picture.
    for (auto& tile : chosen) EXPECT_GT(count(pickerShot, inWindow(*tile), isNotWhite), 2000);
    for (auto& tile : others) EXPECT_GT(count(pickerShot, inWindow(*tile), isNotWhite), 2000);
    // White items on the red bar: the way back to the albums and "完成".
    auto bar = picker->navigationBar();
    ASSERT_TRUE(bar->rightView());
    EXPECT_GT(count(pickerShot, inWindow(*bar->rightView()), isWhite), 20);
    std::shared_ptr<kit::View> back = bar->leftView();
    // Without a leftView, the back control is the first Button subview that is neither the right
    // view nor the title label.
    for (auto& v : bar->subviews())
        if (!back && v != bar->rightView() && v != bar->titleLabel() && std::dynamic_pointer_cast<kit::Button>(v)) back = v;
    ASSERT_TRUE(back);
    EXPECT_GT(count(pickerShot, inWindow(*back), isWhite), 20);
    // No pixel is strongly blue, i.e. b > 200 with r < 100.
    EXPECT_EQ(count(pickerShot, inWindow(*back), [](Rgb c) { return c.b > 200 && c.r < 100; }), 0) << "no blue";

    // Tapping the right item hands the three selected assets to the home screen.
    ASSERT_TRUE(driver->tap(*picker->navigationBar()->rightView()));
    advance(kit::kTransitionDuration);
    driver->settle();
    ASSERT_EQ(home->assets().size(), 3u);

    // The home screen: red bar, three photo tiles and the add tile, the
    // address on the translucent strip, the red finish button.
    kit::Pixels homeShot = snapshot("screen-home");
    expectRedBar(homeShot);
    auto grid3 = tiles();
    ASSERT_EQ(grid3.size(), 4u);
    // Three columns over 375 points gives a side of 125. Tile i therefore sits at x = 125·(i%3)
    // and y = 64 + 125·(i/3), so the add tile is at (0, 189). The picture check below insets 2
    // points each side from y 125, giving 121×62 points, or 242×124 = 30008 pixels. Needing over
    // 30000 of them non-white means the picture fills nearly the whole band.
    const double side = 375.0 / 3;
    for (std::size_t i = 0; i < 4; ++i) {
        const Rect frame = inWindow(*grid3[i]);
        EXPECT_NEAR(frame.minX(), side * double(i % 3), 0.5);
        EXPECT_NEAR(frame.minY(), 64 + side * double(i / 3), 0.5);
    }
    // Below the strip the photo tiles show their pictures, filling them.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_GT(count(homeShot, Rect(side * double(i) + 2, 125, side - 4, 62), isNotWhite), 30000) << "tile " << i;
    // The place line: ink on the reddish strip, over the tiles.
    EXPECT_GT(count(homeShot, inWindow(*home->locationLabel()), isInk), 40);
    // Point (2, 81) lies on the strip at the left edge, and red must exceed green there by more
    // than 40.
    Rgb strip = at(homeShot, 2, 81);
    EXPECT_GT(strip.r, strip.g + 40) << "the strip tints red";
    EXPECT_GT(count(homeShot, inWindow(*home->locateButton()), isNotWhite), 50) << "the locate image";
    // The add tile shows its image.
    EXPECT_GT(count(homeShot, inWindow(*grid3[3]), isNotWhite), 50);
    const Rect finish = inWindow(*home->finishButton());
    // The finish button's top is 80 points above the 667-point bottom.
    EXPECT_NEAR(finish.minY(), 667 - 80, 0.5);
    // Sampled 8 points in from the left edge at mid-height, which must be the exact bar red.
    Rgb finishColour = at(homeShot, finish.minX() + 8, finish.midY());
    EXPECT_TRUE(finishColour.r == 249 && finishColour.g == 7 && finishColour.b == 0);
    EXPECT_GT(count(homeShot, finish, isWhite), 20) << "the white title";

    // Saved: the success overlay over the home screen, its text white on dark.
    ASSERT_TRUE(tapFinish());
    ASSERT_TRUE(waitForSave());
    driver->settle();
    auto huds = kit::ProgressHUD::allHUDsForView(*window);
    ASSERT_FALSE(huds.empty());
    // The HUD only reaches full opacity after its animation duration, and the panel checks need it
    // opaque.
    advance(kit::ProgressHUD::kAnimationDuration);  // faded in
    kit::Pixels savedShot = snapshot("screen-home-saved");
    const Rect hudRect = inWindow(*huds.back());
    EXPECT_GT(count(savedShot, hudRect, isWhite), 100) << "the message";
    // Dark means all channels under 80, stricter than isInk.
    EXPECT_GT(count(savedShot, hudRect, [](Rgb c) { return c.r < 80 && c.g < 80 && c.b < 80; }), 1000)
        << "the dark panel";
    letOverlaysHide();
}

TEST_F(ScreensSnapshotTest, AMapPickerWithItsPlacesThenTheSearchOverlay) {
    ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice());
    // A fix was already pushed for the home screen; the picker still shows its spinner until the
    // next fix below.
    auto picker = open<PXAMapLocationViewController>(*home->chooseButton());
    ASSERT_TRUE(picker);
    // Before the first fix: the grey spinner turns in the list's area.
    kit::Pixels loading = snapshot("screen-amap-picker-loading");
    auto spinner = picker->indicatorView();
    ASSERT_TRUE(spinner && spinner->isAnimating());
    const Rect spin = inWindow(*spinner);
    // The spinner must not sit above the table's top edge.
    EXPECT_GE(spin.minY(), inWindow(*picker->tableView()).minY());
    EXPECT_GT(count(loading, spin, isNotWhite), 20);

    pushFix(kBeijingLat, kBeijingLng);
    ASSERT_TRUE(waitForRows(*picker));
    ASSERT_EQ(picker->customerList().size(), 3u);

    kit::Pixels shot = snapshot("screen-amap-picker");
    expectRedBar(shot);
    ASSERT_NO_FATAL_FAILURE(expectPlaceRows(shot, *picker->tableView(), 3));
    // The centre pin in the middle of the map, red on the neutral grid.
    auto holder = picker->holder();
    ASSERT_TRUE(holder);
    const Rect map = inWindow(*holder);
    // A 44-point-wide column down the middle of the map, its full height, must hold more than 100
    // red pixels.
    EXPECT_GT(count(shot, Rect(map.midX() - 22, map.minY(), 44, map.height()), isRed), 100) << "the pin";
    // A 60×30 patch near the map's bottom-left corner.
    EXPECT_GT(count(shot, Rect(map.minX(), map.maxY() - 40, 60, 30), isNotWhite), 20) << "the map grid";
    // The search bar over the map's top edge, with its placeholder.
    EXPECT_GT(count(shot, inWindow(*picker->commonSearchBar()), isInk), 20);

    // The search overlay with the keyword's results.
    driver->tap(*picker->commonSearchBar());
    // The tap's result is not checked; the search state is checked here instead.
    ASSERT_TRUE(picker->isSearching());
    auto overlay = picker->qvSearchView();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(driver->typeText("颐和园"));
    ASSERT_TRUE(waitFor([&] { return overlay->searchArray().size() == 2; }));
    kit::Pixels search = snapshot("screen-search-overlay");
    auto table = overlay->mainTableView();
    table->layoutIfNeeded();
    for (long row = 0; row < 2; ++row) {
        auto cell = table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0));
        ASSERT_TRUE(cell) << row;
        EXPECT_GT(count(search, inWindow(*cell), isInk), 200) << "row " << row;
    }
    auto bar = overlay->qvSearchBar();
    ASSERT_TRUE(bar && bar->cancelButton());
    EXPECT_GT(count(search, inWindow(*bar), isInk), 40) << "the typed keyword";
    // The cancel button takes the bar's red tint.
    EXPECT_GT(count(search, inWindow(*bar->cancelButton()), isRed), 30);
    // The same no-blue rule as the picker's back item.
    EXPECT_EQ(count(search, inWindow(*bar->cancelButton()), [](Rgb c) { return c.b > 200 && c.r < 100; }), 0);
}

TEST_F(ScreensSnapshotTest, GooglePickerWithItsPlaces) {
    // English is set before the fix, and the Sydney fix is pushed again once the picker is on top.
    // The two rows checked match kCameraPlaces.
    useLanguage("en");
    pushFix(kSydneyLat, kSydneyLng);
    driver->settle();
    auto picker = open<PXGoogleLocationViewController>(*home->chooseButton());
    ASSERT_TRUE(picker);
    pushFix(kSydneyLat, kSydneyLng);
    ASSERT_TRUE(waitForRows(*picker));
    kit::Pixels shot = snapshot("screen-google-picker");
    expectRedBar(shot);
    ASSERT_NO_FATAL_FAILURE(expectPlaceRows(shot, *picker->tableView(), 2));
}

TEST_F(ScreensSnapshotTest, HotPlacesList) {
    // Opened through the custom view of the home screen's right bar item, with no fix pushed.
    auto list = open<PXHotViewController>(*home->navigationItem()->rightBarButtonItem()->customView());
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return list->locationsArray().size() == 3; }));
    kit::Pixels shot = snapshot("screen-hot-list");
    expectRedBar(shot);
    auto table = list->mainTableView();
    table->layoutIfNeeded();
    for (long row = 0; row < 3; ++row) {
        auto cell = table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0));
        ASSERT_TRUE(cell) << row;
        EXPECT_GT(count(shot, inWindow(*cell), isInk), 200) << "row " << row;
    }
    EXPECT_GT(count(shot, inWindow(*list->mainSearchBar()), isInk), 20);

    // Typed text shows in the field, and none of it under the header's title.
    auto field = list->mainSearchBar();
    // Ink in the untouched field from the first shot is the baseline; typing must add more than 30
    // ink pixels.
    const int emptyFieldInk = count(shot, inWindow(*field), isInk);
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(driver->typeText("temple"));
    kit::Pixels typed = snapshot("screen-hot-list-typing");
    EXPECT_GT(count(typed, inWindow(*field), isInk), emptyFieldInk + 30) << "the typed text is drawn";
    auto title = list->headerView()->headerTitleLabel();
    const Rect label = inWindow(*title);
    const kit::Size text = title->sizeThatFits(label.size);
    // A band across the label's full width, as tall as the fitted text and centred in the label.
    // For example, a 44-point label with 20-point text gives a band from minY + 12, 20 points
    // tall.
    const Rect titleText(label.minX(), label.minY() + (label.height() - text.height) / 2, label.width(), text.height);
    EXPECT_GT(count(typed, titleText, isWhite), 100) << "the title is drawn";
    EXPECT_EQ(count(typed, titleText, isInk), 0) << "no typed text under the title";
}

TEST_F(ScreensSnapshotTest, TimeOutAlertOverThePicker) {
    auto picker = open<PXAMapLocationViewController>(*home->chooseButton());
    ASSERT_TRUE(picker);
    // Sixty seconds of manual clock in three steps, with no fix pushed, before the alert is
    // expected.
    advance(20);
    advance(20);
    advance(20);
    auto alert = kit::AlertView::topAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->tag(), PXLocationBaseViewController::kTimeOutAlertTag);
    kit::Pixels shot = snapshot("screen-timeout-alert");
    // The dimmed screen around a light panel in the middle with the texts.
    Rgb corner = at(shot, 5, 400);
    EXPECT_LT(corner.r, 200) << "dimmed";
    Rgb middle = at(shot, 187, 333);
    EXPECT_GT(middle.r, 200);
    // A rectangle around the panel's middle, holding its title, message and buttons.
    EXPECT_GT(count(shot, Rect(60, 250, 255, 170), isInk), 200) << "title, message and buttons";
}

TEST_F(ScreensSnapshotTest, EmptyStateWhenLocationServicesAreOff) {
    // The device is set up with false before the picker opens.
    configureDevice(false);
    auto picker = open<PXAMapLocationViewController>(*home->chooseButton());
    ASSERT_TRUE(picker);
    runUntilIdle();
    // Closes whatever alerts the run raised without animation, so the snapshot shows the empty
    // state beneath them.
    for (auto& alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    kit::Pixels shot = snapshot("screen-empty-state");
    auto empty = picker->defaultView();
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->superview()) << "the table footer";
    // The image, the grey title and the red-outlined button, inside the
    // table's area and below the map.
    const Rect table = inWindow(*picker->tableView());
    const Rect button = inWindow(*empty->commitBtn());
    EXPECT_GE(button.minY(), table.minY());
    EXPECT_LE(button.maxY(), table.maxY());
    EXPECT_GT(count(shot, button, isRed), 100);
    // Grey is taken as any pixel with r under 230.
    EXPECT_GT(count(shot, inWindow(*empty->titleLabel()), [](Rgb c) { return c.r < 230; }), 10);
}

}  // namespace
