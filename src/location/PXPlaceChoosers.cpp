#include "location/PXPlaceChoosers.h"

#include "shell/QVSystemInfo.h"

namespace {

struct Makers {
    PXPlaceChoosers::PlacePickerMaker placePicker;
    PXPlaceChoosers::HotListMaker hotList;
};

Makers& makers() {
    static Makers instance;
    return instance;
}

}  // namespace

PXPlaceChoosers::Road PXPlaceChoosers::roadForLanguage(const std::optional<std::string>& language) {
    if (language && (*language == "zh-Hans" || *language == "zh-Hans-CN")) return Road::AMap;
    return Road::Google;
}

PXPlaceChoosers::Road PXPlaceChoosers::currentRoad() {
    return roadForLanguage(QVSystemInfo::getPreferredLanguage());
}

void PXPlaceChoosers::setPlacePickerMaker(PlacePickerMaker maker) { makers().placePicker = std::move(maker); }

void PXPlaceChoosers::setHotListMaker(HotListMaker maker) { makers().hotList = std::move(maker); }

void PXPlaceChoosers::reset() { makers() = Makers(); }

std::shared_ptr<kit::ViewController> PXPlaceChoosers::makePlacePicker(Road road, UpdateLocationBlock callback) {
    if (!makers().placePicker) return nullptr;
    return makers().placePicker(road, std::move(callback));
}

std::shared_ptr<kit::ViewController> PXPlaceChoosers::makeHotList(UpdateLocationBlock callback) {
    if (!makers().hotList) return nullptr;
    return makers().hotList(std::move(callback));
}
