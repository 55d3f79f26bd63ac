#pragma once
// A line through coordinates, drawn on the map as an overlay.

#include <memory>
#include <vector>

#include "kit/maps/Overlay.h"

namespace kit {

class Polyline : public Overlay {
public:
    static std::shared_ptr<Polyline> create(std::vector<LocationCoordinate2D> coordinates);
    explicit Polyline(std::vector<LocationCoordinate2D> coordinates);

    const std::vector<LocationCoordinate2D>& coordinates() const { return coordinates_; }
    std::size_t pointCount() const { return coordinates_.size(); }
    const std::vector<MapPoint>& points() const { return points_; }

    // The middle of the bounding rectangle (0, 0 without points).
    LocationCoordinate2D coordinate() const override;
    // The smallest map rectangle holding every point (zero without points).
    MapRect boundingMapRect() const override { return bounds_; }

private:
    std::vector<LocationCoordinate2D> coordinates_;
    std::vector<MapPoint> points_;
    MapRect bounds_;
};

}  // namespace kit
