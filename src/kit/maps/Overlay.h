#pragma once
// A shape drawn on the map itself (under the annotations), known by the map
// rectangle it covers.

#include "kit/location/GeoLocation.h"
#include "kit/maps/MapTypes.h"

namespace kit {

class Overlay {
public:
    virtual ~Overlay() = default;
    virtual LocationCoordinate2D coordinate() const = 0;
    virtual MapRect boundingMapRect() const = 0;
};

}  // namespace kit
