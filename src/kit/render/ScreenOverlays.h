#pragma once
// What the system draws over a window: the status bar and the topmost alert.

#include <cairo.h>

#include "kit/ui/Geometry.h"

namespace kit {

class AlertView;

class ScreenOverlays {
public:
    // The status bar: 20 points over the top of the window, transparent, its
    // texts dark (default style) or white (light content); nothing while hidden.
    static void drawStatusBar(cairo_t* cr, double width);
    // The alert: the window dimmed, a centred panel with the title, the
    // message and the buttons (two side by side, otherwise one under another).
    static void drawAlert(cairo_t* cr, const AlertView& alert, Size window);
    // The panel's frame for the alert in a window of that size.
    static Rect alertPanelFrame(const AlertView& alert, Size window);
};

}  // namespace kit
