/*
 * Keeps the two process-wide maker functions behind the place-chooser calls. The built-in makers
 * are installed on first use and again on each shared-instance reset. The setters swap them, and
 * the make calls run whichever maker is current, or answer nullptr when a maker was set empty. The
 * road comes from the preferred language through QVSystemInfo.
 */
#include "location/PXPlaceChoosers.h"

#include "kit/foundation/SharedInstances.h"
#include "location/PXAMapLocationViewController.h"
#include "location/PXGoogleLocationViewController.h"
#include "location/PXHotViewController.h"
#include "shell/QVSystemInfo.h"

namespace {

struct Makers {
    PXPlaceChoosers::PlacePickerMaker placePicker;
    PXPlaceChoosers::HotListMaker hotList;
};

// The application's own screens: the picker of the road, told that it is
// pushed, and the hot-places list.
Makers builtInMakers() {
    Makers m;
    m.placePicker = [](PXPlaceChoosers::Road road,
                       UpdateLocationBlock callback) -> std::shared_ptr<kit::ViewController> {
        std::shared_ptr<PXLocationBaseViewController> picker;
        if (road == PXPlaceChoosers::Road::AMap) {
            picker = PXAMapLocationViewController::create();
        } else {
            picker = PXGoogleLocationViewController::create();
        }
        // Both roads share this setup, so a picker from either road comes back marked as pushed
        // and holding the callback.
        picker->setIsPush(true);
        picker->setUpdateLocationBlock(std::move(callback));
        return picker;
    };
    m.hotList = [](UpdateLocationBlock callback) -> std::shared_ptr<kit::ViewController> {
        auto list = std::make_shared<PXHotViewController>();
        list->setUpdateLocationBlock(std::move(callback));
        return list;
    };
    return m;
}

// Back to the built-in makers on kit::SharedInstances::resetAll().
Makers& makers() {
    // The reset hook is registered inside the static initializer, so it is added once, on the
    // first call. When the hook runs later it calls makers() on an instance that is already
    // initialized and overwrites it.
    static Makers instance = [] {
        kit::SharedInstances::add([] { makers() = builtInMakers(); });
        return builtInMakers();
    }();
    return instance;
}

}  // namespace

PXPlaceChoosers::Road PXPlaceChoosers::roadForLanguage(const std::optional<std::string>& language) {
    return QVSystemInfo::selectsAMap(language) ? Road::AMap : Road::Google;
}

PXPlaceChoosers::Road PXPlaceChoosers::currentRoad() {
    return roadForLanguage(QVSystemInfo::getPreferredLanguage());
}

void PXPlaceChoosers::setPlacePickerMaker(PlacePickerMaker maker) { makers().placePicker = std::move(maker); }

void PXPlaceChoosers::setHotListMaker(HotListMaker maker) { makers().hotList = std::move(maker); }


std::shared_ptr<kit::ViewController> PXPlaceChoosers::makePlacePicker(Road road, UpdateLocationBlock callback) {
    // A maker replaced by an empty std::function yields nullptr here instead of throwing
    // std::bad_function_call.
    if (!makers().placePicker) return nullptr;
    return makers().placePicker(road, std::move(callback));
}

std::shared_ptr<kit::ViewController> PXPlaceChoosers::makeHotList(UpdateLocationBlock callback) {
    if (!makers().hotList) return nullptr;
    return makers().hotList(std::move(callback));
}
