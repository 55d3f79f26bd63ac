// Every process-wide instance of every layer goes back to a fresh state
// through the one reset the test environment runs (kit::SharedInstances).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "customermap/QVCommonRequest.h"
#include "customermap/QVLocationCustomerManager.h"
#include "kit/device/Device.h"
#include "kit/device/NetworkStatus.h"
#include "kit/device/PositionSource.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/maps/ImageDownloader.h"
#include "kit/maps/MapServices.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/Application.h"
#include "kit/ui/LocalizedStrings.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "location/Location.h"
#include "location/LocationManager.h"
#include "location/LocationStatusManager.h"
#include "location/PXPlaceChoosers.h"
#include "location/QVMapDisplayView.h"
#include "shell/NetworkSingleton.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/PlacesAPIClient.h"
#include "shell/QVFileManager.h"
#include "shell/QVSystemInfo.h"
#include "shell/QVWelcomeManager.h"
#include "support/TestEnvironment.h"

namespace {

// Adds only a teardown wait to the kit fixture, so each case's reset can be checked before the
// base teardown runs.
class SharedInstancesResetTest : public testsupport::KitTest {
protected:
    // Runs the loop for up to 5 seconds until no HTTP transfer is active, so a transfer started
    // while dirtying an instance has ended before the base teardown.
    void TearDown() override {
        loop().runUntil([] { return kit::HttpSession::shared().activeTransfers() == 0; }, 5);
        KitTest::TearDown();
    }
};

// An instance handed out as a shared object: after the reset the next one
// is another object (the old one is held, so its address cannot come back).
template <class T>
std::function<std::function<bool()>()> replaced(std::function<std::shared_ptr<T>()> get) {
    // The outer function runs before the reset and takes the current instance; the check it
    // returns then needs the getter to give a non-null instance other than that one.
    return [get] {
        std::shared_ptr<T> old = get();
        return std::function<bool()>([get, old] { return get() && get() != old; });
    };
}

// Each case dirties one shared instance and hands back its own freshness check; the checks run
// only after a single reset.
TEST_F(SharedInstancesResetTest, EveryRegisteredInstanceStartsFreshAfterTheReset) {
    struct Case {
        const char* name;
        // Uses the instance and changes it; answers the check of freshness
        // that runs after the reset.
        std::function<std::function<bool()>()> dirty;
    };
    // Set before any case runs, so instances built while dirtying read the resources from the
    // source tree.
    settings().set("resources", kit::Value(testsupport::sourceDir() + "/resources"));
    const Case cases[] = {
        {"kit::Application",
         [] {
             // Opening a URL records it on the shared application; a fresh one has no opened URLs.
             kit::Application::shared().openURL("https://example.com/");
             return [] { return kit::Application::shared().openedURLs().empty(); };
         }},
        {"kit::Device",
         [this] {
             // Authorization is set to notDetermined and a request is made, and the loop runs
             // until idle so the request can change the device's status before the reset.
             settings().set("device.locationAuthorization", kit::Value("notDetermined"));
             kit::Device::current().requestLocationAuthorization(false);
             runUntilIdle();
             return [] {
                 return kit::Device::current().locationAuthorization() == kit::AuthorizationStatus::NotDetermined;
             };
         }},
        {"kit::PositionSource",
         [this] {
             // A pushed fix becomes the source's last fix once the loop is idle; a fresh source
             // has none.
             kit::PositionSource::shared().pushFix(kit::Fix{});
             runUntilIdle();
             return [] { return !kit::PositionSource::shared().lastFix(); };
         }},
        {"kit::UserDefaults",
         [] {
             // A registered default is readable until the reset; afterwards the lookup must give
             // null.
             kit::UserDefaults::standard().registerDefaults(kit::Dictionary{{"registered", 1}});
             return [] { return kit::UserDefaults::standard().object("registered") == nullptr; };
         }},
        {"kit::LocalizedStrings",
         [this] {
             // English is looked up first and Chinese is set only afterwards. The check passes
             // only if the lookup after the reset follows the switched language and the English
             // lookup before it had worked.
             settings().set("device.languages", kit::Value(kit::Array{"en"}));
             bool english = kit::LocalizedStrings::shared().lookup("done") == "Done";
             settings().set("device.languages", kit::Value(kit::Array{"zh-Hans"}));
             return [english] { return english && kit::LocalizedStrings::shared().lookup("done") == "完成"; };
         }},
        {"kit::ImageDownloader",
         [] {
             // A download to port 1 on the loopback address is counted as under way before the
             // reset; a fresh downloader counts none.
             kit::ImageDownloader::shared().downloadImage("http://127.0.0.1:1/picture.png", nullptr);
             bool underWay = kit::ImageDownloader::shared().downloadsUnderWay() == 1;
             return [underWay] { return underWay && kit::ImageDownloader::shared().downloadsUnderWay() == 0; };
         }},
        {"kit::MapServices", replaced<kit::MapServices>([] { return kit::MapServices::sharedServices(); })},
        {"kit::NetworkStatus",
         [] {
             // The status is forced to None; a fresh state reports WiFi.
             kit::NetworkStatus::set(kit::NetworkStatus::Kind::None);
             return [] { return kit::NetworkStatus::current() == kit::NetworkStatus::Kind::WiFi; };
         }},
        {"PlacesAPIClient", replaced<PlacesAPIClient>([] { return PlacesAPIClient::sharedClient(); })},
        {"PXHTTPRequestManager", replaced<PXHTTPRequestManager>([] { return PXHTTPRequestManager::getInstance(); })},
        {"QVSystemInfo",
         [] {
             // The customer count is set to 9; a fresh instance reads 0.
             QVSystemInfo::getInstance()->setCurrentCityCustomerNum(9);
             return [] { return QVSystemInfo::getInstance()->currentCityCustomerNum() == 0; };
         }},
        {"QVWelcomeManager", replaced<QVWelcomeManager>([] { return QVWelcomeManager::shareInstance(); })},
        {"NetworkSingleton", replaced<NetworkSingleton>([] { return NetworkSingleton::sharedManager(); })},
        {"QVFileManager", replaced<QVFileManager>([] { return QVFileManager::sharedInstance(); })},
        {"LocationStatusManager",
         [] {
             // The flag is set to false; a fresh manager reports true.
             LocationStatusManager::sharedManager()->setReverseGeoderStatus(false);
             return [] { return LocationStatusManager::sharedManager()->getReverseGeoderStatus(); };
         }},
        {"LocationManager", replaced<LocationManager>([] { return LocationManager::sharedInstance(); })},
        {"Location", replaced<Location>([] { return Location::shareInstance(); })},
        {"QVMapDisplayView",
         [] {
             // The shared map view is put inside a view that the check holds. After the reset it
             // must have been taken out of that view, and the getter must give another view.
             auto screen = kit::View::create();
             auto old = QVMapDisplayView::mapDisplayView();
             screen->addSubview(old);
             return [screen, old] {
                 return !old->superview() && QVMapDisplayView::mapDisplayView() != old;
             };
         }},
        {"PXPlaceChoosers",
         [] {
             // The hot-list maker is replaced by one that returns `own`; after the reset, making a
             // hot list must no longer hand back that controller.
             auto own = std::make_shared<kit::ViewController>();
             PXPlaceChoosers::setHotListMaker([own](UpdateLocationBlock) { return own; });
             return [own] { return PXPlaceChoosers::makeHotList(nullptr) != own; };
         }},
        {"QVLocationCustomerManager",
         replaced<QVLocationCustomerManager>([] { return QVLocationCustomerManager::shareInstance(); })},
        {"QVCommonRequest", replaced<QVCommonRequest>([] { return QVCommonRequest::getInstance(); })},
    };
    // All dirty at once, then one reset, as between two tests.
    std::vector<std::pair<const char*, std::function<bool()>>> checks;
    // Every case is dirtied before the one reset, so a single call has to clear all layers
    // together; each failing check is reported by its name.
    for (const Case& c : cases) checks.emplace_back(c.name, c.dirty());
    kit::SharedInstances::resetAll();
    for (const auto& [name, fresh] : checks) EXPECT_TRUE(fresh()) << name;
}

}  // namespace
