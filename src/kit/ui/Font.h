#pragma once
// Fonts: the system font (Noto Sans CJK, so Chinese and Latin texts measure
// and draw alike) at a point size, regular or bold.

#include <string>

namespace kit {

struct Font {
    double pointSize = 17;
    bool bold = false;
    static Font systemFont(double size) { return Font{size, false}; }
    static Font boldSystemFont(double size) { return Font{size, true}; }
    // Line height in points as the text layout answers it.
    double lineHeight() const;
    bool operator==(const Font&) const = default;
};

}  // namespace kit
