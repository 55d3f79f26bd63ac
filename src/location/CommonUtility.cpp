/*
 * Parses separated longitude and latitude texts into coordinates and polylines, and builds map
 * rectangles as unions or as point bounding boxes. coordinatesForString rewrites any custom
 * separator to commas and splits on commas, and polylineForCoordinateString calls it with ";". The
 * rectangle helpers feed one another: overlays and annotations are turned into rectangles or map
 * points first, then passed to mapRectUnion or minMapRectForMapPoints. Each helper checks its
 * input, logs through invalidArgument and returns a zero rectangle on rejection.
 */
#include "location/CommonUtility.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/maps/MapProjection.h"

namespace {

void invalidArgument(const char* method) {
    kit::Log::line(kit::fmt::format("InvalidArgumentException for %s", {method}));
}

// Keeps empty parts: "a,,b" gives "a", "", "b", and "" gives one empty part. An empty separator
// would match at start every time and never advance.
std::vector<std::string> splitAt(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    return parts;
}

}  // namespace

std::optional<std::vector<kit::LocationCoordinate2D>> CommonUtility::coordinatesForString(
    const std::optional<std::string>& text, unsigned* count, const std::optional<std::string>& token) {
    if (!text) return std::nullopt;
    std::string source = *text;
    std::string separator = token.value_or(",");
    // The empty check keeps splitAt off an empty separator; an empty token therefore splits on
    // commas only.
    if (separator != "," && !separator.empty()) {
        // Every separator becomes a comma.
        auto parts = splitAt(source, separator);
        source.clear();
        // Example with ";": "116.3,39.9;116.4,40.0" becomes "116.3,39.9,116.4,40.0".
        for (std::size_t i = 0; i < parts.size(); ++i) source += (i ? "," : "") + parts[i];
    }
    auto parts = splitAt(source, ",");
    // Parts pair up as longitude then latitude; "1,2,3" gives three parts and n = 1, so "3" is
    // dropped. An empty text gives one empty part and n = 0.
    std::size_t n = parts.size() / 2;
    if (count) *count = static_cast<unsigned>(n);
    std::vector<kit::LocationCoordinate2D> coordinates(n);
    for (std::size_t i = 0; i < n; ++i) {
        coordinates[i].longitude = kit::fmt::parseDouble(parts[2 * i]);
        coordinates[i].latitude = kit::fmt::parseDouble(parts[2 * i + 1]);
    }
    return coordinates;
}

std::shared_ptr<kit::Polyline> CommonUtility::polylineForCoordinateString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return nullptr;
    unsigned count = 0;
    // The text is known non-null here, so coordinatesForString never answers nullopt; value_or
    // only satisfies the type.
    auto coordinates = coordinatesForString(text, &count, std::string(";"));
    return kit::Polyline::create(coordinates.value_or(std::vector<kit::LocationCoordinate2D>{}));
}

kit::MapRect CommonUtility::unionMapRect1(kit::MapRect a, kit::MapRect b) { return a.unionWith(b); }

kit::MapRect CommonUtility::mapRectUnion(const kit::MapRect* rects, std::size_t count) {
    if (!rects || count == 0) {
        invalidArgument("+[CommonUtility mapRectUnion:count:]");
        return kit::MapRect{};
    }
    // Folds left: ((r0 ∪ r1) ∪ r2) and so on; a single rectangle comes back as it is.
    kit::MapRect result = rects[0];
    for (std::size_t i = 1; i < count; ++i) result = unionMapRect1(result, rects[i]);
    return result;
}

kit::MapRect CommonUtility::mapRectForOverlays(const std::vector<std::shared_ptr<kit::Overlay>>& overlays) {
    if (overlays.empty()) {
        invalidArgument("+[CommonUtility mapRectForOverlays:]");
        return kit::MapRect{};
    }
    std::vector<kit::MapRect> rects;
    // A null overlay adds a zero rectangle in its place rather than being skipped.
    for (const auto& overlay : overlays) rects.push_back(overlay ? overlay->boundingMapRect() : kit::MapRect{});
    return mapRectUnion(rects.data(), rects.size());
}

kit::MapRect CommonUtility::minMapRectForMapPoints(const kit::MapPoint* points, std::size_t count) {
    // At least two points are required; a single point is rejected like an empty list.
    if (!points || count <= 1) {
        invalidArgument("+[CommonUtility minMapRectForMapPoints:count:]");
        return kit::MapRect{};
    }
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (std::size_t i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    // Example: points (2, 5) and (8, 1) give origin (2, 1) and size (6, 4).
    return kit::MapRect{{minX, minY}, {std::fabs(maxX - minX), std::fabs(maxY - minY)}};
}

kit::MapRect CommonUtility::minMapRectForAnnotations(const std::vector<std::shared_ptr<kit::Annotation>>& annotations) {
    // Fewer than two annotations are rejected here, before projection.
    if (annotations.size() <= 1) {
        invalidArgument("+[CommonUtility minMapRectForAnnotations:]");
        return kit::MapRect{};
    }
    std::vector<kit::MapPoint> points;
    for (const auto& a : annotations)
        points.push_back(kit::MapProjection::mapPointForCoordinate(a ? a->coordinate() : kit::LocationCoordinate2D{}));
    return minMapRectForMapPoints(points.data(), points.size());
}
