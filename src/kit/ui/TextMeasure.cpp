/*
 * Builds a layout in the thread's measuring context with the given width and line limit, then
 * rounds its shown extent up to whole points.
 */
#include "kit/ui/TextMeasure.h"

#include <cmath>

#include "kit/ui/TextLayout.h"

namespace kit {

Size TextMeasure::measure(const std::string& text, const Font& font, double maxWidth,
                          int maxLines) {
    if (text.empty()) return Size{0, 0};
    TextLayoutOptions options;
    options.font = font;
    options.maxWidth = maxWidth;
    options.maxLines = maxLines;
    LayoutPtr layout = makeTextLayout(measureContext(), text, options);
    Size size = layoutExtent(layout.get(), maxLines);
    // Tiny float noise must not push a whole point.
    auto up = [](double v) { return std::ceil(v - 1e-6); };
    // For example 20.0000004 becomes 20, but 20.3 becomes 21.
    return Size{up(size.width), up(size.height)};
}

}  // namespace kit
