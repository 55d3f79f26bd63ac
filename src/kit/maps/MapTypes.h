#pragma once
// The flat map geometry the map views share: map points, sizes and
// rectangles on the Web Mercator plane, and the user tracking modes.
//
// A map point is measured on a square world of kMapWorldSize units (as the
// AMap map kit measures it): x grows east from longitude -180, y grows south
// from latitude +85.0511 (the Mercator limit). At zoom level z one unit of
// the world shows as 256 * 2^z / kMapWorldSize points on screen.

#include <algorithm>
#include <cmath>

namespace kit {

// 2^28: the AMap map kit's world width in map points.
constexpr double kMapWorldSize = 268435456.0;
// The side of one raster tile, in points, at every zoom level.
constexpr double kMapTileSize = 256.0;

struct MapPoint {
    double x = 0, y = 0;
    bool operator==(const MapPoint&) const = default;
};

struct MapSize {
    double width = 0, height = 0;
    bool operator==(const MapSize&) const = default;
};

struct MapRect {
    MapPoint origin;
    MapSize size;
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    // The smallest rectangle holding both (the standard union; a null
    // rectangle adds nothing).
    MapRect unionWith(const MapRect& other) const {
        if (isNull()) return other;
        if (other.isNull()) return *this;
        double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
        double x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
        return MapRect{{x0, y0}, {x1 - x0, y1 - y0}};
    }
    bool contains(const MapPoint& p) const {
        return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    bool operator==(const MapRect&) const = default;
};

// How the map follows the device's position.
enum class UserTrackingMode {
    None = 0,               // the map stays where it is put
    Follow = 1,             // the map centres on each new position
    FollowWithHeading = 2,  // as Follow (the simulated device has no compass)
};

}  // namespace kit
