/*
 * Draws XYZ map tiles on request with cairo and pango. tile checks the three route parts. render
 * paints the ground and grid, projects every sample place with worldPixel and shifts it by the
 * tile's origin. Places close enough are drawn as a dot with a haloed label, and the surface is
 * then encoded to PNG in memory. The pango layout is built lazily, only once a place falls in the
 * tile, under the shared font lock, which stays held until drawing ends. An empty render result
 * becomes a JSON 500.
 */
#include "devserver/TileService.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace devserver {

namespace {

// Latitude where the square Mercator world ends; clamping to it keeps tan and 1/cos finite near
// the poles.
constexpr double kMaxLatitude = 85.0511287798066;
constexpr int kGridStep = 64;     // pixels between grid lines
constexpr double kDotRadius = 4.5;
constexpr double kLabelGap = 4;   // between dot and label
constexpr int kFontPixels = 12;
// A place this far outside the tile may still reach into it with its dot
// or label (labels run to the right of their dot).
constexpr double kReachLeft = 240, kReachOther = 20;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kLand{242 / 255.0, 239 / 255.0, 233 / 255.0};
constexpr Rgb kGrid{226 / 255.0, 222 / 255.0, 214 / 255.0};
constexpr Rgb kDot{217 / 255.0, 48 / 255.0, 37 / 255.0};
constexpr Rgb kHalo{1, 1, 1};
constexpr Rgb kText{51 / 255.0, 51 / 255.0, 51 / 255.0};

// One font map for every request thread, so that fonts are looked up once
// (pango's default map is per thread, and each one costs a font scan); a
// font map is not thread-safe, so text is laid out under its lock.
std::mutex& fontLock() {
    static std::mutex lock;
    return lock;
}
PangoFontMap* sharedFontMap() {
    // A function-local static, so it is created once, thread-safely, on first use; it is never
    // freed, and every render shares it.
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

void setColor(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Plain decimal digits only: no sign, blanks, exponent or hex.
std::optional<long> tileInteger(const std::string& text) {
    // Seven digits at most keep value far from overflowing a long; parse then applies the real
    // zoom and tile ranges.
    if (text.empty() || text.size() > 7) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    // cairo's PNG write callback, which appends each chunk to the std::string passed as closure.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct ObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
struct FontDeleter {
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};

void drawGround(cairo_t* cr) {
    setColor(cr, kLand);
    cairo_paint(cr);
    // Crisp one-pixel lines on pixel centres, no antialiased fringe.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    setColor(cr, kGrid);
    cairo_set_line_width(cr, 1);
    // Lines are drawn at 0, 64, 128 and 192 in both directions; 256 is left out, so the next
    // tile's line at its own 0 continues the grid.
    for (int at = 0; at < TileService::kTileSize; at += kGridStep) {
        cairo_move_to(cr, at + 0.5, 0);
        cairo_line_to(cr, at + 0.5, TileService::kTileSize);
        cairo_move_to(cr, 0, at + 0.5);
        cairo_line_to(cr, TileService::kTileSize, at + 0.5);
    }
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void drawPlace(cairo_t* cr, PangoLayout* layout, double x, double y, const std::string& name) {
    cairo_new_path(cr);
    cairo_arc(cr, x, y, kDotRadius + 1.5, 0, 2 * M_PI);
    setColor(cr, kHalo);
    cairo_fill(cr);
    cairo_arc(cr, x, y, kDotRadius, 0, 2 * M_PI);
    setColor(cr, kDot);
    cairo_fill(cr);

    if (name.empty()) return;
    pango_layout_set_text(layout, name.c_str(), int(name.size()));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    cairo_move_to(cr, x + kDotRadius + kLabelGap, y - height / 2.0);
    pango_cairo_layout_path(cr, layout);
    setColor(cr, kHalo);
    cairo_set_line_width(cr, 3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    setColor(cr, kText);
    cairo_fill(cr);
}

}  // namespace

std::optional<TileNumber> TileService::parse(const std::string& z, const std::string& x, const std::string& y) {
    auto zz = tileInteger(z), xx = tileInteger(x), yy = tileInteger(y);
    // Zoom is checked before the shift, so 1L << z never goes beyond 2^19.
    if (!zz || !xx || !yy || *zz > kMaxZoom) return std::nullopt;
    long n = 1L << *zz;
    // Example: at z = 2 only x and y from 0 to 3 exist, so "4" is refused.
    if (*xx >= n || *yy >= n) return std::nullopt;
    return TileNumber{int(*zz), int(*xx), int(*yy)};
}

WorldPixel TileService::worldPixel(kit::LocationCoordinate2D coordinate, int z) {
    // The world's size in pixels is 256 * 2^z, for example 1024 at z = 2.
    double size = double(kTileSize) * double(1L << z);
    double lat = std::clamp(coordinate.latitude, -kMaxLatitude, kMaxLatitude) * M_PI / 180;
    double x = (coordinate.longitude + 180) / 360 * size;
    // Mercator y is 0 at the top edge, size/2 at the equator and grows southward; longitude 0 maps
    // to x = size/2.
    double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2 * size;
    return {x, y};
}

ServiceReply TileService::tile(const SampleData& data, const std::string& z, const std::string& x,
                               const std::string& y, const Params& query, bool gcj) {
    auto number = parse(z, x, y);
    if (!number)
        return jsonReply(nlohmann::json{{"error", "bad tile numbers"},
                                        {"status", 400},
                                        {"maxZoom", kMaxZoom}},
                         400);
    ServiceReply reply;
    reply.contentType = "image/png";
    // When lang is absent, isChinese gives false, and English names are drawn except for places in
    // China.
    reply.body = render(data, *number, isChinese(param(query, "lang")), gcj);
    // render returns empty bytes only when the surface cannot be created or the PNG cannot be
    // written.
    if (reply.body.empty()) {
        reply = jsonReply(nlohmann::json{{"error", "cannot draw the tile"}, {"status", 500}}, 500);
    }
    return reply;
}

std::string TileService::render(const SampleData& data, TileNumber tile, bool chineseNames, bool gcj) {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTileSize, kTileSize));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    drawGround(cr);

    // The lock is deferred and taken only when some place needs the layout, so an empty tile never
    // waits for it.
    std::unique_lock<std::mutex> fonts(fontLock(), std::defer_lock);
    std::unique_ptr<PangoLayout, ObjectDeleter> layout;
    const double originX = double(tile.x) * kTileSize, originY = double(tile.y) * kTileSize;
    for (const SamplePlace& place : data.places()) {
        // On the gcj route only places in China move to their GCJ-02 position; all others stay at
        // WGS-84.
        WorldPixel world = worldPixel(gcj && place.inChina() ? place.gcj02() : place.wgs84(), tile.z);
        double px = world.x - originX, py = world.y - originY;
        // Places are culled by the reach margins; the vertical bounds are equal on both sides
        // because labels are centred vertically on the dot.
        if (px < -kReachLeft || px > kTileSize + kReachOther || py < -kReachOther || py > kTileSize + kReachOther)
            continue;
        if (!layout) {
            fonts.lock();
            std::unique_ptr<PangoContext, ObjectDeleter> pango(pango_font_map_create_context(sharedFontMap()));
            // Brings the pango context's font options and resolution in line with this cairo
            // context before the layout is built from it.
            pango_cairo_update_context(cr, pango.get());
            // The layout takes its own reference to the context, so the local holder can release
            // its reference when this block ends.
            layout.reset(pango_layout_new(pango.get()));
            std::unique_ptr<PangoFontDescription, FontDeleter> font(
                pango_font_description_from_string("Noto Sans CJK SC"));
            pango_font_description_set_absolute_size(font.get(), kFontPixels * PANGO_SCALE);
            pango_layout_set_font_description(layout.get(), font.get());
        }
        const std::string& name =
            (chineseNames || place.inChina()) && !place.nameCn.empty() ? place.nameCn : place.nameEn;
        drawPlace(cr, layout.get(), px, py, name);
    }
    // The layout is released while the lock is still held, because it was built from the shared
    // font map.
    layout.reset();
    if (fonts.owns_lock()) fonts.unlock();

    // Flushing before the PNG write makes all drawing present in the surface's memory.
    cairo_surface_flush(surface.get());
    std::string png;
    png.reserve(8 * 1024);
    if (cairo_surface_write_to_png_stream(surface.get(), appendPng, &png) != CAIRO_STATUS_SUCCESS) return {};
    return png;
}

}  // namespace devserver
