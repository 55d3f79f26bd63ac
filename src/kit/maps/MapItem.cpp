/*
 * Builds map items and hands them to the maps app. directionsURL fills the URL template from the
 * settings with the first and last items' coordinates and escaped names, or falls back to a geo:
 * URI of the last item. openMapsWithItems checks every item, copies the coordinates and names into
 * a MapsHandOff together with the launch options and that URL, and passes it to the Application.
 */
#include "kit/maps/MapItem.h"

#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Settings.h"
#include "kit/net/FormEncoding.h"
#include "kit/ui/Application.h"

namespace kit {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again: replacing "{x}" by "{x}{x}" in "{x}" stops after one pass.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::shared_ptr<MapItem> MapItem::create(LocationCoordinate2D coordinate) {
    return std::make_shared<MapItem>(coordinate);
}

std::string MapItem::directionsURL(const std::vector<std::shared_ptr<MapItem>>& items) {
    // Empty, or a null first or last item, gives an empty URL; a single item is both the start and
    // the destination.
    if (items.empty() || !items.front() || !items.back()) return "";
    const MapItem& start = *items.front();
    const MapItem& destination = *items.back();
    std::string url = Settings::shared().string("maps.directionsURL");
    if (url.empty())
        return "geo:" + fmt::f(destination.coordinate().latitude) + "," + fmt::f(destination.coordinate().longitude);
    // Names are escaped, so a name cannot bring a placeholder of its own.
    replaceAll(url, "{slat}", fmt::f(start.coordinate().latitude));
    replaceAll(url, "{slon}", fmt::f(start.coordinate().longitude));
    replaceAll(url, "{dlat}", fmt::f(destination.coordinate().latitude));
    replaceAll(url, "{dlon}", fmt::f(destination.coordinate().longitude));
    // An item without a name fills its placeholder with an empty string.
    replaceAll(url, "{sname}", FormEncoding::escape(start.name().value_or("")));
    replaceAll(url, "{dname}", FormEncoding::escape(destination.name().value_or("")));
    return url;
}

bool MapItem::openMapsWithItems(const std::vector<std::shared_ptr<MapItem>>& items,
                                const MapLaunchOptions& options) {
    if (items.empty()) {
        Log::line("maps: no items to hand over");
        return false;
    }
    MapsHandOff handOff;
    for (const auto& item : items) {
        // One null or non-finite item refuses the whole hand-off before anything reaches the
        // Application.
        if (!item || !std::isfinite(item->coordinate().latitude) || !std::isfinite(item->coordinate().longitude)) {
            Log::line("maps: refused an item without a finite coordinate");
            return false;
        }
        handOff.items.push_back({item->coordinate().latitude, item->coordinate().longitude, item->name()});
    }
    handOff.directionsMode = options.directionsMode;
    handOff.showsTraffic = options.showsTraffic;
    handOff.url = directionsURL(items);
    return Application::shared().openMaps(std::move(handOff));
}

}  // namespace kit
