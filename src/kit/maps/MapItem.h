#pragma once
// A place handed to the maps app, and the hand-off of directions to it
// (the platform's map items and openMapsWithItems).
//
// On Linux the maps app is whatever the desktop opens for a URL: the
// setting "maps.directionsURL" is a template in which {slat} {slon} {dlat}
// {dlon} (the first and the last item's coordinates, "%f") and {sname}
// {dname} (their names, percent-encoded as query values) are filled in,
// e.g. "https://maps.example/dir/?saddr={slat},{slon}&daddr={dlat},{dlon}";
// without it the URL is the RFC 5870 "geo:" URI of the last item
// ("geo:31.200000,121.500000"). The Application records every hand-off
// (items, options and URL) and opens the URL on the host only when that is
// switched on (Application.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/GeoLocation.h"

namespace kit {

// The launch options the hand-off takes.
struct MapLaunchOptions {
    static constexpr const char* kDirectionsModeDriving = "driving";
    static constexpr const char* kDirectionsModeWalking = "walking";
    std::optional<std::string> directionsMode;
    std::optional<bool> showsTraffic;
};

class MapItem {
public:
    // An item for a placemark at the coordinate with no address.
    static std::shared_ptr<MapItem> create(LocationCoordinate2D coordinate);
    explicit MapItem(LocationCoordinate2D coordinate) : coordinate_(coordinate) {}

    LocationCoordinate2D coordinate() const { return coordinate_; }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }

    // Hands the items (start first, destination last) to the maps app.
    // False, with a log line, without items or with a coordinate that is
    // not finite.
    static bool openMapsWithItems(const std::vector<std::shared_ptr<MapItem>>& items,
                                  const MapLaunchOptions& options);
    // The URL the items become (see the top of this file); "" without items.
    static std::string directionsURL(const std::vector<std::shared_ptr<MapItem>>& items);

private:
    LocationCoordinate2D coordinate_;
    std::optional<std::string> name_;
};

}  // namespace kit
