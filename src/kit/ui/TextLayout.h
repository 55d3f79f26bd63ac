#pragma once
// Pango layouts for the system font, shared by text measuring and the
// renderer so that a text measures exactly as it is drawn.
//
// Sizes are in points with 1 point = 1 user-space unit: fonts are set with an
// absolute size, and metrics are unhinted, so a layout made for a cairo
// context scaled to the screen's scale has the same extents as the one used
// for measuring. Main thread only (each thread gets its own context).

#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "kit/ui/AttributedString.h"
#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"

namespace kit {

enum class TextAlignment { Left, Center, Right };
// How a text cut by the line limit ends.
enum class TextTruncation { Tail, Head, Middle, Clip };

struct TextLayoutOptions {
    Font font;
    double maxWidth = 0;  // <= 0: no wrapping
    int maxLines = 0;     // 0: any number
    TextAlignment alignment = TextAlignment::Left;
    TextTruncation truncation = TextTruncation::Tail;
    double lineSpacing = 0;  // extra points between lines
};

struct GObjectDeleter {
    void operator()(void* object) const;
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

// "Noto Sans CJK SC" when fontconfig knows it, else "Sans".
const char* systemFontFamily();
// A new font description for font (free with pango_font_description_free).
PangoFontDescription* newFontDescription(const Font& font);
// Pango attributes for the runs of an attributed text: their fonts and,
// with colours, their foreground colours (free with pango_attr_list_unref).
PangoAttrList* newAttributeList(const AttributedString& attributed, bool colours);
// The calling thread's measuring context (72 dpi, unhinted metrics).
PangoContext* measureContext();

// A layout of text; attrs (may be null) adds runs of other fonts/colours and
// is not taken over.
LayoutPtr makeTextLayout(PangoContext* context, const std::string& text,
                         const TextLayoutOptions& options, PangoAttrList* attrs = nullptr);
LayoutPtr makeTextLayout(cairo_t* cr, const std::string& text, const TextLayoutOptions& options,
                         PangoAttrList* attrs = nullptr);

// The size the layout shows, in points (not rounded): the width of its widest
// shown line and the height down to the last shown line.
Size layoutExtent(PangoLayout* layout, int maxLines);

}  // namespace kit
