#pragma once
// The drag-to-pan of both map views: the map content follows the finger.
// A map view keeps one handler and answers the hooks of MapPanHandler::Map;
// the handler keeps the pan's state (under way, the viewport it started
// from) and turns each translation since the start into the centre under
// the finger (latitude kept within the projection). A drag is the whole pan
// in one step. Main thread only.

#include <memory>

#include "kit/location/GeoLocation.h"
#include "kit/maps/MapViewport.h"
#include "kit/ui/Geometry.h"

namespace kit {

class PanGestureRecognizer;

class MapPanHandler {
public:
    // What a map view answers to its handler (inherit publicly, the hooks may
    // be private).
    class Map {
    public:
        virtual ~Map() = default;
        virtual MapPanHandler& panHandler() = 0;
        // Whether a pan may start now; the map also stops what a finger
        // stops (tracking, a running animation).
        virtual bool panShouldBegin() = 0;
        // The viewport the pan starts from.
        virtual MapViewport panStartViewport() const = 0;
        virtual void panDidBegin() = 0;
        // The centre under the finger now.
        virtual void panMovedTo(LocationCoordinate2D center) = 0;
        virtual void panDidEnd() = 0;
    };

    // A recogniser that drives the handler of the map view it is added to.
    static std::shared_ptr<PanGestureRecognizer> makeRecognizer();

    bool isPanning() const { return panning_; }
    void began(Map& map);
    void moved(Map& map, Point translation);
    void ended(Map& map);
    // A whole pan by the translation; nothing for a zero translation.
    void drag(Map& map, Point translation);

private:
    bool panning_ = false;
    MapViewport start_;
};

}  // namespace kit
