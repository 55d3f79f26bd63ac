/*
 * Turns pinch and double-tap gestures into zoom steps on whichever Map the recogniser's view is.
 * began, changed and ended bracket one zoom, and apply does each step against the map's current
 * viewport and limits. zooming_ marks a zoom under way, reported_ records whether zoomDidBegin was
 * sent, and lastScale_ holds the pinch scale already applied.
 */
#include "kit/maps/MapZoomHandler.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace kit {

std::shared_ptr<PinchGestureRecognizer> MapZoomHandler::makePinchRecognizer() {
    return PinchGestureRecognizer::create([](GestureRecognizer& g) {
        auto* pinch = static_cast<PinchGestureRecognizer*>(&g);
        auto* map = dynamic_cast<Map*>(g.view());
        // A recogniser on a view that is not a Map does nothing.
        if (!map) return;
        MapZoomHandler& handler = map->zoomHandler();
        switch (pinch->phase()) {
            case GestureState::Began: handler.began(*map); break;
            case GestureState::Changed: handler.changed(*map, pinch->scale(), pinch->location()); break;
            case GestureState::Ended:
            case GestureState::Cancelled:
            case GestureState::Failed: handler.ended(*map); break;
            case GestureState::Possible: break;
        }
    });
}

std::shared_ptr<TapGestureRecognizer> MapZoomHandler::makeDoubleTapRecognizer() {
    auto tap = TapGestureRecognizer::create([](GestureRecognizer& g) {
        auto* map = dynamic_cast<Map*>(g.view());
        if (!map) return;
        map->zoomHandler().zoomBy(*map, kDoubleTapLevels, static_cast<TapGestureRecognizer&>(g).location());
    });
    tap->setNumberOfTapsRequired(2);
    return tap;
}

void MapZoomHandler::began(Map& map) {
    if (zooming_ || !map.zoomShouldBegin()) return;
    zooming_ = true;
    reported_ = false;
    lastScale_ = 1;
}

void MapZoomHandler::changed(Map& map, double scale, std::optional<Point> about) {
    if (!zooming_ || !(scale > 0)) return;
    // Only the change since the last step is applied. A pinch going from scale 1 to 2 to 3 zooms 1
    // level, then log2(1.5) ≈ 0.585, adding up to log2(3). The test above also rejects NaN, zero
    // and negative scales.
    double levels = std::log2(scale / lastScale_);
    lastScale_ = scale;
    apply(map, levels, about);
}

void MapZoomHandler::ended(Map& map) {
    if (!zooming_) return;
    zooming_ = false;
    if (reported_) map.zoomDidEnd();
}

void MapZoomHandler::zoomBy(Map& map, double levels, std::optional<Point> about) {
    if (zooming_) {
        apply(map, levels, about);
        return;
    }
    began(map);
    // began refuses when the map answers no, and then nothing is applied or reported.
    if (!zooming_) return;
    apply(map, levels, about);
    ended(map);
}

void MapZoomHandler::apply(Map& map, double levels, std::optional<Point> about) {
    if (!std::isfinite(levels)) return;
    MapViewport now = map.zoomViewport();
    auto [lowest, highest] = map.zoomLimits();
    double zoom = std::clamp(now.zoomLevel() + levels, lowest, highest);
    // Returning before the reported_ check keeps a step clamped to no change from sending
    // zoomDidBegin.
    if (zoom == now.zoomLevel()) return;
    LocationCoordinate2D center = now.centerZoomedAbout(about.value_or(now.anchorPoint()), zoom);
    if (!reported_) {
        reported_ = true;
        map.zoomDidBegin();
    }
    map.zoomMovedTo(center, zoom);
}

}  // namespace kit
