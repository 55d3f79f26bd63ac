#pragma once
// Map geometry helpers on the AMap map kit's flat map plane (map points
// and map rectangles, see kit/maps/MapTypes.h): coordinate lists from
// texts, polylines, unions and bounding rectangles.
//
// Bad arguments are reported only by the log line "InvalidArgumentException
// for <method>" and a zero rectangle; nothing is thrown.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/GeoLocation.h"
#include "kit/maps/Annotation.h"
#include "kit/maps/MapTypes.h"
#include "kit/maps/Overlay.h"
#include "kit/maps/Polyline.h"

class CommonUtility {
public:
    // The coordinates of "lng,lat,lng,lat,..." (token: the separator,
    // "," when nil; any other separator counts as a comma too), longitude
    // first; an odd last part is ignored. nullopt for a nil text (count
    // then left alone); *count receives the number of coordinates.
    static std::optional<std::vector<kit::LocationCoordinate2D>> coordinatesForString(
        const std::optional<std::string>& text, unsigned* count, const std::optional<std::string>& token);
    // A polyline through "lng,lat;lng,lat;..."; nullptr for an empty or nil text.
    static std::shared_ptr<kit::Polyline> polylineForCoordinateString(const std::optional<std::string>& text);
    static kit::MapRect unionMapRect1(kit::MapRect a, kit::MapRect b);
    static kit::MapRect mapRectUnion(const kit::MapRect* rects, std::size_t count);
    static kit::MapRect mapRectForOverlays(const std::vector<std::shared_ptr<kit::Overlay>>& overlays);
    static kit::MapRect minMapRectForMapPoints(const kit::MapPoint* points, std::size_t count);
    static kit::MapRect minMapRectForAnnotations(const std::vector<std::shared_ptr<kit::Annotation>>& annotations);
};
