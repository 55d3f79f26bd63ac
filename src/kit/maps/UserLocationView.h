#pragma once
// The map's stock view for the device's position: a blue dot in a white
// ring, centred on the position.

#include <memory>
#include <optional>
#include <string>

#include "kit/maps/AnnotationView.h"

namespace kit {

class UserLocationView : public AnnotationView {
public:
    static std::shared_ptr<UserLocationView> create(std::shared_ptr<Annotation> annotation);
    explicit UserLocationView(std::shared_ptr<Annotation> annotation);
};

}  // namespace kit
