#pragma once
// Fonts: the system font (Noto Sans CJK, so Chinese and Latin texts measure
// and draw alike) at a point size, regular or bold, or a font by name
// (PostScript or family name, through fontconfig; see FontFamily.h for the
// fallback when no installed font has the name).

#include <string>

namespace kit {

struct Font {
    double pointSize = 17;
    bool bold = false;
    // The name asked for ("": the system font).
    std::string name;
    static Font systemFont(double size) { return Font{size, false, {}}; }
    static Font boldSystemFont(double size) { return Font{size, true, {}}; }
    static Font named(std::string name, double size) { return Font{size, false, std::move(name)}; }
    // Line height in points as the text layout answers it.
    double lineHeight() const;
    bool operator==(const Font&) const = default;
};

}  // namespace kit
