#pragma once
// Drawing primitives of the renderer: rectangles with radii and borders,
// images placed by content mode (template images tinted), and text laid out
// with the same pango layout that TextMeasure measures with.
// All coordinates are points in the current cairo user space.

#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/AttributedString.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"
#include "kit/ui/TextLayout.h"

namespace kit {

enum class ImageFit {
    ScaleToFill,
    AspectFit,
    AspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

enum class VerticalTextPlacement { Top, Center };

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const {
        if (s) cairo_surface_destroy(s);
    }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

class Painter {
public:
    static void setColor(cairo_t* cr, Color color);
    // A rectangle path with corners of radius (clamped to half the shorter side).
    static void roundedRect(cairo_t* cr, const Rect& rect, double radius);
    static void fill(cairo_t* cr, const Rect& rect, Color color, double radius = 0);
    // A border of width drawn inside rect, as a layer draws it.
    static void border(cairo_t* cr, const Rect& rect, double width, Color color, double radius = 0);

    // Where an image of imageSize goes in bounds for the fit.
    static Rect imageFrame(Size imageSize, const Rect& bounds, ImageFit fit);
    // A surface sharing the image's pixels (kept alive by the surface); null
    // when the image has no pixels.
    static SurfacePtr surfaceFor(const Image& image);
    // Draws image into bounds (clipped to bounds for the fits that may spill).
    // With a tint the image's alpha is filled with that colour.
    static void image(cairo_t* cr, const Image& image, const Rect& bounds, ImageFit fit,
                      std::optional<Color> tint = std::nullopt, double alpha = 1.0);

    // Pango attributes for the runs of an attributed text (fonts and colours
    // that differ from the label's own); free with pango_attr_list_unref.
    static PangoAttrList* attributesFor(const AttributedString& text);

    // Draws text in rect with the colour; attrs (may be null) adds the runs of
    // an attributed text. Answers the rectangle the text took.
    static Rect text(cairo_t* cr, const std::string& text, const TextLayoutOptions& options,
                     Color color, const Rect& rect,
                     VerticalTextPlacement placement = VerticalTextPlacement::Center,
                     PangoAttrList* attrs = nullptr);
};

}  // namespace kit
