#pragma once
// The zoom of both map views: a pinch, and the double tap that zooms in one
// level, change the zoom level about a point (the pinch's, the tap's, or,
// without one, the map's anchor, where its centre coordinate or camera
// target sits), keeping the place under that point where it is. The
// desktop's wheel and zoom keys drive the same pinch recogniser
// (PinchGestureRecognizer::step), so a burst of wheel steps is one pinch.
//
// A map view keeps one handler and answers the hooks of MapZoomHandler::Map.
// Each pinch step zooms the map's camera as it is then by the step's share
// of the scale (so a camera change in code between steps is kept), within
// the map's own zoom limits. The map hears zoomDidBegin at the first step
// that really changes its camera and zoomDidEnd when that pinch ends; a
// zoom that changes nothing (at a limit) reports nothing. Main thread only.

#include <memory>
#include <optional>
#include <utility>

#include "kit/location/GeoLocation.h"
#include "kit/maps/MapViewport.h"
#include "kit/ui/Geometry.h"

namespace kit {

class PinchGestureRecognizer;
class TapGestureRecognizer;

class MapZoomHandler {
public:
    // What a map view answers to its handler (inherit publicly, the hooks may
    // be private).
    class Map {
    public:
        virtual ~Map() = default;
        virtual MapZoomHandler& zoomHandler() = 0;
        // Whether a zoom may start now; the map also stops what a finger
        // stops (tracking, a running animation).
        virtual bool zoomShouldBegin() = 0;
        // The camera now, and the lowest and highest zoom level.
        virtual MapViewport zoomViewport() const = 0;
        virtual std::pair<double, double> zoomLimits() const = 0;
        virtual void zoomDidBegin() = 0;
        virtual void zoomMovedTo(LocationCoordinate2D center, double zoomLevel) = 0;
        virtual void zoomDidEnd() = 0;
    };

    // Levels a double tap zooms in.
    static constexpr double kDoubleTapLevels = 1;

    // Recognisers that drive the handler of the map view they are added to.
    static std::shared_ptr<PinchGestureRecognizer> makePinchRecognizer();
    static std::shared_ptr<TapGestureRecognizer> makeDoubleTapRecognizer();

    bool isZooming() const { return zooming_; }
    void began(Map& map);
    // scale: since the zoom began; about: a point of the map view.
    void changed(Map& map, double scale, std::optional<Point> about);
    void ended(Map& map);
    // A whole zoom by the levels, or a step of the zoom under way.
    void zoomBy(Map& map, double levels, std::optional<Point> about);

private:
    void apply(Map& map, double levels, std::optional<Point> about);

    bool zooming_ = false;
    bool reported_ = false;
    double lastScale_ = 1;
};

}  // namespace kit
