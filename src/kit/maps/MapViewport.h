#pragma once
// What a map view shows: the map point at its anchor, the zoom level and
// the view's size. Converts between view points and map points / coordinates
// (Web Mercator, no rotation).

#include "kit/location/GeoLocation.h"
#include "kit/maps/MapTypes.h"
#include "kit/ui/Geometry.h"

namespace kit {

class MapViewport {
public:
    MapViewport() = default;
    // anchor: where the centre sits, as fractions of the width and height.
    MapViewport(LocationCoordinate2D center, double zoomLevel, Size size, Point anchor = {0.5, 0.5});
    // The same with the map point under the anchor.
    static MapViewport atMapPoint(MapPoint center, double zoomLevel, Size size, Point anchor = {0.5, 0.5});

    MapPoint centerMapPoint() const { return center_; }
    double zoomLevel() const { return zoom_; }
    Size size() const { return size_; }
    Point anchor() const { return anchor_; }
    // The anchor in view points.
    Point anchorPoint() const { return Point{anchor_.x * size_.width, anchor_.y * size_.height}; }

    Point pointForMapPoint(MapPoint point) const;
    MapPoint mapPointForPoint(Point point) const;
    Point pointForCoordinate(LocationCoordinate2D coordinate) const;
    LocationCoordinate2D coordinateForPoint(Point point) const;
    // The map rectangle the view covers.
    MapRect visibleMapRect() const;
    // The centre that, at the zoom level, keeps what lies under the view
    // point now under it (latitude kept within the projection).
    LocationCoordinate2D centerZoomedAbout(Point point, double zoomLevel) const;

private:
    MapPoint center_;
    double zoom_ = 0;
    Size size_;
    Point anchor_{0.5, 0.5};
};

}  // namespace kit
