#pragma once
// Fonts asked for by name (Font::named), looked up through fontconfig.
//
// A name is taken first as a PostScript name ("NotoSansCJKsc-Bold": that
// face, with its weight, slant and width), then as a family name ("Noto Sans
// CJK SC": its regular face). A name no installed font has falls back to a
// condensed sans-serif face (the closest fontconfig has to width 75), so a
// text set in a font the platform has and Linux lacks keeps a narrow look.
// Results are cached for the process; any thread.

#include <string>

namespace kit {

struct FontFace {
    std::string family;      // fontconfig family to draw with
    int weight = 400;        // OpenType weight (400 regular, 700 bold)
    bool italic = false;
    int width = 100;         // fontconfig width (75 condensed, 100 normal)
    bool installed = false;  // false: the fallback stands in for the name
    bool operator==(const FontFace&) const = default;
};

class FontFamily {
public:
    static FontFace resolve(const std::string& name);
    // The condensed sans-serif face names fall back to.
    static FontFace fallback();
};

}  // namespace kit
