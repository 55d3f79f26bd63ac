/*
 * Maps view points to Web Mercator map points and back for one camera. The map point center_ sits
 * at the anchor point, and one map point spans k view points, where k comes from MapProjection for
 * the zoom level. The coordinate conversions go through the map-point ones, and centerZoomedAbout
 * builds on mapPointForPoint.
 */
#include "kit/maps/MapViewport.h"

#include <algorithm>
#include <cmath>

#include "kit/maps/MapProjection.h"

namespace kit {

MapViewport::MapViewport(LocationCoordinate2D center, double zoomLevel, Size size, Point anchor)
    : center_(MapProjection::mapPointForCoordinate(center)), zoom_(zoomLevel), size_(size),
      anchor_(anchor) {}

// Stores the map point as is, skipping the coordinate projection the constructor does.
MapViewport MapViewport::atMapPoint(MapPoint center, double zoomLevel, Size size, Point anchor) {
    MapViewport vp;
    vp.center_ = center;
    vp.zoom_ = zoomLevel;
    vp.size_ = size;
    vp.anchor_ = anchor;
    return vp;
}

Point MapViewport::pointForMapPoint(MapPoint p) const {
    double k = MapProjection::pointsPerMapPoint(zoom_);
    double dx = p.x - center_.x;
    // The shorter way round the world (the map repeats east and west).
    if (dx > kMapWorldSize / 2) dx -= kMapWorldSize;
    // Example: with centre x 10, a point at kMapWorldSize - 5 gives dx = kMapWorldSize - 15, which
    // becomes -15, so it is drawn 15·k points left of the anchor rather than a world-width away.
    if (dx < -kMapWorldSize / 2) dx += kMapWorldSize;
    Point a = anchorPoint();
    return Point{a.x + dx * k, a.y + (p.y - center_.y) * k};
}

MapPoint MapViewport::mapPointForPoint(Point p) const {
    double k = MapProjection::pointsPerMapPoint(zoom_);
    Point a = anchorPoint();
    double x = center_.x + (p.x - a.x) / k;
    // x wraps into [0, kMapWorldSize), so a view point past the west edge lands at the east end; y
    // is neither wrapped nor clamped.
    x = std::fmod(x, kMapWorldSize);
    if (x < 0) x += kMapWorldSize;
    return MapPoint{x, center_.y + (p.y - a.y) / k};
}

Point MapViewport::pointForCoordinate(LocationCoordinate2D c) const {
    return pointForMapPoint(MapProjection::mapPointForCoordinate(c));
}

LocationCoordinate2D MapViewport::coordinateForPoint(Point p) const {
    return MapProjection::coordinateForMapPoint(mapPointForPoint(p));
}

MapRect MapViewport::visibleMapRect() const {
    double k = MapProjection::pointsPerMapPoint(zoom_);
    Point a = anchorPoint();
    return MapRect{{center_.x - a.x / k, center_.y - a.y / k}, {size_.width / k, size_.height / k}};
}

LocationCoordinate2D MapViewport::centerZoomedAbout(Point p, double zoomLevel) const {
    MapPoint under = mapPointForPoint(p);
    double k = MapProjection::pointsPerMapPoint(zoomLevel);
    Point a = anchorPoint();
    // Solves for the centre that, at the new k, maps p back onto the point under it now: centre =
    // under - (p - anchor) / k, wrapped east-west like mapPointForPoint.
    double x = std::fmod(under.x - (p.x - a.x) / k, kMapWorldSize);
    if (x < 0) x += kMapWorldSize;
    double y = std::clamp(under.y - (p.y - a.y) / k, 0.0, kMapWorldSize);
    LocationCoordinate2D c = MapProjection::coordinateForMapPoint(MapPoint{x, y});
    c.latitude = std::clamp(c.latitude, -MapProjection::kMaxLatitude, MapProjection::kMaxLatitude);
    return c;
}

}  // namespace kit
