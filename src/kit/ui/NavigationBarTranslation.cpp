/*
 * Moves a navigation bar up or down by replacing its transform with a pure vertical translation,
 * and fades every subview except the background and hair line views.
 */
#include "kit/ui/NavigationBarTranslation.h"

#include <algorithm>

namespace kit {

void NavigationBarTranslation::setTranslationY(NavigationBar& bar, double translationY) {
    bar.setTransform(AffineTransform::translation(0, translationY));
}

double NavigationBarTranslation::translationY(const NavigationBar& bar) { return bar.transform().ty; }

void NavigationBarTranslation::setElementsAlpha(NavigationBar& bar, double alpha) {
    // Out-of-range values are clamped, so 1.4 gives 1 and -0.2 gives 0.
    alpha = std::clamp(alpha, 0.0, 1.0);
    for (const auto& sub : bar.subviews()) {
        if (sub == bar.backgroundView() || sub == bar.hairlineView()) continue;
        sub->setAlpha(alpha);
    }
}

void NavigationBarTranslation::reset(NavigationBar& bar) {
    setTranslationY(bar, 0);
    setElementsAlpha(bar, 1);
}

}  // namespace kit
