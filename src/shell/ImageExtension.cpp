/*
 * Builds derived images from named or given images. Stretchable images get cap insets computed
 * from ratios of the image size. Circular images are painted with cairo by drawImage, which turns
 * points into device pixels at the main screen's scale and wraps the bitmap as a kit::Image of
 * that scale. Each entry point that looks up a name answers nullptr when no image has that name.
 */
#include "shell/ImageExtension.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "kit/render/Painter.h"
#include "kit/ui/Screen.h"

namespace {

// Example: a 30 x 20 image with ratios 0.5 gets left 15, top 10, right 30 - 15 - 1 = 14 and bottom
// 9. A ratio of 1 gives a left cap of 30 and clamps the right cap from -1 to 0.
std::shared_ptr<kit::Image> stretchable(const std::shared_ptr<kit::Image>& image, double leftRatio,
                                        double topRatio) {
    if (!image) return nullptr;
    const kit::Size size = image->size();
    // Whole numbers, cut toward zero; the stretching part is one point wide.
    const double left = std::trunc(size.width * leftRatio);
    const double top = std::trunc(size.height * topRatio);
    const double right = std::max(0.0, size.width - left - 1);
    const double bottom = std::max(0.0, size.height - top - 1);
    return image->resizableImageWithCapInsets(kit::EdgeInsets{top, left, bottom, right});
}

// Draws into a new transparent bitmap of size points at the device's scale.
template <class Draw>
std::shared_ptr<kit::Image> drawImage(kit::Size size, Draw draw) {
    // Pixel sizes round up: 40.5 points at scale 3 is 121.5, so 122 pixels. An empty or negative
    // size gives nullptr before any surface exists.
    const double scale = kit::Screen::main().scale();
    const int width = static_cast<int>(std::ceil(size.width * scale));
    const int height = static_cast<int>(std::ceil(size.height * scale));
    if (width <= 0 || height <= 0) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // On failure cairo hands back an error surface rather than null, and that surface must still
    // be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    draw(cr);
    cairo_destroy(cr);
    // Flushing finishes pending drawing before the pixel memory is read directly.
    cairo_surface_flush(surface);

    kit::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Copies stride x height bytes, rows with their padding, in cairo's premultiplied ARGB32
    // layout, before the surface is destroyed.
    pixels.data.assign(data, data + static_cast<std::size_t>(pixels.stride) * height);
    cairo_surface_destroy(surface);
    return kit::Image::fromPixels(std::move(pixels), scale);
}

std::shared_ptr<kit::Image> circleWithBorder(const std::shared_ptr<kit::Image>& image,
                                             double border, kit::Color borderColor) {
    if (!image) return nullptr;
    const kit::Size s = image->size();
    // Example: a 40 x 40 image with a 2-point border gives a 44 x 44 canvas, an outer radius of
    // 22, an inner clip radius of 20, and the image drawn at (2, 2, 40, 40).
    const kit::Size outer{s.width + 2 * border, s.height + 2 * border};
    const double radius = outer.width / 2;
    return drawImage(outer, [&](cairo_t* cr) {
        kit::Painter::setColor(cr, borderColor);
        cairo_arc(cr, radius, radius, radius, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        cairo_new_path(cr);
        // Clamped at zero, so a border wider than the radius gives an empty clip instead of a
        // negative arc.
        cairo_arc(cr, radius, radius, std::max(0.0, radius - border), 0, 2 * std::numbers::pi);
        cairo_clip(cr);
        kit::Painter::image(cr, *image, kit::Rect(border, border, s.width, s.height),
                            kit::ImageFit::ScaleToFill);
    });
}

}  // namespace

std::shared_ptr<kit::Image> ImageExtension::resizableImageWithName(const std::string& name,
                                                                 bool rendering) {
    return resizableImageWithNameLeftRatio(name, 0.5, 0.5, rendering);
}

std::shared_ptr<kit::Image> ImageExtension::resizableImageWithNameLeftRatio(const std::string& name,
                                                                          double leftRatio,
                                                                          double topRatio,
                                                                          bool rendering) {
    auto image = kit::Image::named(name);
    // A null image is passed on as it is, so stretchable answers nullptr.
    if (image && !rendering) image = image->withRenderingMode(kit::RenderingMode::AlwaysOriginal);
    return stretchable(std::move(image), leftRatio, topRatio);
}

std::shared_ptr<kit::Image> ImageExtension::circleImageWithName(const std::string& name) {
    auto image = kit::Image::named(name);
    if (!image) return nullptr;
    const kit::Size s = image->size();
    return drawImage(s, [&](cairo_t* cr) {
        // The ellipse inscribed in (0, 0, w, h).
        cairo_save(cr);
        cairo_translate(cr, s.width / 2, s.height / 2);
        cairo_scale(cr, s.width / 2, s.height / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        // Restoring before the clip keeps the ellipse, because cairo holds the path in device
        // space, and brings back the point-scale matrix for drawing the image.
        cairo_restore(cr);
        cairo_clip(cr);
        kit::Painter::image(cr, *image, kit::Rect(0, 0, s.width, s.height),
                            kit::ImageFit::ScaleToFill);
    });
}

std::shared_ptr<kit::Image> ImageExtension::circleImageWithNameBorderWidth(const std::string& name,
                                                                           double borderWidth,
                                                                           kit::Color borderColor) {
    return circleWithBorder(kit::Image::named(name), borderWidth, borderColor);
}

std::shared_ptr<kit::Image> ImageExtension::circleWithImage(const std::string& name,
                                                            double borderWidth,
                                                            kit::Color borderColor) {
    return circleWithBorder(kit::Image::named(name), borderWidth, borderColor);
}

std::shared_ptr<kit::Image> ImageExtension::imageOriginalName(const std::string& name) {
    auto image = kit::Image::named(name);
    if (!image) return nullptr;
    return image->withRenderingMode(kit::RenderingMode::AlwaysOriginal);
}

std::shared_ptr<kit::Image> ImageExtension::imageResizableWithName(const std::string& name) {
    return stretchable(kit::Image::named(name), 0.5, 0.5);
}

std::shared_ptr<kit::Image> ImageExtension::imageWithColorSize(kit::Color color, kit::Size size) {
    return kit::Image::withColor(color, size);
}

std::shared_ptr<kit::Image> ImageExtension::imageWithColor(kit::Color color) {
    return imageWithColorSize(color, kit::Size{1, 1});
}

std::shared_ptr<kit::Image> ImageExtension::circleImageWithImage(
    const std::shared_ptr<kit::Image>& image, double borderWidth, kit::Color borderColor) {
    return circleWithBorder(image, borderWidth, borderColor);
}
