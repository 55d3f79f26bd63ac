/*
 * Converts between geographic coordinates and Web Mercator map points on a square of kMapWorldSize
 * units, and gives the scale at a zoom level. The forward conversion clamps latitude and wraps
 * longitude first, so any finite input lands inside the world; the inverse neither clamps nor
 * wraps.
 */
#include "kit/maps/MapProjection.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

MapPoint MapProjection::mapPointForCoordinate(LocationCoordinate2D c) {
    double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude);
    double lon = c.longitude;
    if (std::isfinite(lon) && (lon < -180.0 || lon > 180.0)) {
        // For example 190 becomes fmod(370, 360) = 10, minus 180 gives -170; -190 gives -10, plus
        // 360 gives 350, minus 180 gives 170.
        lon = std::fmod(lon + 180.0, 360.0);
        if (lon < 0) lon += 360.0;
        lon -= 180.0;
    }
    double x = (lon + 180.0) / 360.0 * kMapWorldSize;
    double sinLat = std::sin(lat * kPi / 180.0);
    // Latitude 0 lands at half the world height, and the top limit at y = 0.
    double y = (0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * kPi)) * kMapWorldSize;
    return MapPoint{x, y};
}

LocationCoordinate2D MapProjection::coordinateForMapPoint(MapPoint p) {
    double lon = p.x / kMapWorldSize * 360.0 - 180.0;
    double n = kPi * (1 - 2 * p.y / kMapWorldSize);
    double lat = std::atan(std::sinh(n)) * 180.0 / kPi;
    return LocationCoordinate2D{lat, lon};
}

double MapProjection::worldWidthInPoints(double zoomLevel) {
    return kMapTileSize * std::exp2(zoomLevel);
}

double MapProjection::pointsPerMapPoint(double zoomLevel) {
    // At zoom 0, a 256-point world over 2^28 map points gives 2^-20 points per map point.
    return worldWidthInPoints(zoomLevel) / kMapWorldSize;
}

MapRect MapProjection::mapRectForCoordinates(LocationCoordinate2D a, LocationCoordinate2D b) {
    MapPoint pa = mapPointForCoordinate(a), pb = mapPointForCoordinate(b);
    double x0 = std::min(pa.x, pb.x), y0 = std::min(pa.y, pb.y);
    // Taking the absolute differences makes the result independent of the argument order.
    return MapRect{{x0, y0}, {std::fabs(pa.x - pb.x), std::fabs(pa.y - pb.y)}};
}

}  // namespace kit
