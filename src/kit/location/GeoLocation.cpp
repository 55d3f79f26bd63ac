/*
 * Implements the coordinate range check and the log text of a location, which shows latitude and
 * longitude with eight decimals and a sign, accuracies and altitude with two, and the timestamp
 * with three.
 */
#include "kit/location/GeoLocation.h"

#include <cmath>

#include "kit/foundation/Format.h"

namespace kit {

bool LocationCoordinate2D::isValid() const {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

std::string GeoLocation::description() const {
    auto signedFixed = [](double v, int decimals) {
        std::string text = fmt::fixed(v, decimals);
        // Non-negative values and NaN get a leading "+"; negative values keep the sign that
        // fixed() prints.
        return (v >= 0 || std::isnan(v)) ? "+" + text : text;
    };
    return "<" + signedFixed(coordinate.latitude, 8) + "," + signedFixed(coordinate.longitude, 8) +
           "> +/- " + fmt::fixed(horizontalAccuracy, 2) + "m (altitude " + fmt::fixed(altitude, 2) +
           "m +/- " + fmt::fixed(verticalAccuracy, 2) + "m) at " +
           fmt::fixed(timestamp.secondsSince1970, 3);
}

}  // namespace kit
