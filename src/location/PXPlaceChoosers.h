#pragma once
// The place choosers the home screen opens: the place picker of the map road
// the preferred language selects (AMap for "zh-Hans" and "zh-Hans-CN",
// Google otherwise) and the hot-places list. Each is made with the place
// callback the home screen hands over; a chooser calls it with the chosen
// place and leaves by itself.
//
// By default the makers make the application's own screens
// (PXAMapLocationViewController, PXGoogleLocationViewController,
// PXHotViewController); tests may replace them. A maker that answers nullptr
// opens nothing.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/ViewController.h"
#include "shell/QVCustomerSettingAreaItem.h"

class PXPlaceChoosers {
public:
    PXPlaceChoosers() = delete;

    enum class Road { AMap, Google };

    // Makes the place picker of the road, already told that it is pushed
    // (isPush) and given the callback.
    using PlacePickerMaker =
        std::function<std::shared_ptr<kit::ViewController>(Road road, UpdateLocationBlock callback)>;
    // Makes the hot-places list, given the callback.
    using HotListMaker = std::function<std::shared_ptr<kit::ViewController>(UpdateLocationBlock callback)>;

    // The road of a preferred language (nil counts as a language of its own:
    // Google).
    static Road roadForLanguage(const std::optional<std::string>& language);
    // The road of the current preferred language.
    static Road currentRoad();

    static void setPlacePickerMaker(PlacePickerMaker maker);
    static void setHotListMaker(HotListMaker maker);

    // nullptr when no chooser of that kind is available.
    static std::shared_ptr<kit::ViewController> makePlacePicker(Road road, UpdateLocationBlock callback);
    static std::shared_ptr<kit::ViewController> makeHotList(UpdateLocationBlock callback);
};
