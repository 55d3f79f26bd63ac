#pragma once
// The map's stock pin: a coloured head on a needle whose tip marks the
// coordinate. The map uses it for point annotations when its delegate
// supplies no view.

#include <memory>
#include <optional>
#include <string>

#include "kit/maps/AnnotationView.h"

namespace kit {

enum class PinColor { Red = 0, Green = 1, Purple = 2 };

class PinAnnotationView : public AnnotationView {
public:
    static constexpr double kWidth = 20;
    static constexpr double kHeight = 32;

    static std::shared_ptr<PinAnnotationView> create(std::shared_ptr<Annotation> annotation,
                                                     std::optional<std::string> reuseIdentifier);
    PinAnnotationView(std::shared_ptr<Annotation> annotation, std::optional<std::string> reuseIdentifier);

    PinColor pinColor() const { return pinColor_; }
    void setPinColor(PinColor color);
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool on) { animatesDrop_ = on; }

    // The colour a pin head is painted in.
    static Color colorFor(PinColor color);

private:
    PinColor pinColor_ = PinColor::Red;
    bool animatesDrop_ = false;
};

}  // namespace kit
