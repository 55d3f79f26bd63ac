/*
 * Fills and borders are drawn as paths through roundedRect; a border is the even-odd area between
 * an outer and an inner outline. Images are turned into cairo surfaces that share their pixels and
 * keep them alive through surface user data. image() then either nine-slices a stretchable image
 * or places the whole image at the frame imageFrame gives. Text is limited to the lines that fit
 * the rectangle before it is laid out and shown. Every primitive that sets a source, clip or
 * transform wraps it in cairo_save/cairo_restore, so the caller's state is left as it was.
 */
#include "kit/render/Painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace kit {

void Painter::setColor(cairo_t* cr, Color color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void Painter::roundedRect(cairo_t* cr, const Rect& rect, double radius) {
    // For example, a 40×20 rect with radius 15 gets r = 10, so the short sides become half
    // circles.
    double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        return;
    }
    double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    // A fresh sub-path keeps the first arc from being joined by a line to any current point. The
    // arcs run clockwise in cairo's y-down space, starting at the top-right corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Painter::fill(cairo_t* cr, const Rect& rect, Color color, double radius) {
    // Nothing is drawn for a transparent colour or an empty rect; cairo_fill consumes the path,
    // and restore puts back the caller's source.
    if (color.alpha <= 0 || rect.isEmpty()) return;
    cairo_save(cr);
    roundedRect(cr, rect, radius);
    setColor(cr, color);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Painter::border(cairo_t* cr, const Rect& rect, double width, Color color, double radius) {
    if (width <= 0 || color.alpha <= 0 || rect.isEmpty()) return;
    cairo_save(cr);
    // Outer shape minus the inner one, so the border stays inside rect.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    roundedRect(cr, rect, radius);
    Rect inner = rect.inset(EdgeInsets{width, width, width, width});
    // The inner radius shrinks by the width so the ring is equally thick around the corners:
    // radius 8 and width 3 give an inner radius of 5. When the inset leaves nothing, only the
    // outer path remains and the whole rect is filled.
    if (!inner.isEmpty()) roundedRect(cr, inner, std::max(0.0, radius - width));
    setColor(cr, color);
    cairo_fill(cr);
    cairo_restore(cr);
}

Rect Painter::imageFrame(Size imageSize, const Rect& bounds, ImageFit fit) {
    double iw = imageSize.width, ih = imageSize.height;
    double bw = bounds.width(), bh = bounds.height();
    // An image without a size gets an empty frame at the bounds' origin, and image() then draws
    // nothing.
    if (iw <= 0 || ih <= 0) return Rect(bounds.origin, Size{0, 0});
    switch (fit) {
        case ImageFit::ScaleToFill: return bounds;
        case ImageFit::AspectFit:
        case ImageFit::AspectFill: {
            // For example, 400×200 into 100×100 gives sx = 0.25 and sy = 0.5. AspectFit takes
            // 0.25, giving 100×50 at y offset 25. AspectFill takes 0.5, giving 200×100 at x offset
            // −50.
            double sx = bw / iw, sy = bh / ih;
            double s = fit == ImageFit::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double w = iw * s, h = ih * s;
            return Rect(bounds.x() + (bw - w) / 2, bounds.y() + (bh - h) / 2, w, h);
        }
        default: break;
    }
    // The remaining fits keep the image's own size, centred on both axes, and then pin one or two
    // edges. Center keeps both axes centred. An image larger than bounds gets a negative offset
    // and spills past them.
    double x = bounds.x() + (bw - iw) / 2;
    double y = bounds.y() + (bh - ih) / 2;
    switch (fit) {
        case ImageFit::Top: y = bounds.y(); break;
        case ImageFit::Bottom: y = bounds.maxY() - ih; break;
        case ImageFit::Left: x = bounds.x(); break;
        case ImageFit::Right: x = bounds.maxX() - iw; break;
        case ImageFit::TopLeft: x = bounds.x(), y = bounds.y(); break;
        case ImageFit::TopRight: x = bounds.maxX() - iw, y = bounds.y(); break;
        case ImageFit::BottomLeft: x = bounds.x(), y = bounds.maxY() - ih; break;
        case ImageFit::BottomRight: x = bounds.maxX() - iw, y = bounds.maxY() - ih; break;
        default: break;
    }
    return Rect(x, y, iw, ih);
}

namespace {

// Only this key's address identifies the user data; its contents are never read.
const cairo_user_data_key_t kPixelsKey{};

// Runs when cairo destroys the surface, freeing the heap copy of the shared_ptr and so dropping
// its reference to the pixels.
void releasePixels(void* data) {
    delete static_cast<std::shared_ptr<const Pixels>*>(data);
}

}  // namespace

SurfacePtr Painter::surfaceFor(const Image& image) {
    std::shared_ptr<const Pixels> pixels = image.pixels();
    // The checks reject pixels cairo cannot read as ARGB32: a row stride shorter than width × 4
    // bytes, data shorter than stride × height, or a stride that is not a multiple of 4.
    if (!pixels || pixels->width <= 0 || pixels->height <= 0) return nullptr;
    int minStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels->width);
    if (pixels->stride < minStride ||
        pixels->data.size() < static_cast<std::size_t>(pixels->stride) * pixels->height) {
        return nullptr;
    }
    if (pixels->stride % 4 != 0) return nullptr;
    // cairo only reads a source surface; the pixels stay immutable.
    auto* data = const_cast<unsigned char*>(pixels->data.data());
    SurfacePtr surface(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, pixels->width,
                                                           pixels->height, pixels->stride));
    // Returning nullptr here lets SurfacePtr destroy the error surface.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // The surface holds its own reference, so the pixels outlive the Image for as long as the
    // surface is alive.
    cairo_surface_set_user_data(surface.get(), &kPixelsKey,
                                new std::shared_ptr<const Pixels>(pixels), releasePixels);
    return surface;
}

namespace {

// The surface painted under the current transformation, smoothed and with
// its edge pixels extended; through a tint it is the mask of the tint.
void paintSurface(cairo_t* cr, cairo_surface_t* surface, std::optional<Color> tint, double alpha) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // PAD repeats the edge pixels so that smoothing while scaling does not fade the border into
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (tint) {
        // The tint's alpha is multiplied by alpha, and the image's alpha channel decides where the
        // tint shows.
        Painter::setColor(cr, tint->withAlpha(static_cast<float>(tint->alpha * alpha)));
        cairo_mask(cr, pattern);
    } else {
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(pattern);
}

// One slice of the image: the pixels of source (in pixels) stretched over
// target (in points).
void drawSlice(cairo_t* cr, cairo_surface_t* surface, const Rect& source, const Rect& target,
               std::optional<Color> tint, double alpha) {
    // A zero cap gives a zero-width column or row, which is skipped here.
    if (source.width() <= 0 || source.height() <= 0 || target.width() <= 0 || target.height() <= 0)
        return;
    // A sub-surface, so that smoothing at the slice's edges never reaches
    // into the neighbouring slices.
    cairo_surface_t* slice =
        cairo_surface_create_for_rectangle(surface, source.x(), source.y(), source.width(), source.height());
    cairo_save(cr);
    cairo_rectangle(cr, target.x(), target.y(), target.width(), target.height());
    cairo_clip(cr);
    cairo_translate(cr, target.x(), target.y());
    // Maps source pixels onto target points: a source 10 pixels wide drawn over 20 points scales
    // by 2.
    cairo_scale(cr, target.width() / source.width(), target.height() / source.height());
    paintSurface(cr, slice, tint, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(slice);
}

// A stretchable image over bounds: corners at their size (scaled down
// together when bounds are smaller than the caps), edges stretched along
// their edge, the middle both ways.
void drawNineSliced(cairo_t* cr, cairo_surface_t* surface, const Image& img, const Rect& bounds,
                    std::optional<Color> tint, double alpha) {
    const EdgeInsets caps = img.capInsets();
    // Source columns and rows in the surface's pixels (a file's picture may
    // be decoded smaller than its pixel size).
    const double pw = cairo_image_surface_get_width(surface), ph = cairo_image_surface_get_height(surface);
    // Pixels per point on each axis, falling back to the image's scale when its size is zero.
    const double scaleX = img.size().width > 0 ? pw / img.size().width : img.scale();
    const double scaleY = img.size().height > 0 ? ph / img.size().height : img.scale();
    // Column edges in pixels: a left cap of 4 points at 2 pixels per point ends the first column
    // at pixel 8.
    const double sx[4] = {0, caps.left * scaleX, pw - caps.right * scaleX, pw};
    const double sy[4] = {0, caps.top * scaleY, ph - caps.bottom * scaleY, ph};
    // When the caps together exceed the room, both shrink by room / (a + b). For example, caps of
    // 10 and 10 over 15 points give 0.75, so each corner is 7.5 points wide and the middle is zero
    // width and skipped. The a + b > 0 test avoids dividing by zero.
    auto shrink = [](double a, double b, double room) { return a + b > room && a + b > 0 ? room / (a + b) : 1.0; };
    const double fx = shrink(caps.left, caps.right, bounds.width());
    const double fy = shrink(caps.top, caps.bottom, bounds.height());
    const double dx[4] = {bounds.x(), bounds.x() + caps.left * fx, bounds.maxX() - caps.right * fx,
                          bounds.maxX()};
    const double dy[4] = {bounds.y(), bounds.y() + caps.top * fy, bounds.maxY() - caps.bottom * fy,
                          bounds.maxY()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            drawSlice(cr, surface,
                      Rect(sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]),
                      Rect(dx[column], dy[row], dx[column + 1] - dx[column], dy[row + 1] - dy[row]), tint,
                      alpha);
        }
    }
}

}  // namespace

void Painter::image(cairo_t* cr, const Image& img, const Rect& bounds, ImageFit fit,
                    std::optional<Color> tint, double alpha) {
    if (bounds.isEmpty() || alpha <= 0) return;
    SurfacePtr surface = surfaceFor(img);
    if (!surface) return;
    // Only ScaleToFill nine-slices a stretchable image; any other fit places the whole image.
    if (img.isStretchable() && fit == ImageFit::ScaleToFill) {
        drawNineSliced(cr, surface.get(), img, bounds, tint, alpha);
        return;
    }
    Rect frame = imageFrame(img.size(), bounds, fit);
    if (frame.isEmpty()) return;
    cairo_save(cr);
    // The clip to bounds crops fits that spill out of them, such as AspectFill or a large Center.
    cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
    cairo_clip(cr);
    // By the pixels' own size: a file's picture may be decoded smaller
    // than its pixel size.
    const double pw = cairo_image_surface_get_width(surface.get());
    const double ph = cairo_image_surface_get_height(surface.get());
    cairo_translate(cr, frame.x(), frame.y());
    cairo_scale(cr, frame.width() / pw, frame.height() / ph);
    // The second clip limits drawing to the frame itself, so the padded edge pixels never paint
    // the rest of bounds.
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_clip(cr);
    paintSurface(cr, surface.get(), tint, alpha);
    cairo_restore(cr);
}

PangoAttrList* Painter::attributesFor(const AttributedString& attributed) {
    return newAttributeList(attributed, true);
}

Rect Painter::text(cairo_t* cr, const std::string& text, const TextLayoutOptions& given,
                   Color color, const Rect& rect, VerticalTextPlacement placement,
                   PangoAttrList* attrs) {
    // Empty text or a zero width draws nothing and answers an empty rect at the origin.
    if (text.empty() || rect.width() <= 0) return Rect(rect.origin, Size{0, 0});
    TextLayoutOptions options = given;
    // Without a positive maxWidth, lines wrap at the rect's width.
    if (options.maxWidth <= 0) options.maxWidth = rect.width();
    // Like a label: only the lines that fit the height are shown (at least one).
    // Each line after the first takes the line spacing as well.
    double lineHeight = options.font.lineHeight();
    if (lineHeight > 0 && rect.height() > 0) {
        const double spacing = std::max(0.0, options.lineSpacing);
        // n lines take n × lineHeight + (n − 1) × spacing, so n ≤ (height + spacing) / (lineHeight
        // + spacing). For example, line height 20, spacing 4 and height 68 give 72 / 24 = 3 lines.
        // The 1e-6 keeps an exact fit from being lost to rounding.
        int fit = std::max(
            1, static_cast<int>(std::floor((rect.height() + spacing) / (lineHeight + spacing) + 1e-6)));
        // A maxLines of 0 means no limit; a given limit is only ever lowered to the fitting count.
        if (options.maxLines == 0 || options.maxLines > fit) options.maxLines = fit;
    }
    LayoutPtr layout = makeTextLayout(cr, text, options, attrs);
    Size extent = layoutExtent(layout.get(), options.maxLines);
    double y = rect.y();
    if (placement == VerticalTextPlacement::Center) y += (rect.height() - extent.height) / 2;
    cairo_save(cr);
    // Lines past the limit (extra paragraphs) are cut off.
    cairo_rectangle(cr, rect.x() - 2, y, rect.width() + 4, extent.height);
    cairo_clip(cr);
    setColor(cr, color);
    cairo_move_to(cr, rect.x(), y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
    // The taken area: the layout's line extents, placed as drawn.
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // Pango extents are in Pango units. The logical x offset places the answer where the lines
    // actually begin, for example right of rect.x for centred text.
    double x = rect.x() + static_cast<double>(logical.x) / PANGO_SCALE;
    return Rect(x, y, extent.width, extent.height);
}

}  // namespace kit
