#pragma once
// A latitude-longitude box given by its south-west and north-east corners,
// grown by the coordinates it is made to include. A box made without
// coordinates is not valid and includes nothing.

#include "kit/location/GeoLocation.h"

namespace kit {

class CoordinateBounds {
public:
    CoordinateBounds() = default;
    CoordinateBounds(LocationCoordinate2D a, LocationCoordinate2D b);

    bool isValid() const { return valid_; }
    LocationCoordinate2D northEast() const { return northEast_; }
    LocationCoordinate2D southWest() const { return southWest_; }
    // A copy grown to include the coordinate (invalid coordinates add nothing).
    CoordinateBounds includingCoordinate(LocationCoordinate2D coordinate) const;
    CoordinateBounds includingBounds(const CoordinateBounds& other) const;
    bool containsCoordinate(LocationCoordinate2D coordinate) const;
    bool operator==(const CoordinateBounds&) const = default;

private:
    LocationCoordinate2D northEast_;
    LocationCoordinate2D southWest_;
    bool valid_ = false;
};

}  // namespace kit
