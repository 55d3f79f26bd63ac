/*
 * Projects the coordinates to map points once, at construction, and keeps their bounding
 * rectangle, from which the overlay's bounds and coordinate are answered.
 */
#include "kit/maps/Polyline.h"

#include <algorithm>

#include "kit/maps/MapProjection.h"

namespace kit {

std::shared_ptr<Polyline> Polyline::create(std::vector<LocationCoordinate2D> coordinates) {
    return std::make_shared<Polyline>(std::move(coordinates));
}

Polyline::Polyline(std::vector<LocationCoordinate2D> coordinates) : coordinates_(std::move(coordinates)) {
    for (const auto& c : coordinates_) points_.push_back(MapProjection::mapPointForCoordinate(c));
    if (points_.empty()) return;
    // Seeding the extremes with the first point means the loop needs no sentinel values.
    double x0 = points_[0].x, x1 = x0, y0 = points_[0].y, y1 = y0;
    for (const auto& p : points_) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    bounds_ = MapRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

LocationCoordinate2D Polyline::coordinate() const {
    if (points_.empty()) return {};
    // Example: points at x 10 and 30, y 40 and 60 give bounds origin (10, 40) and size (20, 20);
    // the middle (20, 50) is converted back to a coordinate.
    return MapProjection::coordinateForMapPoint(
        MapPoint{bounds_.origin.x + bounds_.size.width / 2, bounds_.origin.y + bounds_.size.height / 2});
}

}  // namespace kit
