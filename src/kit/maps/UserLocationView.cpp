/*
 * Makes the stock view for the device's position: the base view gets the annotation, then the
 * canvas's user-location image, with callouts turned on.
 */
#include "kit/maps/UserLocationView.h"

#include "kit/maps/MapCanvas.h"

namespace kit {

std::shared_ptr<UserLocationView> UserLocationView::create(std::shared_ptr<Annotation> annotation) {
    return std::make_shared<UserLocationView>(std::move(annotation));
}

UserLocationView::UserLocationView(std::shared_ptr<Annotation> annotation)
    : AnnotationView(std::move(annotation), std::nullopt) {
    setImage(MapCanvas::userLocationImage());
    setCanShowCallout(true);
}

}  // namespace kit
