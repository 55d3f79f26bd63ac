#pragma once
// What each kind of view draws itself, between its background and its
// subviews (labels, images, buttons' background images, bars, cells, text
// fields, spinners, message overlays), and what it draws over its subviews
// (table separators). The generic parts (background, radius, clipping,
// border, alpha, subviews) are the renderer's.

#include <cairo.h>

namespace kit {

class View;

class ViewContent {
public:
    // In the view's own coordinates: (0, 0) is its bounds' top-left corner.
    static void draw(cairo_t* cr, const View& view);
    // In the view's content coordinates (its bounds origin applied).
    static void drawOverSubviews(cairo_t* cr, const View& view);
};

}  // namespace kit
