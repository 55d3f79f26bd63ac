#pragma once
// Navigation-bar additions: a colour overlay painted behind the bar's
// content (reaching 20 points up behind the status bar), a vertical
// translation, the alpha of the bar's items and title, and a reset that
// takes the overlay away.
//
// The overlay belongs to the bar, not to a screen: once set, the colour
// stays on the bar for every screen pushed on its navigation controller until
// qvReset. A bar holds one overlay at most.

#include <memory>

#include "kit/ui/Geometry.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/View.h"

class NavigationBarQuvel {
public:
    NavigationBarQuvel() = delete;

    // The bar's overlay (nullptr until the first qvSetBackgroundColor).
    static std::shared_ptr<kit::View> overlay(const kit::NavigationBar& bar);
    static void setOverlay(kit::NavigationBar& bar, std::shared_ptr<kit::View> overlay);

    // Makes the overlay when the bar has none (the bar's own background for
    // the default metrics becomes an empty image, so it turns transparent),
    // then paints the overlay in the colour.
    static void qvSetBackgroundColor(kit::NavigationBar& bar, kit::Color color);
    // The bar's transform becomes a translation of (0, y).
    static void qvSetTranslationY(kit::NavigationBar& bar, double translationY);
    // The alpha of the left and right item views and of the title view.
    static void qvSetElementsAlpha(kit::NavigationBar& bar, double alpha);
    // Clears the background image for the default metrics and removes the
    // overlay.
    static void qvReset(kit::NavigationBar& bar);
};
