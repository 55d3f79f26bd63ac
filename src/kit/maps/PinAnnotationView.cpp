/*
 * Builds the stock pin view. Its image is a pin painted in the colour of pinColor_ and repainted
 * when the colour changes, and its offsets put the needle's tip on the annotation's coordinate.
 */
#include "kit/maps/PinAnnotationView.h"

#include "kit/maps/MapCanvas.h"

namespace kit {

std::shared_ptr<PinAnnotationView> PinAnnotationView::create(std::shared_ptr<Annotation> annotation,
                                                             std::optional<std::string> reuseIdentifier) {
    return std::make_shared<PinAnnotationView>(std::move(annotation), std::move(reuseIdentifier));
}

PinAnnotationView::PinAnnotationView(std::shared_ptr<Annotation> annotation,
                                     std::optional<std::string> reuseIdentifier)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    setImage(MapCanvas::pinImage(colorFor(pinColor_)));
    // The needle's tip, at the bottom centre, marks the coordinate.
    setCenterOffset(Point{0, -kHeight / 2});
    setCalloutOffset(Point{0, 0});
}

Color PinAnnotationView::colorFor(PinColor color) {
    switch (color) {
        case PinColor::Green: return Color::rgba(0.20f, 0.75f, 0.25f);
        case PinColor::Purple: return Color::rgba(0.60f, 0.25f, 0.80f);
        // Red breaks out to the shared return below, which also answers any value outside the
        // three enumerators.
        case PinColor::Red: break;
    }
    return Color::rgba(0.90f, 0.10f, 0.10f);
}

void PinAnnotationView::setPinColor(PinColor color) {
    // Setting the same colour keeps the current image instead of painting a new one.
    if (color == pinColor_) return;
    pinColor_ = color;
    setImage(MapCanvas::pinImage(colorFor(color)));
}

}  // namespace kit
