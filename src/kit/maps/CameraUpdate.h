#pragma once
// A change of a Google map view's camera, worked out against the map it is
// applied to: a new camera, a new target (with or without zoom), a zoom,
// or the camera that fits coordinate bounds inside the view less a padding.

#include "kit/maps/CameraPosition.h"
#include "kit/maps/CoordinateBounds.h"
#include "kit/ui/Geometry.h"

namespace kit {

class GoogleMapView;

class CameraUpdate {
public:
    static CameraUpdate setCamera(const CameraPosition& camera);
    static CameraUpdate setTarget(LocationCoordinate2D target);
    static CameraUpdate setTarget(LocationCoordinate2D target, float zoom);
    static CameraUpdate zoomTo(float zoom);
    // The padding (points) applies on every side.
    static CameraUpdate fitBounds(const CoordinateBounds& bounds, double padding = 64);
    static CameraUpdate fitBounds(const CoordinateBounds& bounds, EdgeInsets insets);

    // The camera the update gives on that map (zoom not yet limited by the
    // map's limits). Fitting invalid bounds, or fitting into a view without
    // room, keeps the current camera.
    CameraPosition cameraFor(const GoogleMapView& map) const;

private:
    enum class Kind { Camera, Target, TargetZoom, Zoom, Fit };
    Kind kind_ = Kind::Camera;
    CameraPosition camera_;
    CoordinateBounds bounds_;
    EdgeInsets insets_;
};

}  // namespace kit
