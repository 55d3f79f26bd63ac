#pragma once
// Measuring text with pango, the same layout the renderer draws with.

#include <string>

#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"

namespace kit {

class TextMeasure {
public:
    // The size the text takes when wrapped at maxWidth (<= 0: no wrapping),
    // limited to maxLines lines (0: any number). Widths and heights are
    // rounded up to whole points. An empty text measures 0 x 0.
    static Size measure(const std::string& text, const Font& font, double maxWidth = 0,
                        int maxLines = 0);
};

}  // namespace kit
