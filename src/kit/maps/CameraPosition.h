#pragma once
// Where a Google map view looks: the target coordinate at the view's camera
// anchor (its centre unless the view's user moves it), the zoom level, the
// bearing (degrees clockwise from north) and the viewing angle (degrees from
// straight down).

#include "kit/location/GeoLocation.h"

namespace kit {

struct CameraPosition {
    LocationCoordinate2D target;
    float zoom = 0;
    double bearing = 0;
    double viewingAngle = 0;

    static CameraPosition cameraWithLatitude(double latitude, double longitude, float zoom) {
        return CameraPosition{{latitude, longitude}, zoom, 0, 0};
    }
    static CameraPosition cameraWithTarget(LocationCoordinate2D target, float zoom) {
        return CameraPosition{target, zoom, 0, 0};
    }
    bool operator==(const CameraPosition&) const = default;
};

}  // namespace kit
