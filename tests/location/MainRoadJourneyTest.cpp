// Whole journeys from the home screen, as a user goes: photos picked through
// the home screen's own photo picker, a place chosen in the real place
// pickers or the hot-places list, the place line, and the photos saved with
// the place's position read back from the stored files. One loopback server
// stands for every web service (map services and the own server), the device
// position comes from the fake position source, and time is the manual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "devserver/DevServer.h"
#include "devserver/SampleData.h"
#include "kit/foundation/Format.h"
#include "kit/location/CoordinateConverter.h"
#include "kit/maps/AMapView.h"
#include "kit/maps/GoogleMapView.h"
#include "kit/photos/AssetsViewController.h"
#include "kit/photos/MultiPhotoPickerController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/LocalizedStrings.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/ProgressHUD.h"
#include "location/HomeScreenTestSupport.h"
#include "location/PXAMapLocationViewController.h"
#include "location/PXGoogleLocationViewController.h"
#include "location/PXHotViewController.h"
#include "location/QVMapDisplayView.h"
#include "location/QVSearchView.h"
#include "support/PickerJourney.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/PlacesAPIClient.h"

namespace {

using hometest::Photo;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::Reply;
using testsupport::searchFor;
using testsupport::tapRow;
using testsupport::waitForFirstRow;
using Place = std::shared_ptr<QVCustomerSettingAreaItem>;

// ---- The services ----

// AMap: conversion, reverse geocode, keyword search.
constexpr const char* kConvert = "/v3/assistant/coordinate/convert";
constexpr const char* kReGeo = "/v3/geocode/regeo";
constexpr const char* kPlaceText = "/v3/place/text";
// The system geocoder, the Google geocoder and Google Places.
constexpr const char* kSystemGeocode = "/reverse";
constexpr const char* kGoogleGeocode = "/maps/api/geocode/json";
constexpr const char* kNearby = "/maps/api/place/nearbysearch/json";

// The device in Beijing and what the conversion service makes of it.
constexpr double kBeijingLat = 39.990464, kBeijingLng = 116.474000;
constexpr const char* kConverted = "116.480724,39.991755";
// The device in Sydney, where the Google geocoder puts the camera's place,
// and the location text of the places around it.
constexpr double kSydneyLat = -33.856784, kSydneyLng = 151.215297;
constexpr const char* kAtCamera = "-33.857000,151.215000";

constexpr const char* kBeijingAddress = R"({"lat":"39.9918","lon":"116.4807","name":"望京",
    "display_name":"望京, 阜通东大街, 朝阳区, 北京市, 中国",
    "address":{"road":"阜通东大街","suburb":"朝阳区","city":"北京市","country":"中国","country_code":"cn"}})";

std::string amapPoi(const std::string& name, const std::string& location) {
    return R"({"id":"x","name":")" + name + R"(","type":"t","distance":"10","location":")" + location +
           R"(","address":")" + name + R"(路"})";
}
std::string regeoReply(const std::string& pois) {
    return R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
        "formatted_address":"北京市朝阳区","addressComponent":{"country":"中国","province":"北京市",
        "city":[],"citycode":"010","district":"朝阳区","adcode":"110105"},"pois":[)" +
           pois + "]}}";
}
const std::string kAroundFix = amapPoi("方恒国际中心", "116.480724,39.989584") + "," +
                               amapPoi("望京SOHO", "116.481488,39.990464") + "," +
                               amapPoi("阜通地铁站", "116.483000,39.993000");
const std::string kAroundDrag =
    amapPoi("拖动后的地点", "116.470000,39.991000") + "," + amapPoi("拖动后的第二处", "116.471000,39.992000");
const std::string kAroundPick =
    amapPoi("颐和园", "116.275000,39.999000") + "," + amapPoi("昆明湖", "116.276000,39.998000");
// The keyword search's one place (GCJ-02, as every AMap answer).
constexpr const char* kKeywordReply = R"({"status":"1","count":"1","pois":[
    {"name":"颐和园","address":"新建宫门路19号","location":"116.275000,39.999000"}]})";

constexpr const char* kGoogleGeocodeReply = R"({"status":"OK","results":[{
    "formatted_address":"Bennelong Point, Sydney NSW 2000","geometry":{"location":{"lat":-33.857,"lng":151.215}}}]})";
constexpr const char* kCameraPlaces = R"({"status":"OK","results":[
    {"geometry":{"location":{"lat":-33.8601,"lng":151.2101}},"name":"Circular Quay","formatted_address":"Circular Quay, Sydney NSW"},
    {"geometry":{"location":{"lat":-33.8612,"lng":151.2123}},"name":"Customs House","formatted_address":"31 Alfred St, Sydney NSW"}]})";

// The own server: the hot list, and the places by name.
constexpr const char* kUser = "placetag-device";
constexpr const char* kToken = "tok-5f1c9e0a7d3b42e8";
constexpr const char* kHotList = R"({"code":0,"result":{"list":[
    {"id":1,"nameCn":"外滩","nameEn":"The Bund","latitude":"31.2400","longitude":"121.4900"},
    {"id":2,"nameCn":"维多利亚港","nameEn":"Victoria Harbour","latitude":"22.2930","longitude":"114.1694"},
    {"id":3,"nameCn":"悉尼歌剧院","nameEn":"Sydney Opera House","latitude":"-33.8568","longitude":"151.2153"}]}})";
constexpr const char* kByName = R"({"result":{"list":[
    {"id":2,"nameCn":"维多利亚港","nameEn":"Victoria Harbour","latitude":"22.2930","longitude":"114.1694"}]}})";

// Metres between two coordinates close to each other.
double metresBetween(kit::LocationCoordinate2D a, kit::LocationCoordinate2D b) {
    constexpr double kMetresPerDegree = 111320;
    const double kPi = std::acos(-1.0);
    double north = (a.latitude - b.latitude) * kMetresPerDegree;
    double east = (a.longitude - b.longitude) * kMetresPerDegree * std::cos(a.latitude * kPi / 180);
    return std::hypot(north, east);
}

// A record's coordinate texts, read the way every reader reads them (at
// single precision, then widened).
kit::LocationCoordinate2D recordCoordinate(const QVCustomerSettingAreaItem& place) {
    return {double(std::stof(place.latitude.value_or("nan"))), double(std::stof(place.longitude.value_or("nan")))};
}

class MainRoadJourneyTest : public hometest::HomeScreenTest {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        settings().set("services.google.geocodeBase", kit::Value(server.baseURL()));
        settings().set("server.base", kit::Value(server.baseURL() + "/"));
        settings().set("server.user", kit::Value(kUser));
        settings().set("server.token", kit::Value(kToken));
        server.reply("GET", kConvert,
                     LoopbackServer::json(std::string(R"({"status":"1","info":"ok","infocode":"10000","locations":")") +
                                          kConverted + R"("})"));
        server.on("GET", kReGeo, [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            Reply reply = LoopbackServer::json(regeoReply(regeoPois));
            reply.gate = lookupGate;
            return reply;
        });
        server.reply("GET", kPlaceText, LoopbackServer::json(kKeywordReply));
        server.reply("GET", kSystemGeocode, LoopbackServer::json(kBeijingAddress));
        server.reply("GET", kGoogleGeocode, LoopbackServer::json(kGoogleGeocodeReply));
        server.on("GET", kNearby, [this](const RecordedRequest& request) {
            std::lock_guard<std::mutex> lock(mutex);
            Reply reply = LoopbackServer::json(request.queryItem("location") == kAtCamera
                                                   ? cameraPlaces
                                                   : std::string(R"({"status":"ZERO_RESULTS","results":[]})"));
            reply.gate = lookupGate;
            return reply;
        });
        server.reply("POST", PXHotViewController::kHotListPath, LoopbackServer::json(kHotList));
        server.on("POST", PXHotViewController::kListPath, [](const RecordedRequest& request) {
            for (const auto& [key, value] : request.formItems())
                if (key == "name" && value == "维多利亚港") return LoopbackServer::json(kByName);
            return LoopbackServer::json(R"({"result":{"list":[]}})");
        });
    }
    void TearDown() override {
        HomeScreenTest::TearDown();
    }

    void answerRegeoWith(const std::string& pois) {
        std::lock_guard<std::mutex> lock(mutex);
        regeoPois = pois;
    }
    void answerCameraWith(const std::string& places) {
        std::lock_guard<std::mutex> lock(mutex);
        cameraPlaces = places;
    }
    // The places of the map's lookups (AMap reverse geocode, Google Places)
    // wait on this gate from now on; "" answers them at once again.
    void holdLookupsAt(const std::string& gate) {
        std::lock_guard<std::mutex> lock(mutex);
        lookupGate = gate;
    }

    // The device's first fix reaches the home screen's position service; its
    // address lands on the place line.
    void homeScreenFindsTheDevice(double latitude, double longitude) {
        pushFix(latitude, longitude);
        ASSERT_TRUE(waitFor([&] { return placeLine() != kit::localizedString("locate"); }))
            << "the home screen shows the device's address";
        driver->settle();
    }

    // Through the add tile and the multi-photo picker: n library photos
    // chosen one by one, then "完成".
    void pickPhotos(int n) {
        std::vector<std::string> paths;
        for (const Photo& photo : libraryPhotos(n))
            paths.push_back(std::get<std::shared_ptr<kit::PhotoAsset>>(photo)->path());
        ASSERT_TRUE(driver->tap(*tiles().back())) << "the add tile";
        advance(kit::kTransitionDuration);
        auto picker =
            std::dynamic_pointer_cast<kit::MultiPhotoPickerController>(navigation->presentedViewController());
        ASSERT_TRUE(picker) << "the photo picker is presented";
        auto grid = picker->assetsViewController();
        ASSERT_TRUE(grid) << "opened on the camera roll";
        ASSERT_TRUE(waitFor([&] { return grid->visibleThumbnailsShown() && grid->pendingThumbnails() == 0; }));
        driver->settle();
        for (const std::string& path : paths) {
            std::shared_ptr<kit::AssetTile> tile;
            for (std::size_t item = 0; item < grid->gridView()->itemCount(); ++item)
                if (auto asset = grid->assetForItem(item); asset && asset->path() == path)
                    tile = grid->gridView()->tileForItem(item);
            ASSERT_TRUE(tile) << path << " is on screen";
            ASSERT_TRUE(driver->tap(*tile));
        }
        auto done = picker->navigationBar()->rightView();
        ASSERT_TRUE(done);
        ASSERT_TRUE(driver->tap(*done));
        advance(kit::kTransitionDuration);
        driver->settle();
        ASSERT_FALSE(navigation->presentedViewController());
        ASSERT_EQ(home->assets().size(), std::size_t(n));
        ASSERT_EQ(tiles().size(), std::size_t(n) + 1);
        ASSERT_TRUE(home->finishButton()->isEnabled());
    }

    // Taps a button of the home screen and answers the screen pushed on top.
    template <typename Screen>
    std::shared_ptr<Screen> open(const kit::View& button) {
        EXPECT_TRUE(driver->tap(button));
        advance(kit::kTransitionDuration);
        driver->settle();
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }
    std::shared_ptr<kit::View> hotItem() { return home->navigationItem()->rightBarButtonItem()->customView(); }

    // A bar item of the screen on top; then the pop runs to its end.
    void tapBarItem(const std::shared_ptr<kit::BarButtonItem>& item) {
        ASSERT_TRUE(item && item->customView());
        ASSERT_TRUE(driver->tap(*item->customView()));
        advance(kit::kTransitionDuration);
        driver->settle();
    }

    // The finish button: every chosen photo is stored with the place's
    // position, the grid empties and the success overlay shows.
    void saveAndExpectPhotosAt(kit::LocationCoordinate2D expected, std::size_t count) {
        ASSERT_TRUE(tapFinish());
        ASSERT_TRUE(waitForSave());
        driver->settle();
        auto saved = savedPhotos();
        ASSERT_EQ(saved.size(), count);
        for (const auto& path : saved) {
            auto gps = gpsOf(path);
            EXPECT_EQ(phototest::text(gps, kit::ImageProperty::kGPSLatitudeRef), expected.latitude < 0 ? "S" : "N");
            EXPECT_EQ(phototest::text(gps, kit::ImageProperty::kGPSLongitudeRef), expected.longitude < 0 ? "W" : "E");
            EXPECT_LT(metresBetween(writtenCoordinate(path), expected), 1.0) << path;
        }
        EXPECT_TRUE(home->assets().empty());
        EXPECT_EQ(tiles().size(), 1u) << "the add tile alone";
        EXPECT_FALSE(home->finishButton()->isEnabled());
        ASSERT_FALSE(overlays().empty());
        EXPECT_EQ(overlays().back(), PXHomeViewController::kSavedText);
    }

    std::mutex mutex;
    std::string regeoPois = kAroundFix;
    std::string cameraPlaces = kCameraPlaces;
    std::string lookupGate;
};

TEST_F(MainRoadJourneyTest, AMapRoadFromPhotosToAPlaceInTheMapDatumAndBack) {
    ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice(kBeijingLat, kBeijingLng));
    ASSERT_NO_FATAL_FAILURE(pickPhotos(2));

    // The strip opens the AMap picker (preferred language zh-Hans).
    auto picker = open<PXAMapLocationViewController>(*home->chooseButton());
    ASSERT_TRUE(picker) << "the AMap picker is on top";
    EXPECT_TRUE(picker->isPush());
    auto holder = picker->holder();
    ASSERT_TRUE(holder);
    auto map = holder->qvMapView();

    // Fix -> conversion -> reverse geocode -> rows, row 0 marked.
    pushFix(kBeijingLat, kBeijingLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "方恒国际中心"));
    EXPECT_FALSE(requestsTo(kConvert).empty());
    EXPECT_TRUE(picker->customerList()[0]->selected);
    EXPECT_TRUE(picker->customerList()[0]->isGCJ02);

    // A drag looks up the places around the new centre.
    answerRegeoWith(kAroundDrag);
    ASSERT_TRUE(map->panGestureRecognizer()->pan(map->annotationLayer(), kit::Point{-80, 40}));
    driver->settle();
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "拖动后的地点"));

    // A row tap chooses that place.
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
    EXPECT_EQ(picker->selectLCModel(), picker->customerList()[1]);
    advance(kit::AMapView::kAnimationDuration);
    ASSERT_TRUE(waitFor([&] { return picker->isMapMoveFinish(); }));
    driver->settle();

    // A keyword search and its pick replace the choice.
    answerRegeoWith(kAroundPick);
    auto overlay = searchFor(*driver, *picker, "颐和园");
    ASSERT_TRUE(overlay);
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *overlay->mainTableView(), 0));
    EXPECT_FALSE(picker->isSearching());
    Place picked = picker->selectLCModel();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->poiName, "颐和园");
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "颐和园"));
    EXPECT_EQ(picker->selectLCModel(), picked);

    // Confirm: back on the home screen with the picked place on the line.
    ASSERT_NO_FATAL_FAILURE(tapBarItem(picker->navigationItem()->rightBarButtonItem()));
    EXPECT_EQ(navigation->topViewController(), home);
    EXPECT_EQ(home->selectedAreaItem(), picked) << "the record itself";
    EXPECT_EQ(placeLine(), " 颐和园   新建宫门路19号");
    EXPECT_EQ(home->assets().size(), 2u) << "the choice leaves the photos";

    // Saved at the WGS-84 position of the GCJ-02 place, not at its map-datum
    // texts (which lie hundreds of metres away).
    kit::LocationCoordinate2D inMapDatum = recordCoordinate(*picked);
    kit::LocationCoordinate2D expected = kit::CoordinateConverter::gcj02ToWgs84(inMapDatum);
    ASSERT_GT(metresBetween(expected, inMapDatum), 100.0);
    ASSERT_NO_FATAL_FAILURE(saveAndExpectPhotosAt(expected, 2));
    EXPECT_EQ(placeLine(), " 颐和园   新建宫门路19号") << "saving keeps the place";
}

TEST_F(MainRoadJourneyTest, GoogleRoadFromPhotosToAPlaceWrittenAsItIs) {
    useLanguage("en");
    ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice(kSydneyLat, kSydneyLng));
    ASSERT_NO_FATAL_FAILURE(pickPhotos(3));

    auto picker = open<PXGoogleLocationViewController>(*home->chooseButton());
    ASSERT_TRUE(picker) << "the Google picker is on top";
    EXPECT_TRUE(picker->isPush());
    auto map = picker->googleMap();
    ASSERT_TRUE(map);
    EXPECT_TRUE(requestsTo(kGoogleGeocode).empty()) << "nothing is looked up at the first camera";

    // First position -> camera -> the map settles -> geocode -> nearby -> rows.
    pushFix(kSydneyLat, kSydneyLng);
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Circular Quay"));
    EXPECT_LT(metresBetween(picker->coordinateUnderPin(), {kSydneyLat, kSydneyLng}), 0.01)
        << "the device's position under the pin's tip";
    EXPECT_EQ(map->camera().zoom, 14);
    ASSERT_FALSE(requestsTo(kGoogleGeocode).empty());
    // (The position service's own search around the fix may go before or
    // after the camera's; only the camera's list is shown.)
    bool aroundCamera = false;
    for (const auto& request : requestsTo(kNearby))
        aroundCamera = aroundCamera || request.queryItem("location") == kAtCamera;
    EXPECT_TRUE(aroundCamera);
    EXPECT_TRUE(picker->customerList()[0]->selected);
    EXPECT_FALSE(picker->customerList()[0]->isGCJ02);

    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
    Place chosen = picker->selectLCModel();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->poiName, "Customs House");

    ASSERT_NO_FATAL_FAILURE(tapBarItem(picker->navigationItem()->rightBarButtonItem()));
    EXPECT_EQ(navigation->topViewController(), home);
    EXPECT_EQ(home->selectedAreaItem(), chosen);
    EXPECT_EQ(placeLine(), " Customs House   31 Alfred St, Sydney NSW");

    // WGS-84 already: written as the record holds it.
    ASSERT_NO_FATAL_FAILURE(saveAndExpectPhotosAt(recordCoordinate(*chosen), 3));
    EXPECT_LT(metresBetween(recordCoordinate(*chosen), {-33.8612, 151.2123}), 1.0);
}

// The home screen's own place comes from the device's WGS-84 fix. Near an
// edge of China's box the GCJ-02 point made from that fix lies outside the
// box, where the way back from GCJ-02 would take it as it stands: the photo
// must still land on the fix, on either road.
TEST_F(MainRoadJourneyTest, PhotosSavedAtTheDevicesOwnFixAlongEveryEdgeOfChinasBox) {
    struct Fix {
        const char* where;
        double latitude;
        double longitude;
    };
    const Fix fixes[] = {
        {"east edge, central Honshu", 35.0, 137.832},
        {"east edge, further north", 36.0, 137.833},
        {"north edge", 55.826, 100.0},
        {"west edge", 30.0, 72.005},
        {"south edge", 0.83, 110.0},
        {"well inside", 39.9087, 116.3975},
    };
    for (const char* language : {"zh-Hans", "en"}) {
        for (const Fix& fix : fixes) {
            SCOPED_TRACE(std::string(language) + ", " + fix.where);
            useLanguage(language);
            for (const auto& path : savedPhotos()) std::filesystem::remove(path);
            reopenHomeScreen();
            ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice(fix.latitude, fix.longitude));
            ASSERT_NO_FATAL_FAILURE(pickPhotos(1));
            ASSERT_NO_FATAL_FAILURE(saveAndExpectPhotosAt({fix.latitude, fix.longitude}, 1));
            letOverlaysHide();
        }
    }
}

TEST_F(MainRoadJourneyTest, HotPlaceFoundByNameIsWrittenAtItsCoordinates) {
    ASSERT_NO_FATAL_FAILURE(pickPhotos(1));

    auto list = open<PXHotViewController>(*hotItem());
    ASSERT_TRUE(list) << "the hot-places list is on top";
    ASSERT_TRUE(waitFor([&] { return list->locationsArray().size() == 3; })) << "the own server's hot list";
    driver->settle();

    // Search as you type.
    ASSERT_TRUE(driver->tap(*list->mainSearchBar()));
    ASSERT_TRUE(driver->typeText("维多利亚港"));
    ASSERT_TRUE(waitFor([&] {
        return list->locationsArray().size() == 1 && list->locationsArray()[0]->poiName == "维多利亚港";
    }));
    driver->settle();

    // A tap chooses the place and the list leaves by itself.
    ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *list->mainTableView(), 0));
    advance(1);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
    ASSERT_TRUE(home->selectedAreaItem());
    EXPECT_EQ(home->selectedAreaItem()->poiName, "维多利亚港");
    // Only names and coordinates: a blank, the name, three blanks, the
    // English name.
    EXPECT_EQ(placeLine(), " 维多利亚港   Victoria Harbour");

    // The own server's places are WGS-84: written unchanged, whatever the
    // preferred language's map road.
    ASSERT_NO_FATAL_FAILURE(saveAndExpectPhotosAt({double(22.2930f), double(114.1694f)}, 1));
}

TEST_F(MainRoadJourneyTest, CancellingAPickerKeepsThePlace) {
    ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice(kBeijingLat, kBeijingLng));
    const Place before = home->selectedAreaItem();
    const std::string line = placeLine();
    ASSERT_TRUE(before);
    ASSERT_FALSE(home->hasChosenPlace());

    struct Case {
        const char* language;
        double latitude, longitude;
    } cases[] = {{"zh-Hans", kBeijingLat, kBeijingLng}, {"en", kSydneyLat, kSydneyLng}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        auto picker = open<PXLocationBaseViewController>(*home->locateButton());
        ASSERT_TRUE(picker);
        pushFix(c.latitude, c.longitude);
        ASSERT_TRUE(waitFor([&] { return picker->customerList().size() > 1; }));
        driver->settle();
        // A place chosen in the list, then the cancel item.
        ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
        ASSERT_TRUE(picker->selectLCModel());
        ASSERT_NO_FATAL_FAILURE(tapBarItem(picker->navigationItem()->leftBarButtonItem()));
        EXPECT_EQ(navigation->topViewController(), home);
        EXPECT_TRUE(picker->hasLeft());
        EXPECT_EQ(home->selectedAreaItem(), before);
        EXPECT_EQ(placeLine(), line);
        EXPECT_FALSE(home->hasChosenPlace());
        // Nothing arrives late either.
        advance(60);
        EXPECT_EQ(home->selectedAreaItem(), before);
        EXPECT_EQ(placeLine(), line);
        EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
    }
}

// The user drags the map and taps confirm before the places of the new spot
// have come: the rows on screen are about the spot before, so none of them
// is handed over and the picker stays, with a short note that the places are
// loading. Once they come, confirm hands over the new first row. A search
// pick puts the pin on the picked place: confirm hands it over at once,
// though the lookups around it are still on their way.
TEST_F(MainRoadJourneyTest, ConfirmWaitsForThePlacesWhereTheMapWasDraggedOnEitherMap) {
    server.reply("GET", "/maps/api/place/textsearch/json", LoopbackServer::json(R"({"status":"OK","results":[
        {"geometry":{"location":{"lat":-33.852306,"lng":151.210787}},"name":"Harbour Bridge",
         "formatted_address":"Sydney Harbour Bridge, Sydney NSW"}]})"));
    struct Case {
        const char* language;
        double latitude, longitude;
        const char* firstRow;  // where the device is
        const char* dragRow;   // where the map is dragged to
        const char* keyword;   // its first answer is picked
        const char* picked;
    };
    const Case cases[] = {
        {"zh-Hans", kBeijingLat, kBeijingLng, "方恒国际中心", "拖动后的地点", "颐和园", "颐和园"},
        {"en", kSydneyLat, kSydneyLng, "Circular Quay", "Campbells Cove", "bridge", "Harbour Bridge"},
    };
    // A drag with a finger, on either map.
    auto drag = [&](PXLocationBaseViewController& picker, kit::Point by) {
        if (auto google = dynamic_cast<PXGoogleLocationViewController*>(&picker)) {
            google->googleMap()->drag(by);
        } else if (auto amap = dynamic_cast<PXAMapLocationViewController*>(&picker)) {
            auto map = amap->holder()->qvMapView();
            ASSERT_TRUE(map->panGestureRecognizer()->pan(map->annotationLayer(), by));
        }
        driver->settle();
    };
    auto noteShown = [&](PXLocationBaseViewController& picker) {
        for (const auto& hud : kit::ProgressHUD::allHUDsForView(*picker.view()))
            if (hud->labelText() == PXLocationBaseViewController::kLoadingText) return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        reopenHomeScreen();
        answerRegeoWith(kAroundFix);
        answerCameraWith(kCameraPlaces);
        ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice(c.latitude, c.longitude));
        const Place before = home->selectedAreaItem();

        auto picker = open<PXLocationBaseViewController>(*home->chooseButton());
        ASSERT_TRUE(picker);
        pushFix(c.latitude, c.longitude);
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, c.firstRow));
        ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *picker->tableView(), 1));
        Place tapped = picker->selectLCModel();
        ASSERT_TRUE(tapped);
        advance(kit::AMapView::kAnimationDuration);
        driver->settle();

        // The drag's places are on their way: confirm hands nothing over.
        const std::string dragGate = std::string("drag-") + c.language;
        holdLookupsAt(dragGate);
        answerRegeoWith(kAroundDrag);
        answerCameraWith(R"({"status":"OK","results":[
            {"geometry":{"location":{"lat":-33.8587,"lng":151.2089}},"name":"Campbells Cove","formatted_address":"Hickson Rd, Sydney NSW"},
            {"geometry":{"location":{"lat":-33.8592,"lng":151.2081}},"name":"Cadmans Cottage","formatted_address":"110 George St, Sydney NSW"}]})");
        ASSERT_NO_FATAL_FAILURE(drag(*picker, {-80, 40}));
        EXPECT_EQ(picker->customerList()[1], tapped) << "the rows of the spot before are still on screen";
        ASSERT_NO_FATAL_FAILURE(testsupport::tapConfirm(*driver, *picker));
        EXPECT_EQ(navigation->topViewController(), picker) << "the picker stays";
        EXPECT_FALSE(picker->hasLeft());
        EXPECT_EQ(home->selectedAreaItem(), before) << "no place of the spot before is handed over";
        EXPECT_TRUE(noteShown(*picker));
        // Also once the lookup's guard has given up waiting for them.
        advance(PXLocationBaseViewController::kLookupGuardSeconds);
        driver->settle();
        EXPECT_FALSE(noteShown(*picker)) << "the note goes by itself";
        ASSERT_NO_FATAL_FAILURE(testsupport::tapConfirm(*driver, *picker));
        EXPECT_EQ(navigation->topViewController(), picker);
        EXPECT_EQ(home->selectedAreaItem(), before);
        EXPECT_TRUE(noteShown(*picker));

        // They come: confirm hands over the new first row.
        holdLookupsAt("");
        server.release(dragGate);
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, c.dragRow));
        Place dragged = picker->customerList()[0];
        ASSERT_NO_FATAL_FAILURE(tapBarItem(picker->navigationItem()->rightBarButtonItem()));
        EXPECT_EQ(navigation->topViewController(), home);
        EXPECT_EQ(home->selectedAreaItem(), dragged);

        // Again, and a search pick while the drag's places (and then the
        // pick's) are on their way: the pick is confirmed at once.
        picker = open<PXLocationBaseViewController>(*home->chooseButton());
        ASSERT_TRUE(picker);
        pushFix(c.latitude, c.longitude);
        ASSERT_TRUE(waitForFirstRow(*driver, *picker, c.dragRow));
        const std::string pickGate = std::string("pick-") + c.language;
        holdLookupsAt(pickGate);
        ASSERT_NO_FATAL_FAILURE(drag(*picker, {60, -30}));
        auto overlay = searchFor(*driver, *picker, c.keyword);
        ASSERT_TRUE(overlay);
        ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *overlay->mainTableView(), 0));
        Place picked = picker->selectLCModel();
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->poiName, c.picked);
        EXPECT_TRUE(picker->customerList().empty() || picker->customerList()[0]->poiName == c.dragRow)
            << "no answer has come yet";
        ASSERT_NO_FATAL_FAILURE(tapBarItem(picker->navigationItem()->rightBarButtonItem()));
        EXPECT_EQ(navigation->topViewController(), home);
        EXPECT_EQ(home->selectedAreaItem(), picked);
        holdLookupsAt("");
        server.release(pickGate);
        letOverlaysHide();
    }
}

TEST_F(MainRoadJourneyTest, BuiltInMakersMakeTheApplicationsScreens) {
    std::vector<Place> received;
    UpdateLocationBlock callback = [&](Place place) { received.push_back(place); };

    struct Case {
        PXPlaceChoosers::Road road;
        bool google;
    } cases[] = {{PXPlaceChoosers::Road::AMap, false}, {PXPlaceChoosers::Road::Google, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.google ? "Google" : "AMap");
        auto screen = PXPlaceChoosers::makePlacePicker(c.road, callback);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<PXGoogleLocationViewController>(screen)), c.google);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<PXAMapLocationViewController>(screen)), !c.google);
        auto picker = std::dynamic_pointer_cast<PXLocationBaseViewController>(screen);
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->isPush());
        ASSERT_TRUE(picker->updateLocationBlock());
        received.clear();
        auto place = std::make_shared<QVCustomerSettingAreaItem>();
        picker->updateLocationBlock()(place);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], place) << "the callback handed in";
    }

    auto list = std::dynamic_pointer_cast<PXHotViewController>(PXPlaceChoosers::makeHotList(callback));
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->updateLocationBlock());
    received.clear();
    auto place = std::make_shared<QVCustomerSettingAreaItem>();
    list->updateLocationBlock()(place);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], place);
}

// ---- Against the sample services themselves ----

// The development server started in-process answers every service from
// resources/sample/places.json: a place chosen on each road (the own
// server's hot list, the AMap picker, the Google picker) lands in the
// photos within a metre of the sample place's WGS-84 position.
class SampleServerJourneyTest : public MainRoadJourneyTest {
protected:
    void SetUp() override {
        MainRoadJourneyTest::SetUp();
        std::string error;
        data = devserver::SampleData::load(testsupport::sourceDir() + "/resources/sample/places.json", &error);
        ASSERT_TRUE(data) << error;
        devServer = std::make_unique<devserver::DevServer>(data, deviceLog.file("devicelog.jsonl"));
        ASSERT_TRUE(devServer->bind(0, &error)) << error;
        devServer->start();
        // Every service at the sample server; the maps draw their plain grid
        // (the tiles are not what these journeys look at).
        std::string base = devServer->baseURL();
        settings().set("server.base", kit::Value(base + "/"));
        for (const char* key : {"services.amap.convertBase", "services.amap.restBase", "services.google.placesBase",
                                "services.google.geocodeBase", "services.nominatim.base"})
            settings().set(key, kit::Value(base));
    }
    void TearDown() override {
        MainRoadJourneyTest::TearDown();
        devServer.reset();
    }

    const devserver::SamplePlace& sample(const std::string& nameEn) {
        for (const auto& p : data->places())
            if (p.nameEn == nameEn) return p;
        ADD_FAILURE() << "no sample place " << nameEn;
        return data->places().front();
    }
    // The place under the pin's tip as the user sees it: the tip of the pin
    // image (the middle of its height) on the screen.
    static kit::Point pinTip(const PXLocationBaseViewController& picker) {
        const auto& pin = picker.centerBtn();
        return pin->convertPointTo(kit::Point{pin->bounds().width() / 2, PXLocationBaseViewController::kPinTipY},
                                   nullptr);
    }

    // The hot list: the place whose row is tapped (found by typing the
    // search text first, when given) is saved into one photo.
    void chooseHotPlaceAndSave(const std::string& name, const std::string& searchText) {
        ASSERT_NO_FATAL_FAILURE(pickPhotos(1));
        auto list = open<PXHotViewController>(*hotItem());
        ASSERT_TRUE(list);
        ASSERT_TRUE(waitFor([&] { return !list->locationsArray().empty(); })) << "the sample hot list";
        driver->settle();
        if (!searchText.empty()) {
            ASSERT_TRUE(driver->tap(*list->mainSearchBar()));
            ASSERT_TRUE(driver->typeText(searchText));
            ASSERT_TRUE(waitFor([&] {
                return !list->locationsArray().empty() && list->locationsArray()[0]->poiName == name;
            }));
            driver->settle();
        }
        long row = -1;
        for (std::size_t i = 0; i < list->locationsArray().size(); ++i)
            if (list->locationsArray()[i]->poiName == name) row = long(i);
        ASSERT_GE(row, 0) << name << " is listed";
        ASSERT_NO_FATAL_FAILURE(tapRow(*driver, *list->mainTableView(), row));
        advance(1);
        driver->settle();
        ASSERT_EQ(navigation->topViewController(), home);
        ASSERT_TRUE(home->selectedAreaItem());
        EXPECT_EQ(home->selectedAreaItem()->poiName, name);
    }

    testsupport::TempDir deviceLog;
    std::shared_ptr<const devserver::SampleData> data;
    std::unique_ptr<devserver::DevServer> devServer;
};

TEST_F(SampleServerJourneyTest, HotPlaceInChinaLandsAtItsWgs84Position) {
    // The hot list's own row, as the issue's user picked it.
    ASSERT_NO_FATAL_FAILURE(chooseHotPlaceAndSave("天坛公园", ""));
    // Written within a metre of the sample place, not ~550 m off (which a
    // GCJ-02 position written as WGS-84 would be).
    ASSERT_NO_FATAL_FAILURE(saveAndExpectPhotosAt(sample("Temple of Heaven").wgs84(), 1));
}

TEST_F(SampleServerJourneyTest, HotPlaceAbroadFoundByNameLandsAtItsPosition) {
    ASSERT_NO_FATAL_FAILURE(chooseHotPlaceAndSave("悉尼歌剧院", "悉尼歌剧院"));
    ASSERT_NO_FATAL_FAILURE(saveAndExpectPhotosAt(sample("Sydney Opera House").wgs84(), 1));
}

TEST_F(SampleServerJourneyTest, AMapPlaceDraggedUnderThePinLandsAtItsWgs84Position) {
    // The home screen names the place the device is at (the system geocoder
    // is asked with the device's own fix, not with its GCJ-02 position,
    // which lies nearer Wangfujing).
    ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice(39.9087, 116.3975));
    std::string line = placeLine();
    EXPECT_TRUE(line.find("Tiananmen") != std::string::npos || line.find("天安门") != std::string::npos) << line;
    EXPECT_TRUE(line.find("Wangfujing") == std::string::npos && line.find("王府井") == std::string::npos) << line;
    ASSERT_NO_FATAL_FAILURE(pickPhotos(1));

    auto picker = open<PXAMapLocationViewController>(*home->chooseButton());
    ASSERT_TRUE(picker);
    auto map = picker->holder()->qvMapView();
    pushFix(39.9087, 116.3975);
    ASSERT_TRUE(waitFor([&] { return !picker->customerList().empty(); }));
    driver->settle();

    // The user drags the Palace Museum's dot under the pin's tip: the
    // places around it come, itself first.
    const auto& museum = sample("Palace Museum (Forbidden City)");
    kit::Point dot = map->convertCoordinate(museum.gcj02(), nullptr);
    kit::Point tip = pinTip(*picker);
    ASSERT_TRUE(map->panGestureRecognizer()->pan(map->annotationLayer(), kit::Point{tip.x - dot.x, tip.y - dot.y}));
    driver->settle();
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "故宫博物院"));
    EXPECT_LT(metresBetween(map->convertPoint(tip, nullptr), museum.gcj02()), 3.0);

    ASSERT_NO_FATAL_FAILURE(tapBarItem(picker->navigationItem()->rightBarButtonItem()));
    ASSERT_EQ(navigation->topViewController(), home);
    ASSERT_TRUE(home->selectedAreaItem());
    EXPECT_EQ(home->selectedAreaItem()->poiName, "故宫博物院");
    ASSERT_NO_FATAL_FAILURE(saveAndExpectPhotosAt(museum.wgs84(), 1));
}

TEST_F(SampleServerJourneyTest, GooglePlaceDraggedUnderThePinLandsAtItsPosition) {
    useLanguage("en");
    const auto& opera = sample("Sydney Opera House");
    ASSERT_NO_FATAL_FAILURE(homeScreenFindsTheDevice(opera.latitude, opera.longitude));
    ASSERT_NO_FATAL_FAILURE(pickPhotos(1));

    auto picker = open<PXGoogleLocationViewController>(*home->chooseButton());
    ASSERT_TRUE(picker);
    auto map = picker->googleMap();
    pushFix(opera.latitude, opera.longitude);
    // The device's position under the pin's tip; the places around it, with
    // the nearby search's own address text ("vicinity").
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Sydney Opera House"));
    EXPECT_LT(metresBetween(map->coordinateForPoint(map->convertPointFrom(pinTip(*picker), nullptr)), opera.wgs84()),
              0.01);
    EXPECT_EQ(picker->customerList()[0]->poiAddress, "Bennelong Point, Sydney");

    // The user drags the Harbour Bridge's dot under the pin's tip.
    const auto& bridge = sample("Sydney Harbour Bridge");
    kit::Point dot = map->convertPointTo(map->pointForCoordinate(bridge.wgs84()), nullptr);
    kit::Point tip = pinTip(*picker);
    map->drag(kit::Point{tip.x - dot.x, tip.y - dot.y});
    driver->settle();
    ASSERT_TRUE(waitForFirstRow(*driver, *picker, "Sydney Harbour Bridge"));
    EXPECT_LT(metresBetween(map->coordinateForPoint(map->convertPointFrom(tip, nullptr)), bridge.wgs84()), 3.0);
    EXPECT_FALSE(picker->customerList()[0]->poiAddress.value_or("").empty());

    ASSERT_NO_FATAL_FAILURE(tapBarItem(picker->navigationItem()->rightBarButtonItem()));
    ASSERT_EQ(navigation->topViewController(), home);
    ASSERT_NO_FATAL_FAILURE(saveAndExpectPhotosAt(bridge.wgs84(), 1));
}

}  // namespace
