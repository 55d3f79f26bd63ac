/*
 * Grows a box corner by corner with min and max, starting from the first valid coordinate as a
 * zero-size box. Longitudes are compared as plain numbers, so a box never wraps across the 180th
 * meridian.
 */
#include "kit/maps/CoordinateBounds.h"

#include <algorithm>

namespace kit {

// Starting from the default invalid box: two invalid coordinates leave the box invalid, and one
// valid coordinate gives a single-point box.
CoordinateBounds::CoordinateBounds(LocationCoordinate2D a, LocationCoordinate2D b) {
    *this = includingCoordinate(a).includingCoordinate(b);
}

CoordinateBounds CoordinateBounds::includingCoordinate(LocationCoordinate2D c) const {
    if (!c.isValid()) return *this;
    CoordinateBounds out = *this;
    if (!valid_) {
        out.northEast_ = out.southWest_ = c;
        out.valid_ = true;
        return out;
    }
    out.northEast_ = {std::max(northEast_.latitude, c.latitude), std::max(northEast_.longitude, c.longitude)};
    out.southWest_ = {std::min(southWest_.latitude, c.latitude), std::min(southWest_.longitude, c.longitude)};
    return out;
}

CoordinateBounds CoordinateBounds::includingBounds(const CoordinateBounds& other) const {
    if (!other.valid_) return *this;
    // The other box is exactly the min and max of its two corners, so including both corners
    // covers all of it.
    return includingCoordinate(other.northEast_).includingCoordinate(other.southWest_);
}

bool CoordinateBounds::containsCoordinate(LocationCoordinate2D c) const {
    // An invalid box contains nothing. Coordinates on an edge count as inside.
    return valid_ && c.latitude >= southWest_.latitude && c.latitude <= northEast_.latitude &&
           c.longitude >= southWest_.longitude && c.longitude <= northEast_.longitude;
}

}  // namespace kit
