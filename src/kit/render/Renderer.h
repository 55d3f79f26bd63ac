#pragma once
// Draws a window (or any view tree) with cairo and pango into an image:
// backgrounds with alpha, borders, corner radii and clipping, then each
// view's own drawing (View::drawRect, for views that draw their own
// content), its kit content (see ViewContent), its subviews, and over the
// window the status bar and the topmost alert. Layer shadows are drawn
// under their view from the shape it drew (see View::shadowColor). Message overlays are views and are
// drawn on top of the views they cover.
//
// The renderer only reads the views; it lays them out first (as the platform
// does before drawing) and draws what is presented at the main loop's
// clock's now (View::presentationFrame and the others: part way through a
// running animation), with the views departing in a transition drawn where
// they slide. An alert fades in (AlertView::presentationAlpha). Hidden
// views and views with alpha 0 are skipped with their subviews; a view with
// alpha below 1 is composited as a whole. Main thread only. Drawing is in
// points; the context is scaled to pixels.

#include <cairo.h>

#include "kit/render/Painter.h"
#include "kit/ui/Image.h"

namespace kit {

class View;
class Window;

class Renderer {
public:
    // The window at scale pixels per point, status bar and alert included.
    // A window not shown yet is drawn all the same.
    static SurfacePtr renderWindowSurface(Window& window, double scale = 2.0);
    static Pixels renderWindow(Window& window, double scale = 2.0);
    // A view and its subviews at the view's own size, on a transparent
    // background, wherever the view sits in its superview.
    static SurfacePtr renderViewSurface(View& view, double scale = 2.0);
    static Pixels renderView(View& view, double scale = 2.0);

    // Draws view (and its subviews) into cr, whose user space is the view's
    // superview's content space (the view's frame is taken as it is).
    static void drawView(cairo_t* cr, const View& view);

    // Copies an image surface into Pixels (ARGB32, premultiplied).
    static Pixels toPixels(cairo_surface_t* surface);
};

}  // namespace kit
