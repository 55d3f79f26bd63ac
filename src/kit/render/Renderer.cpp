#include "kit/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "kit/render/ScreenOverlays.h"
#include "kit/render/ViewContent.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

void drawTree(cairo_t* cr, const View& view, bool evenIfHidden);

// Draws view in its own coordinates: (0, 0) is its bounds' top-left corner.
void drawLocal(cairo_t* cr, const View& view) {
    Rect bounds(Point{0, 0}, view.bounds().size);
    double radius = view.cornerRadius();
    if (auto background = view.backgroundColor()) Painter::fill(cr, bounds, *background, radius);

    cairo_save(cr);
    if (view.clipsToBounds()) {
        Painter::roundedRect(cr, bounds, radius);
        cairo_clip(cr);
    }
    ViewContent::draw(cr, view);
    // Subviews sit in the bounds' coordinate space (a scroll view's offset).
    cairo_translate(cr, -view.bounds().x(), -view.bounds().y());
    for (const auto& sub : view.subviews()) drawTree(cr, *sub, false);
    ViewContent::drawOverSubviews(cr, view);
    cairo_restore(cr);

    // The border lies over content and subviews, as a layer draws it.
    if (auto border = view.borderColor()) {
        Painter::border(cr, bounds, view.borderWidth(), *border, radius);
    }
}

void drawTree(cairo_t* cr, const View& view, bool evenIfHidden) {
    if ((view.isHidden() && !evenIfHidden) || view.alpha() <= 0.0) return;
    Size size = view.bounds().size;
    Point center = view.center();
    cairo_save(cr);
    // The transform turns about the view's centre.
    cairo_translate(cr, center.x, center.y);
    AffineTransform t = view.transform();
    if (!t.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -size.width / 2, -size.height / 2);
    if (view.alpha() < 1.0) {
        cairo_push_group(cr);
        drawLocal(cr, view);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view.alpha());
    } else {
        drawLocal(cr, view);
    }
    cairo_restore(cr);
}

SurfacePtr newSurface(Size size, double scale) {
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-6)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-6)));
    return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
}

// Moves the origin so that the view's own top-left corner lands on (0, 0).
void placeAtOrigin(cairo_t* cr, const View& view) {
    Size size = view.bounds().size;
    cairo_translate(cr, size.width / 2 - view.center().x, size.height / 2 - view.center().y);
}

}  // namespace

void Renderer::drawView(cairo_t* cr, const View& view) { drawTree(cr, view, false); }

SurfacePtr Renderer::renderWindowSurface(Window& window, double scale) {
    window.prepareForDisplay();
    Size size = window.bounds().size;
    SurfacePtr surface = newSurface(size, scale);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    // Under the window's views the screen is black, as on the device.
    Painter::fill(cr, Rect(Point{0, 0}, size), Color::black());
    cairo_save(cr);
    placeAtOrigin(cr, window);
    drawTree(cr, window, true);
    cairo_restore(cr);
    ScreenOverlays::drawStatusBar(cr, size.width);
    if (auto alert = AlertView::topAlert()) ScreenOverlays::drawAlert(cr, *alert, size);
    cairo_destroy(cr);
    return surface;
}

Pixels Renderer::renderWindow(Window& window, double scale) {
    SurfacePtr surface = renderWindowSurface(window, scale);
    return toPixels(surface.get());
}

SurfacePtr Renderer::renderViewSurface(View& view, double scale) {
    view.layoutIfNeeded();
    SurfacePtr surface = newSurface(view.bounds().size, scale);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    placeAtOrigin(cr, view);
    drawTree(cr, view, false);
    cairo_destroy(cr);
    return surface;
}

Pixels Renderer::renderView(View& view, double scale) {
    SurfacePtr surface = renderViewSurface(view, scale);
    return toPixels(surface.get());
}

Pixels Renderer::toPixels(cairo_surface_t* surface) {
    Pixels pixels;
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return pixels;
    cairo_surface_flush(surface);
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (data) {
        pixels.data.assign(data, data + static_cast<std::size_t>(pixels.stride) * pixels.height);
    }
    return pixels;
}

}  // namespace kit
