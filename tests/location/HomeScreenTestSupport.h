#pragma once
// The home screen in a shown window, with its own position service on the
// loopback map services, a photo library folder of real JPEGs, and helpers
// that read what the user sees (grid tiles, the place line, the message
// overlays) and what was stored (new photos and their GPS block).

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/photos/AssetsLibrary.h"
#include "kit/photos/ImageProperties.h"
#include "kit/photos/PhotoTestSupport.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/Location.h"
#include "location/PXHomeViewController.h"
#include "location/PXPlaceChoosers.h"
#include "location/PositionServiceTestSupport.h"

namespace hometest {

using Photo = PXHomeViewController::Photo;

class HomeScreenTest : public positiontest::PositionServiceTest {
protected:
    void SetUp() override {
        PositionServiceTest::SetUp();
        settings().set("photoLibrary", kit::Value(library.path()));
        location = Location::create();
        home = std::make_shared<PXHomeViewController>();
        home->setLocationService(location);
        navigation = kit::NavigationController::create(home);
        window = kit::Window::create(kit::Screen::main().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        runUntilIdle();
        driver = std::make_unique<kit::UIDriver>(window);
        driver->settle();
    }
    // A new home screen with a new position service in the window, as at a
    // new start of the application (the device settings of this moment
    // apply).
    void reopenHomeScreen() {
        loop().runUntil([&] { return !home->isSaving(); });
        location = Location::create();
        home = std::make_shared<PXHomeViewController>();
        home->setLocationService(location);
        navigation = kit::NavigationController::create(home);
        window->setRootViewController(navigation);
        runUntilIdle();
        driver->settle();
    }
    void TearDown() override {
        // Writes still running finish while their screen exists.
        loop().runUntil([&] { return !home->isSaving(); });
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        location.reset();
        PositionServiceTest::TearDown();
    }

    // Library photos DSC_0001.JPG ... in the library folder, as the picker
    // hands them out.
    std::vector<Photo> libraryPhotos(int n) {
        for (int i = 1; i <= n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "DSC_%04d.JPG", i);
            phototest::writeFile(library.file(name), phototest::makeJpeg(64, 48));
        }
        kit::AssetsLibrary photos(library.path());
        auto roll = photos.groups().front();
        std::vector<Photo> out;
        for (int i = 1; i <= n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "DSC_%04d.JPG", i);
            out.push_back(roll->assetWithIdentifier(library.file(name)));
        }
        return out;
    }
    static std::vector<Photo> plainImages(int n) {
        std::vector<Photo> out;
        for (int i = 0; i < n; ++i)
            out.push_back(kit::Image::withColor(kit::Color::rgba(0, 0, float(i) / 10), kit::Size{8, 8}));
        return out;
    }

    std::vector<std::shared_ptr<kit::View>> tiles() { return home->scrollView()->subviews(); }
    std::string placeLine() { return home->locationLabel()->text().value_or("<nil>"); }
    // The texts of the message overlays on the window, oldest first.
    std::vector<std::string> overlays() {
        std::vector<std::string> out;
        for (auto& hud : kit::ProgressHUD::allHUDsForView(*window)) out.push_back(hud->labelText().value_or(""));
        return out;
    }
    // Copies the photo library holds now (the writer names them IMG_nnnn).
    std::vector<std::string> savedPhotos() {
        std::vector<std::string> out;
        for (auto& name : phototest::folderNames(library.path()))
            if (name.rfind("IMG_", 0) == 0) out.push_back(library.file(name));
        return out;
    }
    static kit::Dictionary gpsOf(const std::string& path) {
        return phototest::block(phototest::propertiesOf(path), kit::ImageProperty::kGPSDictionary);
    }
    // Latitude and longitude with their references, signed.
    static kit::LocationCoordinate2D writtenCoordinate(const std::string& path) {
        auto gps = gpsOf(path);
        double latitude = phototest::number(gps, kit::ImageProperty::kGPSLatitude);
        double longitude = phototest::number(gps, kit::ImageProperty::kGPSLongitude);
        if (phototest::text(gps, kit::ImageProperty::kGPSLatitudeRef) == "S") latitude = -latitude;
        if (phototest::text(gps, kit::ImageProperty::kGPSLongitudeRef) == "W") longitude = -longitude;
        return {latitude, longitude};
    }

    // Lets the result overlays hide (they take touches while shown).
    void letOverlaysHide() { advance(2); }
    bool tapFinish() { return driver->tap(*home->finishButton()); }
    bool waitForSave() { return loop().runUntil([&] { return !home->isSaving(); }); }
    void answer(const kit::Dictionary& dict) { location->getAddress()(dict, std::nullopt); }

    testsupport::TempDir library;
    std::shared_ptr<Location> location;
    std::shared_ptr<PXHomeViewController> home;
    std::shared_ptr<kit::NavigationController> navigation;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::UIDriver> driver;
};

}  // namespace hometest
