/*
 * Builds pango font descriptions, attribute lists and layouts from the kit's fonts and options,
 * and measures what a layout shows. Measuring layouts come from a per-thread context and drawing
 * layouts from a context made on a cairo target, both at 72 dpi with the same font options, so
 * both break lines and measure alike. newFontDescription serves both the layout's base font and
 * the per-run fonts of newAttributeList.
 */
#include "kit/ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/ui/FontFamily.h"

namespace kit {

namespace {

cairo_font_options_t* sharedFontOptions() {
    // Created once on first use and never freed; every context, for measuring or drawing, gets
    // this same object, so hinting and antialiasing match.
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        // Unhinted metrics keep extents independent of the drawing scale.
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}

struct ThreadContext {
    PangoContext* context = nullptr;
    ThreadContext() {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        context = pango_font_map_create_context(map);
        // Resolution 72 makes one point equal one user-space unit, as in the drawing contexts made
        // by makeTextLayout.
        pango_cairo_context_set_resolution(context, 72.0);
        pango_cairo_context_set_font_options(context, sharedFontOptions());
    }
    ~ThreadContext() { g_object_unref(context); }
};

}  // namespace

void GObjectDeleter::operator()(void* object) const {
    if (object) g_object_unref(object);
}

const char* systemFontFamily() {
    // Looked up once per process by an exact, case-sensitive name match over the default font
    // map's families.
    static const char* family = [] {
        const char* wanted = "Noto Sans CJK SC";
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(map, &families, &count);
        bool found = false;
        for (int i = 0; i < count && !found; ++i) {
            found = std::strcmp(pango_font_family_get_name(families[i]), wanted) == 0;
        }
        g_free(families);
        return found ? wanted : "Sans";
    }();
    return family;
}

namespace {

// fontconfig widths to pango's stretch steps.
PangoStretch stretchOf(int width) {
    // Each width takes the first step whose upper bound it does not pass: 80 is above 75 and at
    // most 87, so semi-condensed; anything above 150 is ultra-expanded.
    if (width <= 50) return PANGO_STRETCH_ULTRA_CONDENSED;
    if (width <= 63) return PANGO_STRETCH_EXTRA_CONDENSED;
    if (width <= 75) return PANGO_STRETCH_CONDENSED;
    if (width <= 87) return PANGO_STRETCH_SEMI_CONDENSED;
    if (width <= 100) return PANGO_STRETCH_NORMAL;
    if (width <= 113) return PANGO_STRETCH_SEMI_EXPANDED;
    if (width <= 125) return PANGO_STRETCH_EXPANDED;
    if (width <= 150) return PANGO_STRETCH_EXTRA_EXPANDED;
    return PANGO_STRETCH_ULTRA_EXPANDED;
}

}  // namespace

PangoFontDescription* newFontDescription(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    // A nameless font is the system family in regular or bold; a named one takes family, weight,
    // slant and width from FontFamily::resolve, with bold forcing weight 700.
    if (font.name.empty()) {
        pango_font_description_set_family(desc, systemFontFamily());
        pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    } else {
        FontFace face = FontFamily::resolve(font.name);
        pango_font_description_set_family(desc, face.family.c_str());
        pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.bold ? 700 : face.weight));
        pango_font_description_set_style(desc, face.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_font_description_set_stretch(desc, stretchOf(face.width));
    }
    // Sizes of zero or below fall back to 1 point. The absolute size is in pango units, so 17
    // points is 17 × PANGO_SCALE, and the context's resolution does not rescale it.
    double size = font.pointSize > 0 ? font.pointSize : 1.0;
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    return desc;
}

PangoAttrList* newAttributeList(const AttributedString& attributed, bool colours) {
    PangoAttrList* list = pango_attr_list_new();
    const std::string& str = attributed.string();
    // Pango attribute ranges are half-open byte offsets into the UTF-8 text, so the runs' UTF-16
    // ranges are converted first.
    auto insert = [list](PangoAttribute* attribute, guint start, guint end) {
        attribute->start_index = start;
        attribute->end_index = end;
        pango_attr_list_insert(list, attribute);
    };
    for (const AttributedString::Run& run : attributed.runs()) {
        // Runs not found or empty add nothing; a run whose byte offsets collapse, such as one
        // wholly past the end where both clamp to the byte length, is dropped next.
        if (!run.range.found() || run.range.length == 0) continue;
        auto start = static_cast<guint>(text::byteOffset(str, run.range.location));
        auto end = static_cast<guint>(text::byteOffset(str, run.range.end()));
        if (end <= start) continue;
        if (const auto& color = run.attributes.foregroundColor; color && colours) {
            // Channels are clamped to 0..1 and scaled to 16 bits with rounding: 0.5 gives 32767.5,
            // rounded to 32768.
            auto channel = [](float v) {
                return static_cast<guint16>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0));
            };
            insert(pango_attr_foreground_new(channel(color->red), channel(color->green), channel(color->blue)),
                   start, end);
            insert(pango_attr_foreground_alpha_new(channel(color->alpha)), start, end);
        }
        if (const auto& font = run.attributes.font) {
            PangoFontDescription* desc = newFontDescription(*font);
            insert(pango_attr_font_desc_new(desc), start, end);
            pango_font_description_free(desc);
        }
    }
    return list;
}

PangoContext* measureContext() {
    // One context per thread, made on that thread's first call and destroyed when the thread
    // exits.
    thread_local ThreadContext holder;
    return holder.context;
}

LayoutPtr makeTextLayout(PangoContext* context, const std::string& text,
                         const TextLayoutOptions& options, PangoAttrList* attrs) {
    LayoutPtr layout(pango_layout_new(context));
    PangoFontDescription* desc = newFontDescription(options.font);
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    if (attrs) pango_layout_set_attributes(layout.get(), attrs);
    if (options.lineSpacing > 0)
        pango_layout_set_spacing(layout.get(), static_cast<int>(options.lineSpacing * PANGO_SCALE));
    if (options.maxWidth > 0) {
        pango_layout_set_width(layout.get(),
                               static_cast<int>(options.maxWidth * PANGO_SCALE));
        // Wrapping breaks between words and falls back to breaking inside a word too long for the
        // line.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    // Line limits with ellipsis need a width to ellipsize against; Clip, or no width, leaves every
    // line in the layout.
    if (options.maxLines > 0 && options.maxWidth > 0 &&
        options.truncation != TextTruncation::Clip) {
        // Negative height: at most that many lines per paragraph, the last
        // one ellipsized.
        PangoEllipsizeMode mode = PANGO_ELLIPSIZE_END;
        if (options.truncation == TextTruncation::Head) mode = PANGO_ELLIPSIZE_START;
        if (options.truncation == TextTruncation::Middle) mode = PANGO_ELLIPSIZE_MIDDLE;
        pango_layout_set_ellipsize(layout.get(), mode);
        pango_layout_set_height(layout.get(), -options.maxLines);
    }
    // Lines past maxLines in further paragraphs are left to the caller
    // (layoutExtent counts only the shown ones; drawing clips the rest).
    switch (options.alignment) {
        case TextAlignment::Left: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT); break;
        case TextAlignment::Center:
            pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
            break;
    }
    return layout;
}

LayoutPtr makeTextLayout(cairo_t* cr, const std::string& text, const TextLayoutOptions& options,
                         PangoAttrList* attrs) {
    // A context made from the cairo target follows its transform, so a scaled cairo_t draws at
    // screen scale while these settings keep metrics equal to measureContext's.
    PangoContext* context = pango_cairo_create_context(cr);
    pango_cairo_context_set_resolution(context, 72.0);
    pango_cairo_context_set_font_options(context, sharedFontOptions());
    LayoutPtr layout = makeTextLayout(context, text, options, attrs);
    g_object_unref(context);  // the layout keeps its own reference
    return layout;
}

Size layoutExtent(PangoLayout* layout, int maxLines) {
    // Takes the widest logical line width and the lowest logical line bottom, in pango units until
    // the final division.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int lines = 0;
    int width = 0;
    int bottom = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        width = std::max(width, logical.width);
        bottom = std::max(bottom, logical.y + logical.height);
        ++lines;
    } while ((maxLines <= 0 || lines < maxLines) && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return Size{static_cast<double>(width) / PANGO_SCALE, static_cast<double>(bottom) / PANGO_SCALE};
}

}  // namespace kit

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration and pattern caches for the life of the
// process (pango holds them through its font map); the leak checker is told
// so instead of reporting them at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
