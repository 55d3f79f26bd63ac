/*
 * Each camera update records a kind and only the fields that kind needs, and cameraFor resolves it
 * against a map. The non-fit kinds copy their fields over the map's current camera. Fit finds the
 * largest zoom at which the bounds' map rect fits the room left inside the insets. It then picks
 * the target that puts the rect's middle at the middle of that room, allowing for the map's camera
 * anchor.
 */
#include "kit/maps/CameraUpdate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/maps/GoogleMapView.h"
#include "kit/maps/MapProjection.h"

namespace kit {

CameraUpdate CameraUpdate::setCamera(const CameraPosition& camera) {
    CameraUpdate u;
    u.kind_ = Kind::Camera;
    u.camera_ = camera;
    return u;
}

CameraUpdate CameraUpdate::setTarget(LocationCoordinate2D target) {
    CameraUpdate u;
    u.kind_ = Kind::Target;
    u.camera_.target = target;
    return u;
}

CameraUpdate CameraUpdate::setTarget(LocationCoordinate2D target, float zoom) {
    CameraUpdate u;
    u.kind_ = Kind::TargetZoom;
    u.camera_.target = target;
    u.camera_.zoom = zoom;
    return u;
}

CameraUpdate CameraUpdate::zoomTo(float zoom) {
    CameraUpdate u;
    u.kind_ = Kind::Zoom;
    u.camera_.zoom = zoom;
    return u;
}

CameraUpdate CameraUpdate::fitBounds(const CoordinateBounds& bounds, double padding) {
    return fitBounds(bounds, EdgeInsets{padding, padding, padding, padding});
}

CameraUpdate CameraUpdate::fitBounds(const CoordinateBounds& bounds, EdgeInsets insets) {
    CameraUpdate u;
    u.kind_ = Kind::Fit;
    u.bounds_ = bounds;
    u.insets_ = insets;
    return u;
}

CameraPosition CameraUpdate::cameraFor(const GoogleMapView& map) const {
    CameraPosition now = map.camera();
    switch (kind_) {
        case Kind::Camera: return camera_;
        // Only the target changes; zoom, bearing and viewing angle are taken from the current
        // camera. Zoom and TargetZoom follow the same pattern.
        case Kind::Target: return CameraPosition{camera_.target, now.zoom, now.bearing, now.viewingAngle};
        case Kind::TargetZoom:
            return CameraPosition{camera_.target, camera_.zoom, now.bearing, now.viewingAngle};
        case Kind::Zoom: return CameraPosition{now.target, camera_.zoom, now.bearing, now.viewingAngle};
        case Kind::Fit: break;
    }
    // Invalid bounds, or insets that leave no width or height, keep the current camera unchanged.
    if (!bounds_.isValid()) return now;
    Size size = map.bounds().size;
    double roomW = size.width - insets_.left - insets_.right;
    double roomH = size.height - insets_.top - insets_.bottom;
    if (roomW <= 0 || roomH <= 0) return now;
    // The scale factor k0 turns the rect's size into points at zoom 0. The zoom is then log2 of
    // room over size on each axis, and the smaller axis wins. For example, 400 points of room over
    // a 100-point width gives zoom 2.
    MapRect r = MapProjection::mapRectForCoordinates(bounds_.southWest(), bounds_.northEast());
    double k0 = MapProjection::pointsPerMapPoint(0);
    double w = r.size.width * k0, h = r.size.height * k0;
    double inf = std::numeric_limits<double>::infinity();
    // A zero width or height, as from a single coordinate, gives infinity on that axis so the
    // other axis decides. If both are zero, the map's maxZoom at the next line decides.
    double zoom = std::min(w > 0 ? std::log2(roomW / w) : inf, h > 0 ? std::log2(roomH / h) : inf);
    zoom = std::min(zoom, double(map.maxZoom()));
    // Zoom levels are single precision: round down, so the bounds still fit.
    float fz = float(zoom);
    // Converting to float can round up past the computed zoom. Stepping one float down keeps fz at
    // or below it, so the bounds are not cut off.
    if (double(fz) > zoom) fz = std::nextafter(fz, -std::numeric_limits<float>::infinity());
    zoom = fz;
    // The bounds' middle goes to the middle of the room left by the insets;
    // the target is what then lies at the camera anchor.
    double k = MapProjection::pointsPerMapPoint(zoom);
    MapPoint mid{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    Point anchor{map.cameraAnchor().x * size.width, map.cameraAnchor().y * size.height};
    // The shift is the distance, in map points, from the camera anchor to the middle of the room.
    // For example, a left inset of 64 with roomW 200 and anchor.x 160 gives (64 + 100 - 160) / k.
    // Moving the target back by this shift puts mid in the room's middle.
    double shiftX = (insets_.left + roomW / 2 - anchor.x) / k, shiftY = (insets_.top + roomH / 2 - anchor.y) / k;
    LocationCoordinate2D target = MapProjection::coordinateForMapPoint({mid.x - shiftX, mid.y - shiftY});
    // Bearing and viewing angle are reset to 0, because the fit is worked out for an unrotated,
    // straight-down view.
    return CameraPosition{target, fz, 0, 0};
}

}  // namespace kit
