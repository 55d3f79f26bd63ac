#pragma once
// Drawing of the map views: the base map (raster tiles, or a neutral grid
// where no tile is at hand), line overlays, the stock pin and user-position
// images, and snapshots of a map with the views on it. Everything is drawn
// with cairo into images the views show; main thread only.

#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

#include "kit/maps/MapViewport.h"
#include "kit/ui/Image.h"

namespace kit {

class Overlay;
class View;

class MapCanvas {
public:
    // Pixels per point of the images drawn here.
    static constexpr double kScale = 2.0;
    // The neutral ground and its grid lines.
    static Color groundColor() { return Color::rgba(0.937f, 0.925f, 0.898f); }
    static Color gridColor() { return Color::rgba(0.816f, 0.804f, 0.776f); }
    static Color lineOverlayColor() { return Color::rgba(0.18f, 0.45f, 0.95f, 0.9f); }
    static Color userLocationColor() { return Color::rgba(0.11f, 0.53f, 0.98f); }

    // The tile (z, x, y) when it is at hand, else nullptr (grid there).
    using TileLookup = std::function<std::shared_ptr<Image>(int z, int x, int y)>;

    // The tile zoom level drawn for a map zoom level.
    static int tileZoomFor(double zoomLevel);
    // Calls visit(z, x, y) for every tile the viewport shows (x wrapped into
    // range, rows outside the world left out).
    static void forEachVisibleTile(const MapViewport& viewport,
                                   const std::function<void(int z, int x, int y)>& visit);

    // The base map of the viewport: ground and grid, the tiles at hand, then
    // the overlays. Where tiles has none, standIns (when given) may offer
    // tiles of nearby levels: the part of a coarser one (up to
    // kStandInLevels up) scaled up, else the finer ones one level down
    // scaled down; a moving map's frames draw so between two levels.
    static constexpr int kStandInLevels = 4;
    static std::shared_ptr<Image> drawBase(const MapViewport& viewport, const TileLookup& tiles,
                                           const std::vector<std::shared_ptr<Overlay>>& overlays,
                                           const TileLookup& standIns = {});

    static std::shared_ptr<Image> pinImage(Color head);
    static std::shared_ptr<Image> userLocationImage();
    // A round compass of the side given, its needle pointing north.
    static std::shared_ptr<Image> compassImage(double side);

    // A picture of view and its subviews at the view's size: backgrounds
    // (with corner radius), images of image views, hidden views left out;
    // subviews' transforms are followed (a moving map's views are drawn
    // where the map is drawn).
    static std::shared_ptr<Image> snapshot(const View& view);
    static void drawTree(cairo_t* cr, const View& view);

    // A cairo surface on an image's pixels (null when it has none); the
    // surface keeps the pixels alive.
    static cairo_surface_t* surfaceFor(const Image& image);
    // Copies a finished ARGB32 surface into an image of scale kScale.
    static std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface);
};

}  // namespace kit
