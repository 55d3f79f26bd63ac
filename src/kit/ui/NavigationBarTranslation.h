#pragma once
// Slides a navigation bar out of sight and fades its elements (title,
// items, back button) while the bar's background stays opaque: a vertical
// translation of the whole bar and an alpha for everything on it but its
// background and hair line. Items the bar shows later start at alpha 1, as
// the bar makes their views anew.

#include "kit/ui/NavigationBar.h"

namespace kit {

class NavigationBarTranslation {
public:
    static void setTranslationY(NavigationBar& bar, double translationY);
    static double translationY(const NavigationBar& bar);
    static void setElementsAlpha(NavigationBar& bar, double alpha);
    // Translation 0 and elements at alpha 1.
    static void reset(NavigationBar& bar);
};

}  // namespace kit
