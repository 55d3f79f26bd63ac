/*
 * Tests the home screen's controller through the HomeScreenTest fixture, which opens the screen
 * and supplies the driver, the loopback server, the position service, the manual clock and helpers
 * such as tiles(), placeLine(), answer(), pushFix(), tapFinish() and savedPhotos(). The tests
 * cover the photo grid and its picker, how the position service's answers and its fallback fill
 * the place record and the place line, which place chooser a language opens, and how saving writes
 * the place's coordinate into every photo. Some tests tap through the driver and others call the
 * controller's delegate methods directly. Asynchronous work finishes only when a test advances the
 * clock, calls waitFor or calls runUntilIdle, so each check comes after one of these.
 */
#include "location/PXHomeViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "kit/foundation/Format.h"
#include "kit/location/CoordinateConverter.h"
#include "kit/photos/MultiPhotoPickerController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/LocalizedStrings.h"
#include "location/HomeScreenTestSupport.h"
#include "shell/GWGlobalInfo.h"

namespace {

using hometest::HomeScreenTest;
using hometest::Photo;
using testsupport::LoopbackServer;

// The finish button's colour once it is enabled. It is compared exactly, so these channel values
// must match the controller's own.
const kit::Color kRed = kit::Color::rgba(249 / 255.0f, 7 / 255.0f, 0, 1);

// Builds a place record that holds only coordinate texts. A null pointer leaves that field at its
// default, which lets a case stand for a missing latitude or longitude, and gcj02 marks the texts
// as GCJ-02 so that saving converts them.
std::shared_ptr<QVCustomerSettingAreaItem> placeAt(const char* latitude, const char* longitude,
                                                   bool gcj02 = false) {
    auto place = std::make_shared<QVCustomerSettingAreaItem>();
    if (latitude) place->latitude = latitude;
    if (longitude) place->longitude = longitude;
    place->isGCJ02 = gcj02;
    return place;
}

// ---- Layout and grid ----

TEST_F(HomeScreenTest, FirstDisplayShowsTheAddTileTheLocateLineAndADisabledFinishButton) {
    EXPECT_EQ(home->title(), kit::localizedString("home_title"));
    EXPECT_EQ(placeLine(), kit::localizedString("locate"));
    // The expected frames are written in terms of the main screen's size, so they hold for
    // whatever screen the test environment sets up.
    const double W = kit::Screen::main().bounds().size.width;
    const double H = kit::Screen::main().bounds().size.height;
    EXPECT_EQ(home->scrollView()->frame().origin.y, 64);
    EXPECT_EQ(home->locationLabel()->frame(), (kit::Rect{{20, 79}, {W - 40, 44}}));
    EXPECT_EQ(home->chooseButton()->frame(), (kit::Rect{{0, 79}, {W, 44}}));
    EXPECT_EQ(home->locateButton()->frame(), (kit::Rect{{W - 55, 79}, {44, 44}}));
    EXPECT_EQ(home->finishButton()->frame(), (kit::Rect{{20, H - 80}, {W - 40, 44}}));
    EXPECT_EQ(home->finishButton()->currentTitle(), kit::localizedString("done"));

    // With no photos the grid holds only the add tile: a square a third of the view's width at the
    // origin, with the finish button disabled and grey.
    ASSERT_EQ(tiles().size(), 1u);
    const double side = home->view()->frame().size.width / 3;
    EXPECT_EQ(tiles()[0]->frame(), (kit::Rect{{0, 0}, {side, side}}));
    EXPECT_FALSE(home->finishButton()->isEnabled());
    EXPECT_EQ(home->finishButton()->backgroundColor(), GWGlobalInfo::getColorAlpha("cacaca", 1));

    // The bar items, and the service asked for the address.
    ASSERT_TRUE(home->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(home->navigationItem()->leftBarButtonItem());
    // At startup the controller installs its address callback and starts the position service's
    // device manager.
    EXPECT_TRUE(location->getAddress());
    ASSERT_TRUE(location->m_locationManager());
    EXPECT_TRUE(location->m_locationManager()->isUpdatingLocation());
    // tapFinish() reports false here because the disabled button takes no tap.
    EXPECT_FALSE(tapFinish()) << "nothing to save";
    EXPECT_TRUE(overlays().empty());
}

TEST_F(HomeScreenTest, GridHasATilePerPhotoAndTheAddTileAfterThem) {
    const double side = home->view()->frame().size.width / 3;
    // Worked example for n = 9: tiles 0 to 8 fill three rows, and the add tile (i = 9) lands at
    // column 9 % 3 = 0, row 9 / 3 = 3, so the content height is side * (9 / 3 + 1) = 4 * side. For
    // n = 3 the add tile starts row 1 and the height is 2 * side.
    for (int n : {0, 1, 3, 9}) {
        SCOPED_TRACE(n);
        home->didPickPhotos(plainImages(n));
        auto all = tiles();
        ASSERT_EQ(all.size(), std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i) {
            EXPECT_EQ(all[i]->frame(), (kit::Rect{{side * (i % 3), side * (i / 3)}, {side, side}})) << i;
            if (i < n) {
                // Each photo tile's tag is its index in the photo list.
                EXPECT_EQ(all[i]->tag(), i);
            }
        }
        // The add tile still has exactly one tap action after the grid has been rebuilt for every
        // n in this loop.
        auto add = std::static_pointer_cast<kit::Button>(all.back());
        EXPECT_EQ(add->actionCount(kit::ControlEvent::TouchUpInside), 1u);
        // Nine photos: the add tile alone at the start of the fourth row.
        EXPECT_EQ(home->scrollView()->contentSize().height, side * (n / 3 + 1));
        EXPECT_EQ(home->finishButton()->isEnabled(), n > 0);
        if (n > 0) {
            EXPECT_EQ(home->finishButton()->backgroundColor(), kRed);
        }
    }
    // "clean": back to the add tile, the place line untouched.
    home->didChoosePlace(placeAt("1", "2"));
    std::string line = placeLine();
    auto clean = home->navigationItem()->leftBarButtonItem()->customView();
    ASSERT_TRUE(clean);
    EXPECT_TRUE(driver->tap(*clean));
    EXPECT_EQ(tiles().size(), 1u);
    EXPECT_FALSE(home->finishButton()->isEnabled());
    EXPECT_EQ(placeLine(), line);

    // A memory warning keeps the photos, the grid and the place.
    home->didPickPhotos(plainImages(2));
    // The record is kept as a pointer so the check below tests that it is the same record, not
    // just an equal one.
    const auto place = home->selectedAreaItem();
    home->didReceiveMemoryWarning();
    EXPECT_EQ(home->assets().size(), 2u);
    EXPECT_EQ(tiles().size(), 3u);
    EXPECT_EQ(home->selectedAreaItem(), place);
    EXPECT_EQ(placeLine(), line);
}

TEST_F(HomeScreenTest, AddTileOpensThePickerWithTheLimitAndTheCurrentPhotosPreselected) {
    auto photos = libraryPhotos(4);
    // These two photos come from the library, so the picker can find them and show them as already
    // selected.
    home->didPickPhotos({photos[0], photos[1]});
    ASSERT_TRUE(driver->tap(*tiles().back()));
    advance(kit::kTransitionDuration);
    auto picker = std::dynamic_pointer_cast<kit::MultiPhotoPickerController>(home->navigationController()
                                                                                  ->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maximumNumberOfSelection(), 9u);
    EXPECT_TRUE(picker->showsCameraTile());
    EXPECT_TRUE(picker->assetsViewController()) << "opened straight on the camera roll";
    ASSERT_EQ(picker->selection().count(), 2u);

    // One more chosen: the grid shows the picker's list, not the old list
    // plus the new one.
    auto third = std::get<std::shared_ptr<kit::PhotoAsset>>(photos[2]);
    // The third photo is looked up by its path in the picker's first group and added, so the
    // selection grows to three.
    EXPECT_EQ(picker->selection().toggle(picker->library()->groups().front()->assetWithIdentifier(third->path())),
              kit::PickerSelection::Change::Added);
    picker->finishPicking();
    advance(kit::kTransitionDuration);
    ASSERT_EQ(home->assets().size(), 3u);
    EXPECT_EQ(tiles().size(), 4u);
    // The grid takes the picker's selection in its order, so the added photo is third.
    EXPECT_EQ(std::get<std::shared_ptr<kit::PhotoAsset>>(home->assets()[2])->path(), third->path());
    EXPECT_TRUE(home->finishButton()->isEnabled());
    EXPECT_FALSE(home->navigationController()->presentedViewController());

    // The limit: nine chosen, a tenth is refused.
    home->didPickPhotos(plainImages(9));
    ASSERT_TRUE(driver->tap(*tiles().back()));
    advance(kit::kTransitionDuration);
    picker = std::dynamic_pointer_cast<kit::MultiPhotoPickerController>(
        home->navigationController()->presentedViewController());
    ASSERT_TRUE(picker);
    // Nine photos are already chosen, so toggling any further asset is refused by the picker's
    // limit of nine.
    EXPECT_EQ(picker->selection().toggle(picker->library()->groups().front()->assetAt(0)),
              kit::PickerSelection::Change::Refused);
}

TEST_F(HomeScreenTest, PickerAsksForPhotoAccessFirstAndOpensAllTheSame) {
    // With photo access denied the alert appears, and the picker is presented anyway once the
    // transition time has passed.
    settings().set("device.photoAuthorization", kit::Value("denied"));
    ASSERT_TRUE(driver->tap(*tiles().back()));
    const auto& alerts = kit::Application::shared().visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), std::nullopt);
    EXPECT_EQ(alerts[0]->message(), "还没有开启相册权限~请在系统设置中开启");
    EXPECT_EQ(alerts[0]->buttonTitles(), (std::vector<std::string>{"暂不", "去设置"}));
    advance(kit::kTransitionDuration);
    EXPECT_TRUE(std::dynamic_pointer_cast<kit::MultiPhotoPickerController>(
        home->navigationController()->presentedViewController()));
}

// ---- The position service's answer ----

TEST_F(HomeScreenTest, AddressAnswerFillsThePlaceAndThePlaceLine) {
    // A full placemark-style answer. The with() helper copies it and overrides one key, so each
    // case differs from it in one field only.
    const kit::Dictionary full{{"City", "北京市"},
                               {"Name", "天安门"},
                               {"State", "北京"},
                               {"Street", "东长安街1号"},
                               {"SubLocality", "东城区"},
                               {"Thoroughfare", "东长安街"},
                               {"latitude", "39.910103"},
                               {"longitude", "116.403744"}};
    auto with = [&](const char* key, kit::Value value) {
        kit::Dictionary d = full;
        d.set(key, std::move(value));
        return d;
    };
    struct Case {
        const char* name;
        kit::Dictionary dict;
        std::string line;
    } cases[] = {
        {"first address line", with("FormattedAddressLines", kit::Array{"中国北京市东城区东长安街", "x"}),
         "中国北京市东城区东长安街"},
        {"empty first line", with("FormattedAddressLines", kit::Array{""}),
         "北京市,天安门,东长安街1号,东城区,东长安街"},
        {"null first line", with("FormattedAddressLines", kit::Array{kit::Value()}),
         "北京市,天安门,东长安街1号,东城区,东长安街"},
        {"no address lines", full, "北京市,天安门,东长安街1号,东城区,东长安街"},
        {"null and non-text values", with("City", kit::Value()), ",天安门,东长安街1号,东城区,东长安街"},
        {"none of the keys", kit::Dictionary{{"latitude", "1"}, {"longitude", "2"}}, ",,,,"},
        // The fallback's place record: the place the photos get, shown as a
        // chosen place is.
        {"fallback record",
         kit::Dictionary{{"city", "北京市"}, {"poiName", "方恒国际中心"}, {"poiAddress", "阜通东大街6号"},
                         {"latitude", "39.9"}, {"longitude", "116.4"}, {"isRoadAddress", false}},
         "北京市 方恒国际中心   阜通东大街6号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.dict);
        EXPECT_EQ(placeLine(), c.line);
    }
    // The field mapping: State goes to state, Street to street, SubLocality to street2 and the
    // first address line to poiAddress.
    answer(with("FormattedAddressLines", kit::Array{"L"}));
    const auto& place = *home->selectedAreaItem();
    EXPECT_EQ(place.city, "北京市");
    EXPECT_EQ(place.poiName, "天安门");
    EXPECT_EQ(place.state, "北京");
    EXPECT_EQ(place.street, "东长安街1号");
    EXPECT_EQ(place.street2, "东城区");
    EXPECT_EQ(place.poiAddress, "L");
    EXPECT_EQ(place.latitude, "39.910103");
    EXPECT_EQ(place.longitude, "116.403744");
    EXPECT_TRUE(place.isGCJ02) << "the service answers at the converted position";

    // A failure report changes nothing.
    location->getAddress()(std::nullopt, std::string(Location::kFailedText));
    EXPECT_EQ(placeLine(), "L");
}

// A fallback record that does not say its datum is GCJ-02 only when the language selects the AMap
// road: "en" gives false and "zh-Hans-CN" gives true. An explicit isGCJ02 key overrides both.
TEST_F(HomeScreenTest, FallbackRecordIsGCJ02OnlyOnTheAMapRoad) {
    const kit::Dictionary record{{"latitude", "39.9"}, {"longitude", "116.4"}, {"isRoadAddress", false}};
    useLanguage("en");
    answer(record);
    EXPECT_FALSE(home->selectedAreaItem()->isGCJ02);
    useLanguage("zh-Hans-CN");
    answer(record);
    EXPECT_TRUE(home->selectedAreaItem()->isGCJ02);
    kit::Dictionary said = record;
    said.set("isGCJ02", false);
    answer(said);
    EXPECT_FALSE(home->selectedAreaItem()->isGCJ02) << "an answer that says so itself wins";
}

TEST_F(HomeScreenTest, DeviceFixEndsOnThePlaceLineAndPhotosLandAtTheWGS84Position) {
    // The loopback "/reverse" endpoint acts as the geocoder for the pushed fix.
    server.reply("GET", "/reverse", LoopbackServer::json(R"({"lat":"39.91","lon":"116.40","name":"天安门",
        "display_name":"天安门, 东长安街, 东城区, 北京市, 中国",
        "address":{"road":"东长安街","suburb":"东城区","city":"北京市","country":"中国","country_code":"cn"}})"));
    pushFix(39.9087, 116.3975);
    ASSERT_TRUE(waitFor([&] { return placeLine() != kit::localizedString("locate"); }));
    // The latitude is the position the service converted, not the reply's "39.91", which is why
    // the record is marked GCJ-02.
    EXPECT_EQ(home->selectedAreaItem()->latitude, "39.910103");
    EXPECT_TRUE(home->selectedAreaItem()->isGCJ02);

    home->didPickPhotos(libraryPhotos(1));
    ASSERT_TRUE(tapFinish());
    ASSERT_TRUE(waitForSave());
    auto saved = savedPhotos();
    ASSERT_EQ(saved.size(), 1u);
    // Within a few metres of the device's own fix (texts of six decimals read
    // at single precision), not half a kilometre off.
    auto written = writtenCoordinate(saved[0]);
    // Saving converts the GCJ-02 place back to WGS-84. A tolerance of 5e-5 degrees is a few
    // metres, while skipping the conversion would be hundreds of metres off.
    EXPECT_NEAR(written.latitude, 39.9087, 5e-5);
    EXPECT_NEAR(written.longitude, 116.3975, 5e-5);
}

// When the position service gives up before any place was found, the line
// says so in the service's words instead of still announcing the search.
TEST_F(HomeScreenTest, PlaceLineTellsWhenThePositionServiceGivesUp) {
    struct Case {
        const char* what;
        const char* language;
        const char* authorization;
        // Any other value is pushed as a device error code.
        int deviceError;  // 0: a fix that neither geocoder nor fallback places
        const char* line;
    };
    const Case cases[] = {
        {"access refused", "zh-Hans", "denied", 0, Location::kServicesOffText},
        {"no position, AMap road", "zh-Hans", "authorizedWhenInUse", 2, Location::kFailedText},
        {"no position, Google road", "en", "authorizedWhenInUse", 2, Location::kFailedText},
        {"conversion refused, AMap road", "zh-Hans", "authorizedWhenInUse", 0, Location::kFailedText},
        {"no placemark, Google road", "en", "authorizedWhenInUse", 0, Location::kFailedText},
    };
    // Both roads fail: the geocoder finds nothing, and the AMap coordinate conversion answers with
    // status "0".
    server.reply("GET", "/reverse", LoopbackServer::json(R"({"error":"Unable to geocode"})"));
    server.reply("GET", "/v3/assistant/coordinate/convert",
                 LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useLanguage(c.language);
        configureDevice(true, c.authorization);
        // Each case reopens the screen so that its language and authorization apply from the
        // start.
        reopenHomeScreen();
        // With access denied no fix is needed, because the services-off text shows at once.
        if (std::string(c.authorization) == "authorizedWhenInUse") {
            EXPECT_EQ(placeLine(), kit::localizedString("locate"));
            if (c.deviceError != 0) {
                source().pushError(c.deviceError);
            } else {
                // The service's own geocode finds nothing; its fallback takes
                // the next fix and finds nothing either.
                pushFix(39.9088, 116.3976);
                // The first fix starts the fallback. The second fix is pushed only after the
                // fallback's own device manager is updating, so that this manager receives it.
                ASSERT_TRUE(waitFor([&] {
                    auto fallback = location->fallbackLocationManager();
                    return fallback && fallback->deviceLocationManager() &&
                           fallback->deviceLocationManager()->isUpdatingLocation();
                }));
                runUntilIdle();
                pushFix(39.9089, 116.3977);
            }
        }
        ASSERT_TRUE(waitFor([&] { return placeLine() == c.line; })) << placeLine();

        // There is no place to write.
        home->didPickPhotos(libraryPhotos(1));
        ASSERT_TRUE(tapFinish());
        // Without a place, finishing shows the no-place text and writes nothing.
        EXPECT_EQ(overlays().back(), PXHomeViewController::kNoPlaceText);
        EXPECT_TRUE(savedPhotos().empty());
        letOverlaysHide();
        // The shared status manager outlives reopenHomeScreen, so its reverse-geocoder status is
        // set back to true before the next case.
        LocationStatusManager::sharedManager()->setReverseGeoderStatus(true);
    }
}

// The geocoder finds nothing, the fallback finds a place around the fix: the
// line names that place, and the photos get it.
TEST_F(HomeScreenTest, FallbackPlaceIsShownAndWritten) {
    server.reply("GET", "/reverse", LoopbackServer::json(R"({"error":"Unable to geocode"})"));
    // The conversion answers a GCJ-02 position, and regeo returns one point of interest 35 metres
    // away, which becomes the place.
    server.reply("GET", "/v3/assistant/coordinate/convert",
                 LoopbackServer::json(R"({"status":"1","info":"ok","locations":"116.487586,39.991755"})"));
    server.reply("GET", "/v3/geocode/regeo", LoopbackServer::json(R"({"status":"1","info":"OK","regeocode":{
        "addressComponent":{"province":"北京市","city":"北京","district":"","citycode":"010"},
        "pois":[{"name":"方恒国际中心","distance":"35","location":"116.480724,39.989584","address":"阜通东大街6号"}]}})"));
    pushFix(39.9088, 116.3976);
    ASSERT_TRUE(waitFor([&] {
        auto fallback = location->fallbackLocationManager();
        return fallback && fallback->deviceLocationManager() && fallback->deviceLocationManager()->isUpdatingLocation();
    }));
    runUntilIdle();
    pushFix(39.9089, 116.3977);
    ASSERT_TRUE(waitFor([&] { return placeLine() != kit::localizedString("locate"); }));
    // This record carries the address as its street as well, so the five-part join gives city,
    // name, street, an empty street2 (hence the double space) and poiAddress.
    EXPECT_EQ(placeLine(), "北京市 方恒国际中心 阜通东大街6号  阜通东大街6号");
    EXPECT_EQ(home->selectedAreaItem()->poiName, "方恒国际中心");

    home->didPickPhotos(libraryPhotos(1));
    ASSERT_TRUE(tapFinish());
    ASSERT_TRUE(waitForSave());
    auto saved = savedPhotos();
    ASSERT_EQ(saved.size(), 1u);
    // The photo gets the point of interest's own location converted from GCJ-02 to WGS-84, not the
    // device's fix.
    auto expected = kit::CoordinateConverter::gcj02ToWgs84({39.989584, 116.480724});
    auto written = writtenCoordinate(saved[0]);
    EXPECT_NEAR(written.latitude, expected.latitude, 1e-5);
    EXPECT_NEAR(written.longitude, expected.longitude, 1e-5);
}

// ---- Place choice ----

struct StandIn : kit::ViewController {
    // A bare controller that records which road and callback it was made with, so a test can see
    // which chooser opened and answer in its place.
    PXPlaceChoosers::Road road = PXPlaceChoosers::Road::Google;
    UpdateLocationBlock callback;
};

TEST_F(HomeScreenTest, StripAndLocateButtonPushThePickerOfTheLanguagesRoad) {
    std::vector<std::shared_ptr<StandIn>> made;
    PXPlaceChoosers::setPlacePickerMaker([&](PXPlaceChoosers::Road road, UpdateLocationBlock callback) {
        auto screen = std::make_shared<StandIn>();
        screen->road = road;
        screen->callback = std::move(callback);
        made.push_back(screen);
        return screen;
    });
    struct Case {
        const char* language;
        PXPlaceChoosers::Road road;
    } cases[] = {{"zh-Hans-CN", PXPlaceChoosers::Road::AMap},
                 {"zh-Hans", PXPlaceChoosers::Road::AMap},
                 {"zh-Hant", PXPlaceChoosers::Road::Google},
                 {"en", PXPlaceChoosers::Road::Google}};
    for (const Case& c : cases) {
        for (auto button : {home->chooseButton(), home->locateButton()}) {
            SCOPED_TRACE(c.language);
            useLanguage(c.language);
            made.clear();
            // The locate button lies on top of the strip at its right end.
            ASSERT_TRUE(driver->tap(*button));
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0]->road, c.road);
            EXPECT_EQ(navigation->topViewController(), made[0]);
            // Popping without animation returns to the home screen for the next button and
            // language.
            navigation->popViewControllerAnimated(false);
            runUntilIdle();
        }
    }
}

TEST_F(HomeScreenTest, ChosenPlaceReplacesThePlaceAndOutlivesLateAnswers) {
    UpdateLocationBlock hotCallback;
    // The hot list's callback is captured so the test can answer as if a hot place had been
    // picked.
    PXPlaceChoosers::setHotListMaker([&](UpdateLocationBlock callback) {
        hotCallback = std::move(callback);
        return std::make_shared<StandIn>();
    });
    auto hot = home->navigationItem()->rightBarButtonItem()->customView();
    ASSERT_TRUE(hot);
    ASSERT_TRUE(driver->tap(*hot));
    ASSERT_TRUE(hotCallback);

    // Leaving without a choice keeps the place.
    auto before = home->selectedAreaItem();
    // Popping without calling the callback keeps the earlier record and the "locate" line.
    navigation->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(home->selectedAreaItem(), before);
    EXPECT_EQ(placeLine(), kit::localizedString("locate"));

    struct Case {
        const char* name;
        std::optional<std::string> detail, city, poiName, street, street2, poiAddress;
        std::string line;
    } cases[] = {
        {"detail alone", "我的家", "北京市", "天安门", "s", "s2", "a", "我的家"},
        {"five parts", "", "北京市", "天安门", "东长安街", std::nullopt, "东城区", "北京市 天安门 东长安街  东城区"},
        // A hot place carries only its names and coordinates.
        {"hot place", std::nullopt, std::nullopt, "故宫", std::nullopt, std::nullopt, "Forbidden City",
         " 故宫   Forbidden City"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto place = placeAt("39.916345", "116.397155");
        place->detail = c.detail;
        place->city = c.city;
        place->poiName = c.poiName;
        place->street = c.street;
        place->street2 = c.street2;
        place->poiAddress = c.poiAddress;
        hotCallback(place);
        // The controller keeps the shared record itself, not a copy.
        EXPECT_EQ(home->selectedAreaItem(), place) << "the record itself";
        EXPECT_EQ(placeLine(), c.line);
    }

    // A late answer of the position service no longer overwrites the choice.
    auto chosen = home->selectedAreaItem();
    // A late address answer after a chosen place is ignored: the record, its fields and the line
    // all stay as they were.
    answer(kit::Dictionary{{"City", "上海市"},
                           {"FormattedAddressLines", kit::Array{"上海"}},
                           {"latitude", "31.2"},
                           {"longitude", "121.4"}});
    EXPECT_EQ(home->selectedAreaItem(), chosen);
    EXPECT_EQ(chosen->latitude, "39.916345");
    EXPECT_EQ(chosen->city, std::nullopt);
    EXPECT_EQ(placeLine(), " 故宫   Forbidden City");
    EXPECT_TRUE(home->hasChosenPlace());
}

// ---- Saving ----

TEST_F(HomeScreenTest, SavingWritesEveryPhotoAtThePlaceAndEmptiesTheGrid) {
    struct Case {
        const char* name;
        bool gcj02;
    } cases[] = {{"WGS-84 place", false}, {"GCJ-02 place", true}};
    auto photos = libraryPhotos(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files saved in an earlier round are renamed so that savedPhotos() counts only this
        // round's writes.
        for (auto& old : savedPhotos()) std::filesystem::rename(old, library.file("old-" + std::filesystem::path(old).filename().string()));
        home->didChoosePlace(placeAt("39.909604", "116.397228", c.gcj02));
        home->didPickPhotos(photos);
        ASSERT_TRUE(tapFinish());
        // The button is disabled while writing, so a second tap starts no second save.
        EXPECT_FALSE(home->finishButton()->isEnabled()) << "no second save while writing";
        EXPECT_FALSE(tapFinish());
        ASSERT_TRUE(waitForSave());

        // Read at single precision: 39.909603118896484, 116.39722442626953.
        kit::LocationCoordinate2D expected{double(39.909604f), double(116.397228f)};
        // A GCJ-02 place is written as its WGS-84 equivalent.
        if (c.gcj02) expected = kit::CoordinateConverter::gcj02ToWgs84(expected);
        auto saved = savedPhotos();
        ASSERT_EQ(saved.size(), 3u);
        for (auto& path : saved) {
            auto written = writtenCoordinate(path);
            EXPECT_EQ(float(written.latitude), float(expected.latitude)) << path;
            EXPECT_EQ(float(written.longitude), float(expected.longitude)) << path;
            EXPECT_EQ(phototest::text(gpsOf(path), kit::ImageProperty::kGPSLatitudeRef), "N");
            // Full size: the library photo itself, not a screen-size copy.
            EXPECT_EQ(phototest::number(phototest::propertiesOf(path), kit::ImageProperty::kPixelWidth), 64);
        }
        if (c.gcj02) {
            // At this position the conversion moves the longitude by more than 0.004 degrees, so
            // an unconverted write would fail the check.
            EXPECT_GT(std::fabs(expected.longitude - 116.397228), 0.004) << "converted";
        }
        EXPECT_EQ(tiles().size(), 1u);
        EXPECT_TRUE(home->assets().empty());
        EXPECT_FALSE(home->finishButton()->isEnabled());
        ASSERT_FALSE(overlays().empty());
        EXPECT_EQ(overlays().back(), PXHomeViewController::kSavedText);
        letOverlaysHide();
    }
}

TEST_F(HomeScreenTest, FailedWritesAreCountedAndTheirPhotosStayInTheGrid) {
    auto photos = libraryPhotos(3);
    home->didChoosePlace(placeAt("31.230416", "121.473701"));
    home->didPickPhotos(photos);
    // The second photo's file is gone by the time it is saved.
    auto lost = std::get<std::shared_ptr<kit::PhotoAsset>>(photos[1]);
    // Removing the second photo's file makes exactly one of the three writes fail.
    std::filesystem::remove(lost->path());
    ASSERT_TRUE(tapFinish());
    // The result overlay appears only after every write has finished.
    EXPECT_TRUE(overlays().empty()) << "no success before the writes have finished";
    ASSERT_TRUE(waitForSave());

    EXPECT_EQ(savedPhotos().size(), 2u);
    // Only the failed photo stays in the grid, so a later save writes just that photo.
    ASSERT_EQ(home->assets().size(), 1u);
    EXPECT_EQ(std::get<std::shared_ptr<kit::PhotoAsset>>(home->assets()[0]), lost);
    EXPECT_EQ(tiles().size(), 2u);
    EXPECT_TRUE(home->finishButton()->isEnabled()) << "the rest may be saved again";
    EXPECT_EQ(overlays(), std::vector<std::string>{PXHomeViewController::failedText(1)});
    EXPECT_EQ(PXHomeViewController::failedText(1), "1张图片保存失败");
}

TEST_F(HomeScreenTest, PlaceWithoutUsableCoordinatesWritesNothing) {
    struct Case {
        const char* name;
        std::shared_ptr<QVCustomerSettingAreaItem> place;
    } cases[] = {
        {"no answer yet", home->selectedAreaItem()},
        {"empty texts", placeAt("", "")},
        {"latitude only", placeAt("39.9", nullptr)},
        {"not numbers", placeAt("abc", "def")},
        {"out of range", placeAt("95", "116.4")},
        {"no record", nullptr},
    };
    home->didPickPhotos(libraryPhotos(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the record directly. The first case is the record from before any answer,
        // and the last is no record at all.
        home->setSelectedAreaItem(c.place);
        ASSERT_TRUE(tapFinish());
        EXPECT_EQ(overlays(), std::vector<std::string>{PXHomeViewController::kNoPlaceText});
        letOverlaysHide();
    }
    runUntilIdle();
    // No case wrote anything, and the photos and the enabled button remain for a later try.
    EXPECT_TRUE(savedPhotos().empty());
    EXPECT_EQ(home->assets().size(), 2u);
    EXPECT_TRUE(home->finishButton()->isEnabled());

    // Zero is a place like any other once it is written as a number.
    auto zero = PXHomeViewController::photoCoordinate(*placeAt("0", "-0.0"));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->latitude, 0);
}

}  // namespace
