#pragma once
// A location as the platform's location services hand it out: a coordinate
// in degrees (WGS-84 unless the producer says otherwise), altitude in metres,
// accuracies in metres (negative: unknown) and the moment it was taken.

#include <string>

#include "kit/foundation/Value.h"

namespace kit {

struct LocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LocationCoordinate2D&) const = default;
    // Finite, |latitude| <= 90 and |longitude| <= 180.
    bool isValid() const;
};

struct GeoLocation {
    LocationCoordinate2D coordinate;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    Date timestamp;

    bool operator==(const GeoLocation&) const = default;
    // "<+lat,+lon> +/- 200.00m (altitude ...) at <seconds since 1970>", for logs.
    std::string description() const;
};

}  // namespace kit
