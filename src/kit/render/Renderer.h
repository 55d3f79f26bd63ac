#pragma once
// Draws a window (or any view tree) with cairo and pango into an image:
// backgrounds, borders and corner radii, labels, buttons, images, tables,
// the navigation bar, the status bar, and alerts and message overlays on top.
//
// The renderer only reads the views; it lays the window out first (as the
// platform does before drawing) and draws the final state of any animation.
// Main thread only. Drawing is in points; the context is scaled to pixels.

#include <cairo.h>

#include <memory>
#include <string>

#include "kit/render/Painter.h"
#include "kit/ui/Image.h"

namespace kit {

class View;
class Window;

class Renderer {
public:
    // The window at scale pixels per point, status bar and alerts included.
    static SurfacePtr renderWindowSurface(Window& window, double scale = 2.0);
    static Pixels renderWindow(Window& window, double scale = 2.0);
    // One view and its subviews, at its own bounds size, on a transparent
    // background.
    static Pixels renderView(View& view, double scale = 2.0);

    // Draws view (and its subviews) into cr, whose user space is the view's
    // superview's content space (frames are taken as they are).
    static void drawView(cairo_t* cr, const View& view);

    // Copies an image surface into Pixels (ARGB32, premultiplied).
    static Pixels toPixels(cairo_surface_t* surface);
};

class Snapshot {
public:
    // Writes a PNG of the window; false (with a log line) when it cannot.
    static bool writePNG(Window& window, const std::string& path, double scale = 2.0);
    // Writes any view tree.
    static bool writeViewPNG(View& view, const std::string& path, double scale = 2.0);
};

}  // namespace kit
