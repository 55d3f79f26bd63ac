/*
 * Renders map pictures with cairo into images of kScale pixels per point: the base map from raster
 * tiles, tiles of nearby levels or a grid, with polylines stroked on top; the stock pin,
 * user-location and compass images; and snapshots of a view tree. Each picture is drawn on a
 * Canvas whose context is pre-scaled, so drawing code works in points, and finish() copies the
 * pixels into an Image. Images are read back through surfaceFor, which wraps their pixels without
 * copying. drawBase and forEachVisibleTile select tiles with the same arithmetic, so the tiles
 * visited match the tiles drawn.
 */
#include "kit/maps/MapCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/maps/MapProjection.h"
#include "kit/maps/Polyline.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;

void setColor(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// Owns one ARGB32 surface and its context for one picture; callers draw in points while the
// surface holds kScale times as many pixels per side, e.g. 20 by 32 points give 40 by 64 pixels.
struct Canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Canvas(double width, double height) {
        // Rounded up and never below one pixel, so a zero or negative size still makes a 1x1
        // surface.
        int w = std::max(1, int(std::ceil(width * MapCanvas::kScale)));
        int h = std::max(1, int(std::ceil(height * MapCanvas::kScale)));
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
        cairo_scale(cr, MapCanvas::kScale, MapCanvas::kScale);
    }
    ~Canvas() {
        // The context goes before the surface it draws on; finish() has already copied the pixels,
        // so the returned image outlives both.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    std::shared_ptr<Image> finish() {
        // Flushing makes pending drawing land in the surface memory before imageFromSurface reads
        // it.
        cairo_surface_flush(surface);
        return MapCanvas::imageFromSurface(surface);
    }
};

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    // The radius is capped at half the shorter side so the corner arcs never overlap, e.g. a 40 by
    // 10 rectangle with radius 8 uses 5; a zero or negative radius gives a plain rectangle.
    radius = std::min(radius, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    // A new sub-path keeps the first arc from being joined to an earlier current point; the arcs
    // go clockwise from the top-right corner, and cairo joins each one to the next with a straight
    // edge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, kPi / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// Paints the whole image stretched into the rectangle and clipped to it; an image without pixels
// or an empty rectangle draws nothing. The surface from surfaceFor is destroyed on every path,
// which drops its reference to the pixels.
void drawImage(cairo_t* cr, const Image& image, const Rect& into) {
    cairo_surface_t* s = MapCanvas::surfaceFor(image);
    if (!s || into.isEmpty()) {
        if (s) cairo_surface_destroy(s);
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, into.x(), into.y(), into.width(), into.height());
    cairo_clip(cr);
    cairo_translate(cr, into.x(), into.y());
    // By the pixels' own size (a file's picture may be decoded smaller).
    cairo_scale(cr, into.width() / cairo_image_surface_get_width(s),
                into.height() / cairo_image_surface_get_height(s));
    // The source is set after the scale, so the surface pixel grid maps onto the rectangle; GOOD
    // filtering smooths both enlarging and shrinking.
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

void drawGridCell(cairo_t* cr, const Rect& cell) {
    // The neutral grid: the tile's edges and its quarters.
    setColor(cr, MapCanvas::gridColor());
    // Lines are placed at 0, 1/4, 1/2 and 3/4 of each side, e.g. at offsets 0, 64, 128 and 192 in
    // a 256-point cell.
    for (int i = 0; i < 4; ++i) {
        double gx = cell.x() + cell.width() * i / 4, gy = cell.y() + cell.height() * i / 4;
        cairo_move_to(cr, gx, cell.minY());
        cairo_line_to(cr, gx, cell.maxY());
        cairo_move_to(cr, cell.minX(), gy);
        cairo_line_to(cr, cell.maxX(), gy);
    }
    // All eight lines go out in one stroke at the context's current width; drawBase sets that to
    // one pixel (1/kScale point) beforehand.
    cairo_stroke(cr);
}

// Draws what standIns has at hand of other levels over the cell of tile
// (z, x, y); false when it has nothing.
bool drawStandIn(cairo_t* cr, const MapCanvas::TileLookup& standIns, int z, long x, long y, const Rect& cell) {
    // Coarser levels are tried first, nearest first: the ancestor d levels up is (x>>d, y>>d), and
    // it covers a 2^d by 2^d block of cells at this level. The search stops at level 0.
    for (int d = 1; d <= MapCanvas::kStandInLevels && z - d >= 0; ++d) {
        auto coarse = standIns(z - d, int(x >> d), int(y >> d));
        if (!coarse || !coarse->pixels()) continue;
        long n = 1L << d;
        // The rectangle is where the whole ancestor would lie, shifted back by this cell's offset
        // in its block, e.g. d=2 and x=13 give ancestor column 3 and offset 13%4=1, so it starts
        // one cell width to the left and spans four cells.
        Rect whole(cell.x() - double(x % n) * cell.width(), cell.y() - double(y % n) * cell.height(),
                   cell.width() * double(n), cell.height() * double(n));
        cairo_save(cr);
        // The clip keeps only this cell's share of the enlarged ancestor.
        cairo_rectangle(cr, cell.x(), cell.y(), cell.width(), cell.height());
        cairo_clip(cr);
        drawImage(cr, *coarse, whole);
        cairo_restore(cr);
        return true;
    }
    // Nothing is finer than level 22, the highest level tileZoomFor returns.
    if (z >= 22) return false;
    std::shared_ptr<Image> fine[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        // Child i sits in column i&1 and row i>>1: 0 top-left, 1 top-right, 2 bottom-left, 3
        // bottom-right.
        fine[i] = standIns(z + 1, int(2 * x + (i & 1)), int(2 * y + (i >> 1)));
        any = any || (fine[i] && fine[i]->pixels());
    }
    if (!any) return false;
    drawGridCell(cr, cell);  // under the quarters that are missing
    for (int i = 0; i < 4; ++i) {
        if (!fine[i] || !fine[i]->pixels()) continue;
        double w = cell.width() / 2, h = cell.height() / 2;
        // Each child tile fills its quarter, drawn at half its size.
        drawImage(cr, *fine[i], Rect(cell.x() + (i & 1) * w, cell.y() + (i >> 1) * h, w, h));
    }
    return true;
}

}  // namespace

cairo_surface_t* MapCanvas::surfaceFor(const Image& image) {
    auto pixels = image.pixels();
    if (!pixels || pixels->width <= 0 || pixels->height <= 0) return nullptr;
    // The buffer is wrapped and not copied; the const_cast is there because cairo's function takes
    // non-const data.
    auto* data = const_cast<unsigned char*>(pixels->data.data());
    cairo_surface_t* s = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, pixels->width,
                                                             pixels->height, pixels->stride);
    // The surface borrows the pixels; keep them alive as long as it lives.
    static cairo_user_data_key_t key;
    // A heap-held copy of the shared pointer is attached as user data; cairo calls the lambda when
    // the surface is destroyed, which releases this reference. One static key serves every
    // surface, since each surface stores one entry under it.
    auto* keep = new std::shared_ptr<const Pixels>(pixels);
    cairo_surface_set_user_data(s, &key, keep,
                                [](void* p) { delete static_cast<std::shared_ptr<const Pixels>*>(p); });
    return s;
}

std::shared_ptr<Image> MapCanvas::imageFromSurface(cairo_surface_t* surface) {
    Pixels px;
    px.width = cairo_image_surface_get_width(surface);
    px.height = cairo_image_surface_get_height(surface);
    px.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Copies stride times height bytes, padding included, so the image keeps the surface row
    // layout; the surface must be an ARGB32 image surface that has been flushed.
    px.data.assign(data, data + std::size_t(px.stride) * std::size_t(px.height));
    return Image::fromPixels(std::move(px), kScale);
}

int MapCanvas::tileZoomFor(double zoomLevel) {
    // Rounds to the nearest level and clamps it to 0..22, e.g. 14.5 gives 15 and -1 gives 0.
    return std::clamp(int(std::lround(zoomLevel)), 0, 22);
}

void MapCanvas::forEachVisibleTile(const MapViewport& vp,
                                   const std::function<void(int, int, int)>& visit) {
    if (vp.size().width <= 0 || vp.size().height <= 0) return;
    int z = tileZoomFor(vp.zoomLevel());
    long n = 1L << z;
    // At z=2 there are 4 tiles per side, each 2^26 map points wide.
    double tileSpan = kMapWorldSize / double(n);  // map points per tile
    MapRect r = vp.visibleMapRect();
    // floor keeps tile indices west of the world's start negative, e.g. -0.3 becomes -1 and not 0.
    long x0 = long(std::floor(r.minX() / tileSpan)), x1 = long(std::floor(r.maxX() / tileSpan));
    long y0 = long(std::floor(r.minY() / tileSpan)), y1 = long(std::floor(r.maxY() / tileSpan));
    // Never more than a screenful of tiles per row and column, even when
    // the view is larger than the world.
    x1 = std::min(x1, x0 + std::max(n, 1L) - 1);
    // Rows are limited to 0..n-1 because the world does not wrap north to south.
    for (long y = std::max(y0, 0L); y <= std::min(y1, n - 1); ++y) {
        for (long x = x0; x <= x1; ++x) {
            // Wraps x into 0..n-1, negatives too: x=-1 with n=4 gives ((-1 % 4) + 4) % 4 = 3.
            long wx = ((x % n) + n) % n;
            visit(z, int(wx), int(y));
        }
    }
}

// Paints ground, then each visible cell with the tile from tiles, else with a picture from
// standIns, else with the grid; then strokes every Polyline overlay that has two or more points.
std::shared_ptr<Image> MapCanvas::drawBase(const MapViewport& vp, const TileLookup& tiles,
                                           const std::vector<std::shared_ptr<Overlay>>& overlays,
                                           const TileLookup& standIns) {
    Size size = vp.size();
    Canvas c(size.width, size.height);
    cairo_t* cr = c.cr;
    setColor(cr, groundColor());
    cairo_paint(cr);
    // Even a zero-size viewport returns an image, one pixel of ground.
    if (size.width <= 0 || size.height <= 0) return c.finish();

    int z = tileZoomFor(vp.zoomLevel());
    long n = 1L << z;
    double tileSpan = kMapWorldSize / double(n);
    double k = MapProjection::pointsPerMapPoint(vp.zoomLevel());
    // k turns map points into screen points; at a fractional zoom such as 14.3 the level-14 tiles
    // are drawn about 315 points wide and not 256.
    double tilePoints = tileSpan * k;
    MapRect r = vp.visibleMapRect();
    long x0 = long(std::floor(r.minX() / tileSpan)), x1 = long(std::floor(r.maxX() / tileSpan));
    long y0 = long(std::floor(r.minY() / tileSpan)), y1 = long(std::floor(r.maxY() / tileSpan));
    x1 = std::min(x1, x0 + std::max(n, 1L) - 1);
    Point a = vp.anchorPoint();
    MapPoint centre = vp.centerMapPoint();
    cairo_set_line_width(cr, 1.0 / kScale);
    for (long y = std::max(y0, 0L); y <= std::min(y1, n - 1); ++y) {
        for (long x = x0; x <= x1; ++x) {
            long wx = ((x % n) + n) % n;
            // Unwrapped position, so tiles east of the date line follow on.
            Rect cell(a.x + (double(x) * tileSpan - centre.x) * k, a.y + (double(y) * tileSpan - centre.y) * k,
                      tilePoints, tilePoints);
            // tiles may be an empty function, which leaves every cell to standIns or the grid.
            std::shared_ptr<Image> tile = tiles ? tiles(z, int(wx), int(y)) : nullptr;
            if (tile && tile->pixels()) {
                drawImage(cr, *tile, cell);
                continue;
            }
            // standIns gets the wrapped column, so coarse and fine lookups use in-range indices.
            if (standIns && drawStandIn(cr, standIns, z, wx, y, cell)) continue;
            drawGridCell(cr, cell);
        }
    }

    // Other overlay types are skipped; each polyline becomes one 4-point round-capped stroke
    // through its points projected by the viewport.
    setColor(cr, lineOverlayColor());
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const auto& overlay : overlays) {
        auto* line = dynamic_cast<const Polyline*>(overlay.get());
        if (!line || line->points().size() < 2) continue;
        bool first = true;
        for (const auto& p : line->points()) {
            Point q = vp.pointForMapPoint(p);
            if (first) cairo_move_to(cr, q.x, q.y);
            else cairo_line_to(cr, q.x, q.y);
            first = false;
        }
        cairo_stroke(cr);
    }
    return c.finish();
}

// A 20 by 32 point pin: a grey needle from y=14 down to the bottom, and a round head of radius 8
// centred at (10, 9) with a translucent black outline.
std::shared_ptr<Image> MapCanvas::pinImage(Color head) {
    constexpr double w = 20, h = 32;
    Canvas c(w, h);
    cairo_t* cr = c.cr;
    // Needle from under the head to the tip at the bottom centre.
    cairo_set_source_rgba(cr, 0.35, 0.35, 0.35, 1);
    cairo_rectangle(cr, w / 2 - 1, 14, 2, h - 14);
    cairo_fill(cr);
    setColor(cr, head);
    cairo_arc(cr, w / 2, 9, 8, 0, 2 * kPi);
    // fill_preserve keeps the circle path so that the outline strokes the same circle.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return c.finish();
}

std::shared_ptr<Image> MapCanvas::userLocationImage() {
    constexpr double d = 20;
    Canvas c(d, d);
    cairo_t* cr = c.cr;
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    // A white disc of radius 9 under a coloured disc of radius 6, which leaves a 3-point white
    // ring.
    cairo_arc(cr, d / 2, d / 2, d / 2 - 1, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, userLocationColor());
    cairo_arc(cr, d / 2, d / 2, d / 2 - 4, 0, 2 * kPi);
    cairo_fill(cr);
    return c.finish();
}

std::shared_ptr<Image> MapCanvas::compassImage(double side) {
    Canvas c(side, side);
    cairo_t* cr = c.cr;
    double r = side / 2;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_arc(cr, r, r, r - 0.5, 0, 2 * kPi);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0.9, 0.15, 0.1, 1);  // north half
    // Two triangles share a base through the centre 0.22r to each side; the red tip at 0.25r is
    // up, which is north because y grows downward.
    cairo_move_to(cr, r, r * 0.25);
    cairo_line_to(cr, r + r * 0.22, r);
    cairo_line_to(cr, r - r * 0.22, r);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.55, 0.55, 0.55, 1);  // south half
    cairo_move_to(cr, r, r * 1.75);
    cairo_line_to(cr, r + r * 0.22, r);
    cairo_line_to(cr, r - r * 0.22, r);
    cairo_close_path(cr);
    cairo_fill(cr);
    return c.finish();
}

// Draws the view in its own coordinates, origin at its top-left, then recurses into the subviews;
// the caller's context must already place the view. Hidden or almost transparent views are skipped
// together with their subviews, and the view's alpha scales only its background colour here.
void MapCanvas::drawTree(cairo_t* cr, const View& view) {
    if (view.isHidden() || view.alpha() <= 0.01) return;
    Rect b = view.bounds();
    Rect own(0, 0, b.width(), b.height());
    cairo_save(cr);
    // The rounded clip stays in force until the final restore, so it also bounds the image and all
    // subviews.
    if (view.clipsToBounds()) {
        roundedRect(cr, own, view.cornerRadius());
        cairo_clip(cr);
    }
    if (auto bg = view.backgroundColor(); bg && bg->alpha > 0) {
        Color col = *bg;
        col.alpha = float(col.alpha * view.alpha());
        setColor(cr, col);
        roundedRect(cr, own, view.cornerRadius());
        cairo_fill(cr);
    }
    if (auto* iv = dynamic_cast<const ImageView*>(&view)) {
        if (auto img = iv->currentImage()) drawImage(cr, *img, own);
    }
    // Subview frames are in the bounds' coordinate space, so shifting by minus the bounds origin
    // puts them in place, e.g. a bounds origin of (0, 100) moves the subviews up 100 points.
    cairo_translate(cr, -b.x(), -b.y());
    for (const auto& sub : view.subviews()) {
        Rect f = sub->frame();
        // Each subview gets its own save and restore, so its transform does not reach its
        // siblings.
        cairo_save(cr);
        // As the renderer draws it: the transform turns about the centre.
        cairo_translate(cr, f.midX(), f.midY());
        if (AffineTransform t = sub->transform(); !t.isIdentity()) {
            cairo_matrix_t m;
            cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
            cairo_transform(cr, &m);
        }
        // Moving back from the centre to the frame's top-left inside the transform makes rotation
        // and scaling pivot on the frame centre.
        cairo_translate(cr, -f.width() / 2, -f.height() / 2);
        drawTree(cr, *sub);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

std::shared_ptr<Image> MapCanvas::snapshot(const View& view) {
    // The canvas takes the bounds size, and drawTree starts at the identity, so the view's own
    // frame position is ignored.
    Canvas c(view.bounds().width(), view.bounds().height());
    drawTree(c.cr, view);
    return c.finish();
}

}  // namespace kit
