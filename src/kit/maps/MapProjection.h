#pragma once
// Web Mercator (EPSG:3857) arithmetic shared by the map views and the tile
// layer: coordinates to map points and back, and the scale between map
// points and screen points at a zoom level. Pure functions; any thread.

#include "kit/location/GeoLocation.h"
#include "kit/maps/MapTypes.h"

namespace kit {

class MapProjection {
public:
    // The Mercator latitude limit: the world square's top and bottom edges.
    static constexpr double kMaxLatitude = 85.05112877980659;

    // Latitudes beyond the limit are clamped to it; longitudes wrap into
    // -180 ... 180 (180 itself stays).
    static MapPoint mapPointForCoordinate(LocationCoordinate2D coordinate);
    static LocationCoordinate2D coordinateForMapPoint(MapPoint point);

    // Screen points per map point at the zoom level.
    static double pointsPerMapPoint(double zoomLevel);
    // The world's width in screen points at the zoom level (256 * 2^zoom).
    static double worldWidthInPoints(double zoomLevel);

    // Map points covered by the coordinate's bounding rectangle.
    static MapRect mapRectForCoordinates(LocationCoordinate2D a, LocationCoordinate2D b);
};

}  // namespace kit
