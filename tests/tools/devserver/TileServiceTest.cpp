// Map tiles: where the sample places land on them, the two datums, the
// names' language, refusal of bad tile numbers, and the settings template.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <set>
#include <string>

#include "DevServerFixture.h"
#include "devserver/TileService.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Settings.h"
#include "kit/maps/TileLayer.h"

namespace {

// A decoded tile: 0xRRGGBB per pixel.
struct Tile {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;

    std::uint32_t at(int x, int y) const { return rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    std::set<std::uint32_t> colours(int x0, int y0, int x1, int y1) const {
        std::set<std::uint32_t> out;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) out.insert(at(x, y));
        return out;
    }
    std::set<std::uint32_t> colours() const { return colours(0, 0, width, height); }
};

struct PngSource {
    const std::string* bytes;
    std::size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<PngSource*>(closure);
    if (source->bytes->size() - source->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(source->bytes->data() + source->offset, length, data);
    source->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

Tile decode(const std::string& png) {
    PngSource source{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &source);
    Tile tile;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        tile.width = cairo_image_surface_get_width(surface);
        tile.height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < tile.height; ++y)
            for (int x = 0; x < tile.width; ++x)
                tile.rgb.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFFu);
    }
    cairo_surface_destroy(surface);
    return tile;
}

// Web Mercator, written out here on its own: tile numbers and the pixel in
// that tile for a coordinate at zoom z.
struct TileSpot {
    int x, y;
    double px, py;
};
TileSpot spotOf(kit::LocationCoordinate2D c, int z) {
    double n = std::ldexp(1.0, z);
    double lat = c.latitude * M_PI / 180;
    double wx = (c.longitude + 180) / 360 * n;
    double wy = (1 - std::asinh(std::tan(lat)) / M_PI) / 2 * n;
    return {int(wx), int(wy), (wx - std::floor(wx)) * 256, (wy - std::floor(wy)) * 256};
}

std::string tilePath(const std::string& prefix, int z, int x, int y) {
    return prefix + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

Tile fetch(devtest::RunningServer& running, const std::string& path) {
    auto reply = running.get(path);
    EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
    EXPECT_EQ(reply.contentType, "image/png") << path;
    Tile tile = decode(reply.body);
    EXPECT_EQ(tile.width, 256) << path;
    EXPECT_EQ(tile.height, 256) << path;
    return tile;
}

// Whether the area around (x, y) holds anything but ground and grid, i.e.
// anything but the colours of an empty tile.
bool drawnNear(const Tile& tile, const std::set<std::uint32_t>& ground, double x, double y, int radius = 3) {
    for (auto colour : tile.colours(int(x) - radius, int(y) - radius, int(x) + radius + 1, int(y) + radius + 1))
        if (!ground.count(colour)) return true;
    return false;
}

class TileServiceTest : public ::testing::Test {
protected:
    devtest::RunningServer running;
    // Pacific Ocean, far from every sample place.
    std::set<std::uint32_t> ground = fetch(running, "/tiles/3/0/4.png").colours();
};

TEST_F(TileServiceTest, EmptyTilesShowOnlyGroundAndGrid) {
    EXPECT_EQ(ground.size(), 2u);  // land and grid, no antialiased fringe
    Tile deepZoom = fetch(running, "/tiles/19/0/0.png");
    EXPECT_EQ(deepZoom.colours(), ground);
}

TEST_F(TileServiceTest, PlacesAppearAtTheirWebMercatorPosition) {
    const auto& palace = devtest::place("Palace Museum (Forbidden City)");
    for (int z : {16, 10, 5}) {
        SCOPED_TRACE(z);
        TileSpot spot = spotOf(palace.wgs84(), z);
        Tile tile = fetch(running, tilePath("/tiles/", z, spot.x, spot.y));
        EXPECT_TRUE(drawnNear(tile, ground, spot.px, spot.py));
        if (z == 16) {
            // Alone at this zoom: the dot, its label to the right, and
            // nothing to the left or far below.
            EXPECT_TRUE(drawnNear(tile, ground, spot.px + 30, spot.py, 6));
            EXPECT_FALSE(drawnNear(tile, ground, spot.px - 30, spot.py, 6));
            EXPECT_FALSE(drawnNear(tile, ground, spot.px, spot.py + 60, 6));
            // The neighbouring tiles to the east and south stay empty.
            EXPECT_EQ(fetch(running, tilePath("/tiles/", z, spot.x, spot.y + 1)).colours(), ground);
        }
    }
    // Sydney, the southern and eastern hemisphere.
    TileSpot opera = spotOf(devtest::place("Sydney Opera House").wgs84(), 16);
    Tile sydney = fetch(running, tilePath("/tiles/", 16, opera.x, opera.y));
    EXPECT_TRUE(drawnNear(sydney, ground, opera.px, opera.py));
}

TEST_F(TileServiceTest, TheGcjRouteShiftsPlacesInChinaOnly) {
    const auto& palace = devtest::place("Palace Museum (Forbidden City)");
    TileSpot wgs = spotOf(palace.wgs84(), 16);
    TileSpot gcj = spotOf(palace.gcj02(), 16);
    // Hundreds of metres apart: hundreds of pixels at this zoom.
    ASSERT_GT(std::hypot((gcj.x - wgs.x) * 256 + gcj.px - wgs.px, (gcj.y - wgs.y) * 256 + gcj.py - wgs.py), 100);

    Tile gcjTile = fetch(running, tilePath("/tiles/gcj/", 16, gcj.x, gcj.y));
    EXPECT_TRUE(drawnNear(gcjTile, ground, gcj.px, gcj.py));
    Tile gcjAtWgs = fetch(running, tilePath("/tiles/gcj/", 16, wgs.x, wgs.y));
    EXPECT_FALSE(drawnNear(gcjAtWgs, ground, wgs.px, wgs.py, 6));

    // Outside China both routes draw the same tile.
    TileSpot opera = spotOf(devtest::place("Sydney Opera House").wgs84(), 14);
    EXPECT_EQ(running.get(tilePath("/tiles/gcj/", 14, opera.x, opera.y)).body,
              running.get(tilePath("/tiles/", 14, opera.x, opera.y)).body);
}

TEST_F(TileServiceTest, NamesAreChineseInChinaOrWhenAsked) {
    struct Case {
        const char* place;
        bool changesWithLanguage;
    };
    for (Case c : {Case{"Sydney Opera House", true}, Case{"Palace Museum (Forbidden City)", false}}) {
        SCOPED_TRACE(c.place);
        TileSpot spot = spotOf(devtest::place(c.place).wgs84(), 16);
        std::string path = tilePath("/tiles/", 16, spot.x, spot.y);
        auto plain = running.get(path).body, english = running.get(path + "?lang=en").body,
             chinese = running.get(path + "?lang=zh-CN").body;
        EXPECT_EQ(plain, english);
        EXPECT_EQ(plain != chinese, c.changesWithLanguage);
    }
}

TEST_F(TileServiceTest, BadTileNumbersAre400) {
    const char* paths[] = {
        "/tiles/x/0/0.png",         "/tiles/1/a/0.png",     "/tiles/1/0/b.png",    "/tiles/-1/0/0.png",
        "/tiles/1/-1/0.png",        "/tiles/20/0/0.png",    "/tiles/1/2/0.png",    "/tiles/1/0/2.png",
        "/tiles/2/4/3.png",         "/tiles/1/+1/0.png",    "/tiles/1/0x1/0.png",  "/tiles/1/1e0/0.png",
        "/tiles/1/%201/0.png",      "/tiles/1/1%00/0.png",  "/tiles/99999999999999999999/0/0.png",
        "/tiles/19/524288/0.png",   "/tiles/gcj/1/0/9.png", "/tiles/gcj/z/0/0.png",
    };
    for (const char* path : paths) {
        auto reply = running.get(path);
        EXPECT_EQ(reply.status, 400) << path;
        EXPECT_FALSE(reply.json().is_discarded()) << path;
    }
    // The last tile of the deepest zoom is fine.
    EXPECT_EQ(running.get("/tiles/19/524287/524287.png").status, 200);
    EXPECT_EQ(running.get("/tiles/0/0/0.png").status, 200);
}

TEST_F(TileServiceTest, SampleSettingsNameTheTileTemplate) {
    auto root = kit::Json::parse(devserver::DevServer::sampleSettings(running.baseURL()).dump());
    ASSERT_TRUE(root);
    kit::Settings settings(*root);
    std::string tileURL = settings.string("maps.tileURL");
    EXPECT_EQ(tileURL, running.baseURL() + "/tiles/{z}/{x}/{y}.png");
    EXPECT_EQ(settings.string("maps.amapTileURL"), running.baseURL() + "/tiles/gcj/{z}/{x}/{y}.png")
        << "the AMap map draws in GCJ-02";

    // The map views' tile layer fills it in and gets the tile.
    TileSpot spot = spotOf(devtest::place("Palace Museum (Forbidden City)").wgs84(), 16);
    std::string url = kit::TileLayer(tileURL).urlFor(16, spot.x, spot.y);
    ASSERT_EQ(url.rfind(running.baseURL(), 0), 0u) << url;
    Tile tile = fetch(running, url.substr(running.baseURL().size()));
    EXPECT_TRUE(drawnNear(tile, ground, spot.px, spot.py));
}

}  // namespace
