/*
 * Turns pan gesture phases into calls on the handler of the Map the recogniser is attached to.
 * began records the starting viewport when the map allows a pan; moved converts the total
 * translation against that fixed viewport into a new centre; ended reports the end. moved and
 * ended do nothing unless a pan is under way, and a second began is ignored.
 */
#include "kit/maps/MapPanHandler.h"

#include <algorithm>

#include "kit/maps/MapProjection.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/View.h"

namespace kit {

std::shared_ptr<PanGestureRecognizer> MapPanHandler::makeRecognizer() {
    return PanGestureRecognizer::create([](GestureRecognizer& g) {
        auto* pan = static_cast<PanGestureRecognizer*>(&g);
        // A recogniser on a view that is not a Map does nothing.
        auto* map = dynamic_cast<Map*>(g.view());
        if (!map) return;
        MapPanHandler& handler = map->panHandler();
        switch (pan->phase()) {
            case GestureState::Began: handler.began(*map); break;
            case GestureState::Changed: handler.moved(*map, pan->translation()); break;
            case GestureState::Ended:
            case GestureState::Cancelled:
            // Cancelled and failed gestures end the pan the same way as a completed one.
            case GestureState::Failed: handler.ended(*map); break;
            case GestureState::Possible: break;
        }
    });
}

void MapPanHandler::began(Map& map) {
    if (panning_ || !map.panShouldBegin()) return;
    panning_ = true;
    start_ = map.panStartViewport();
    map.panDidBegin();
}

void MapPanHandler::moved(Map& map, Point translation) {
    if (!panning_) return;
    Point a = start_.anchorPoint();
    // The point opposite the finger's travel from the anchor becomes the centre: dragging 100
    // points right centres the coordinate 100 points left of the start's anchor, so the content
    // follows the finger.
    LocationCoordinate2D c = start_.coordinateForPoint(Point{a.x - translation.x, a.y - translation.y});
    c.latitude = std::clamp(c.latitude, -MapProjection::kMaxLatitude, MapProjection::kMaxLatitude);
    map.panMovedTo(c);
}

void MapPanHandler::ended(Map& map) {
    if (!panning_) return;
    panning_ = false;
    map.panDidEnd();
}

void MapPanHandler::drag(Map& map, Point translation) {
    if (translation.x == 0 && translation.y == 0) return;
    began(map);
    moved(map, translation);
    ended(map);
}

}  // namespace kit
