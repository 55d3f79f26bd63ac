#pragma once
// Map tiles for the map views: 256-pixel XYZ raster tiles in Web Mercator
// (the usual slippy-map numbering: x east from 180°W, y south from 85.05°N),
// drawn on request. Each tile shows a light land colour, a faint grid and
// every sample place that falls in it as a dot with its name.
//
//   GET /tiles/{z}/{x}/{y}.png       places at their WGS-84 positions
//   GET /tiles/gcj/{z}/{x}/{y}.png   places in China at their GCJ-02 positions
//
// Names are Chinese for places in China or when the query's lang asks for
// Chinese ("zh", "zh-CN" ...), English otherwise. Tile numbers must be plain
// decimal digits with 0 <= z <= kMaxZoom and 0 <= x, y < 2^z; anything else
// answers 400. Nothing is cached: a tile takes a few milliseconds to draw.

#include <optional>
#include <string>

#include "devserver/SampleData.h"
#include "devserver/ServiceReply.h"
#include "kit/location/GeoLocation.h"

namespace devserver {

struct TileNumber {
    int z = 0, x = 0, y = 0;
};

// Where a coordinate lands on the world's Mercator plane at zoom z, in tile
// pixels from the top-left corner of tile (0, 0).
struct WorldPixel {
    double x = 0, y = 0;
};

class TileService {
public:
    static constexpr int kTileSize = 256;
    static constexpr int kMaxZoom = 19;

    // The route's three path parts as tile numbers; nullopt unless each is
    // a plain decimal number and the tile exists at that zoom.
    static std::optional<TileNumber> parse(const std::string& z, const std::string& x, const std::string& y);

    static WorldPixel worldPixel(kit::LocationCoordinate2D coordinate, int z);

    // The PNG of the tile, or a JSON 400 for bad numbers.
    static ServiceReply tile(const SampleData& data, const std::string& z, const std::string& x,
                             const std::string& y, const Params& query, bool gcj);

    // The PNG bytes of one tile.
    static std::string render(const SampleData& data, TileNumber tile, bool chineseNames, bool gcj);
};

}  // namespace devserver
