/*
 * Checks how map tiles reach the screen: the tile layer builds each address from the settings'
 * tile template, fetches it from a loopback server, keeps it in a disk cache and decodes it on a
 * worker before the map draws it. Tests fill the server with one-colour PNGs and read pixels back
 * from snapshots to see what was drawn. Further cases cover failed tiles and their retry, tiles of
 * another level standing in while a map animates, the tile store the shared map services hold, and
 * the range checks on tile numbers.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/DiskCache.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/location/LocationTestSupport.h"
#include "kit/maps/AMapView.h"
#include "kit/maps/MapCanvas.h"
#include "kit/maps/MapProjection.h"
#include "kit/maps/MapServices.h"
#include "kit/maps/PointAnnotation.h"
#include "kit/maps/Polyline.h"
#include "kit/maps/TileLayer.h"
#include "support/LoopbackServer.h"

namespace fs = std::filesystem;
using kit::AMapView;
using testsupport::LoopbackServer;

namespace {

// A one-colour PNG of 256 x 256 pixels.
std::string pngBytes(double r, double g, double b) {
    // Paints a 256 x 256 ARGB surface in one colour and streams its PNG into a string; (0, 0.5, 1)
    // gives about (0, 128, 255), since 0.5 * 255 is 127.5, hence the tolerance of 1 on green.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Appends each chunk cairo hands over; returning success lets the encoder go on.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

// Unpacks a premultiplied opaque ARGB word.
struct Rgb {
    int r, g, b;
};
// Converts points to pixels by the image's scale, so at scale 2 the point 50 reads pixel 100, then
// takes the red, green and blue bytes of the word; for an opaque pixel these equal the plain
// colour, and alpha is ignored.
Rgb rgbAt(const kit::Image& image, double xPoints, double yPoints) {
    auto px = image.pixels();
    std::uint32_t w = px->at(int(xPoints * image.scale()), int(yPoints * image.scale()));
    return Rgb{int((w >> 16) & 0xff), int((w >> 8) & 0xff), int(w & 0xff)};
}

class MapTilesTest : public locationtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The PNG is made once per test, after the base set-up.
        png = pngBytes(0.0, 0.5, 1.0);
    }
    // Centred a little north and east of (0, 0), the 200-point view spans 100 points either side
    // of a spot just inside tile column 4 and row 3 of the 8 x 8 grid at zoom 3; with tiles of 256
    // points it shows columns and rows 3 and 4.
    std::shared_ptr<AMapView> makeMap() {
        auto map = AMapView::create(kit::Rect(0, 0, 200, 200));
        map->setZoomLevel(3);
        map->setCenterCoordinate({0.1, 0.1});
        return map;
    }
    // Layout starts the requests for the visible tiles, so it must run before waiting; the result
    // is whether the loop saw every pending load finish, which the tests assert.
    bool waitForTiles(AMapView& map) {
        map.layoutIfNeeded();
        return loop().runUntil([&] { return map.tileLayer()->pendingCount() == 0; });
    }
    LoopbackServer server;
    std::string png;
};

TEST_F(MapTilesTest, TilesComeFromTheServerOnceAndThenFromTheDiskCache) {
    // At zoom 3 centred just off (0, 0) the 200-point view shows tiles x 3..4, y 3..4.
    for (int x : {3, 4})
        for (int y : {3, 4})
            server.reply("GET", "/tiles/3/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                         LoopbackServer::text(png, "image/png"));
    settings().set("maps.tileURL", kit::Value(server.url("/tiles/{z}/{x}/{y}.png")));

    auto map = makeMap();
    ASSERT_TRUE(waitForTiles(*map));
    // Four requests: one per visible tile, none repeated.
    EXPECT_EQ(server.requestCount(), 4u);
    auto layer = map->tileLayer();
    // The arguments are zoom, x, y, as urlFor shows below, so this is the tile in column 4, row 3.
    std::string cached = layer->cachePath(3, 4, 3);
    // rfind at position 0 tests only for a prefix, so this checks that the path starts in the
    // caches' MapTiles folder.
    EXPECT_EQ(cached.rfind(kit::AppHome::shared().caches() + "/MapTiles/", 0), 0u) << cached;
    EXPECT_TRUE(fs::exists(cached));

    auto shot = map->takeSnapshot();
    // Point (50, 50) falls inside a tile, so it shows the PNG's colour.
    auto c = rgbAt(*shot, 50, 50);
    EXPECT_EQ(c.r, 0);
    EXPECT_NEAR(c.g, 128, 1);
    EXPECT_EQ(c.b, 255);

    // A second map with the same template reads the disk; nothing goes out.
    auto again = makeMap();
    ASSERT_TRUE(waitForTiles(*again));
    // The count stays at 4: the second map found all four tiles on disk.
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(rgbAt(*again->takeSnapshot(), 150, 150).b, 255);
}

// A redraw never reads or decodes a tile: both happen on a worker, and the
// tile shows when it is ready, with its pixels at hand.
TEST_F(MapTilesTest, TilesAreDecodedOffTheMainThreadAndShowWhenReady) {
    server.reply("GET", "/tiles/3/3/3.png", LoopbackServer::text(png, "image/png"));
    settings().set("maps.tileURL", kit::Value(server.url("/tiles/{z}/{x}/{y}.png")));
    auto layer = kit::TileLayer::create();
    std::mutex mutex;
    std::set<std::thread::id> decodedOn;
    // The hook runs on worker threads, so the ids are gathered under the mutex that the checks
    // below also take.
    layer->setDecodeHook([&] {
        std::lock_guard<std::mutex> lock(mutex);
        decodedOn.insert(std::this_thread::get_id());
    });
    int redraws = 0;
    auto listening = layer->addListener([&] { ++redraws; });

    for (int round = 0; round < 2; ++round) {  // from the server, then from the disk
        SCOPED_TRACE(round == 0 ? "server" : "disk");
        // The first ask returns nothing and starts a load, in round 1 from disk as well as in
        // round 0 from the server.
        EXPECT_EQ(layer->tile(3, 3, 3), nullptr) << "never inside the redraw";
        EXPECT_EQ(layer->pendingCount(), 1u);
        EXPECT_EQ(layer->tile(3, 3, 3), nullptr) << "asked again while loading: one load";
        ASSERT_TRUE(loop().runUntil([&] { return layer->pendingCount() == 0; }));
        // The counter is shared across rounds, so it reads 1 after the first and 2 after the
        // second.
        EXPECT_EQ(redraws, round + 1) << "the listener asks for a redraw";
        auto tile = layer->tile(3, 3, 3);
        ASSERT_TRUE(tile);
        EXPECT_TRUE(tile->isDecoded()) << "the pixels came with it";
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_FALSE(decodedOn.empty());
            // decodedOn keeps the ids of both rounds, and none may be the test's own thread.
            EXPECT_EQ(decodedOn.count(std::this_thread::get_id()), 0u) << "not on the main thread";
        }
        // A new layer starts with an empty memory, so round 1 has to load the tile again, this
        // time from the disk copy round 0 wrote.
        layer = kit::TileLayer::create();  // a fresh memory; the disk keeps it
        layer->setDecodeHook([&] {
            std::lock_guard<std::mutex> lock(mutex);
            decodedOn.insert(std::this_thread::get_id());
        });
        listening = layer->addListener([&] { ++redraws; });
    }
    // One request in all: round 1 never went to the server.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(MapTilesTest, FailedOrBrokenTilesLeaveTheGridAndAreRetriedOnlyLater) {
    server.reply("GET", "/tiles/3/3/3.png", LoopbackServer::text("not a picture", "image/png"));
    settings().set("maps.tileURL", kit::Value(server.url("/tiles/{z}/{x}/{y}.png")));  // others: 404
    auto map = makeMap();
    ASSERT_TRUE(waitForTiles(*map));
    // All four tiles are asked for, the broken one and the three the server answers with 404.
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_FALSE(fs::exists(map->tileLayer()->cachePath(3, 3, 3))) << "a broken tile is not kept";
    auto ground = kit::MapCanvas::groundColor();
    // Point (10, 30) lies in tile 3/3/3, the broken one, so only the ground colour shows there.
    auto c = rgbAt(*map->takeSnapshot(), 10, 30);
    EXPECT_NEAR(c.r, ground.red * 255, 1);
    EXPECT_NEAR(c.g, ground.green * 255, 1);

    // At 3.2 the map still draws level 3, so the redraw asks for the same four tiles, and none of
    // the failures is retried before kRetryAfter.
    map->setZoomLevel(3.2);  // redraws: the failures are not asked again yet
    ASSERT_TRUE(waitForTiles(*map));
    EXPECT_EQ(server.requestCount(), 4u);
    advance(kit::TileLayer::kRetryAfter);
    map->setZoomLevel(3.1);
    ASSERT_TRUE(waitForTiles(*map));
    // After kRetryAfter each of the four failures is asked for again, 4 + 4 = 8.
    EXPECT_EQ(server.requestCount(), 8u);
}

// The frames of an animated move draw the tiles at hand, those of another
// level where their own has none, and ask the server only for where the map
// goes.
TEST_F(MapTilesTest, AMovingMapDrawsTheTilesAtHandAndAsksOnlyForWhereItGoes) {
    for (int x : {3, 4})
        for (int y : {3, 4})
            server.reply("GET", "/tiles/3/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                         LoopbackServer::text(png, "image/png"));
    settings().set("maps.tileURL", kit::Value(server.url("/tiles/{z}/{x}/{y}.png")));  // others: 404
    auto map = makeMap();
    ASSERT_TRUE(waitForTiles(*map));
    ASSERT_EQ(server.requestCount(), 4u);

    map->setZoomLevel(5, true);
    // Halfway through the move the map is drawn at zoom 4, for which nothing has been fetched, so
    // the level 3 tiles at hand are scaled up.
    advance(AMapView::kAnimationDuration / 2);  // drawn at zoom 4, whose tiles nobody has
    auto shot = map->takeSnapshot();
    for (kit::Point p : {kit::Point{30, 30}, kit::Point{60, 140}, kit::Point{170, 150}}) {  // off the seams
        auto c = rgbAt(*shot, p.x, p.y);
        EXPECT_EQ(c.b, 255) << "zoom 3's tile drawn larger at " << p.x << "," << p.y;
        EXPECT_NEAR(c.g, 128, 1);
    }
    ASSERT_TRUE(loop().runUntil([&] { return map->tileLayer()->pendingCount() == 0; }));
    std::size_t destination = 0;
    for (const auto& r : server.requests()) {
        // No request may begin with /tiles/4/, the level only passed through; requests for level 5
        // count even though the server answers them with 404.
        EXPECT_NE(r.path.rfind("/tiles/4/", 0), 0u) << "asked for a tile it only passes: " << r.path;
        destination += r.path.rfind("/tiles/5/", 0) == 0;
    }
    EXPECT_GT(destination, 0u) << "the tiles where it goes are asked for at once";

    // Zooming out, the finer tiles at hand stand in for the coarser level
    // (a second source that has only level 4's tiles).
    for (int x : {7, 8})
        for (int y : {7, 8})
            server.reply("GET", "/fine/4/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                         LoopbackServer::text(png, "image/png"));
    settings().set("maps.tileURL", kit::Value(server.url("/fine/{z}/{x}/{y}.png")));
    auto out = makeMap();
    // Zoom 4 keeps this view at tiles 7 and 8 in both directions, the ones the fine source serves.
    out->setZoomLevel(4);
    ASSERT_TRUE(waitForTiles(*out));
    out->setZoomLevel(3, true);
    // The fine source has no level 3 tiles, so only level 4's, drawn smaller, can give the colour
    // at (60, 60).
    advance(AMapView::kAnimationDuration * 0.75);  // drawn at zoom 3.13: level 3, which has no tiles
    auto c = rgbAt(*out->takeSnapshot(), 60, 60);
    EXPECT_EQ(c.b, 255) << "level 4's tiles drawn smaller";
    EXPECT_NEAR(c.g, 128, 1);
}

// The map kit's services hold the tile store between maps; without them it
// goes with the last layer.
TEST_F(MapTilesTest, MapServicesKeepTheTileStoreBetweenMaps) {
    settings().set("maps.tileURL", kit::Value(server.url("/tiles/{z}/{x}/{y}.png")));
    auto services = kit::MapServices::sharedServices();
    // Each call returns the same instance.
    EXPECT_EQ(kit::MapServices::sharedServices(), services);
    // A weak pointer observes the store without keeping it alive, so expired() shows when its last
    // owner lets go.
    std::weak_ptr<kit::DiskCache> store = kit::TileLayer::store();
    ASSERT_FALSE(store.expired());
    EXPECT_EQ(&services->tileStore(), store.lock().get());
    {
        auto layer = kit::TileLayer::create();
        // A layer's entries live in the folder of the services' store.
        EXPECT_EQ(fs::path(layer->cachePath(3, 3, 3)).parent_path(), fs::path(services->tileStore().folder()));
    }
    EXPECT_FALSE(store.expired()) << "no layer left, the services still hold it";
    services.reset();
    kit::SharedInstances::resetAll();
    // Once the test's pointer is dropped and the shared instances are reset, nothing holds the
    // store and it is freed.
    EXPECT_TRUE(store.expired());
}

TEST_F(MapTilesTest, TileAddressesTakeOnlyTileNumbersInRange) {
    // {z} appears twice, and both places are filled.
    auto layer = kit::TileLayer::create("http://127.0.0.1:1/t/{z}/{x}/{y}.png?style={z}");
    EXPECT_EQ(layer->urlFor(2, 3, 1), "http://127.0.0.1:1/t/2/3/1.png?style=2");
    // At zoom 2 there are 4 tiles per axis, numbered 0 to 3, so x 4 is out of range and gets no
    // address; a negative zoom fails the same way.
    EXPECT_EQ(layer->urlFor(2, 4, 1), "");
    EXPECT_EQ(layer->urlFor(-1, 0, 0), "");
    EXPECT_EQ(layer->tile(2, -1, 0), nullptr);
    // An out-of-range tile starts no load, so nothing is pending.
    EXPECT_EQ(layer->pendingCount(), 0u);
    // One entry per address, named by its digest: templates never share one.
    EXPECT_EQ(layer->cachePath(2, 3, 1),
              layer->cacheFolder() + "/" + kit::sha256Hex("http://127.0.0.1:1/t/2/3/1.png?style=2"));
    // A different template gives a different address and so a different digest, even for the same
    // tile numbers.
    EXPECT_NE(layer->cachePath(2, 3, 1), kit::TileLayer::create("http://other/{z}/{x}/{y}")->cachePath(2, 3, 1));
    EXPECT_EQ(layer->cachePath(2, 4, 1), "");
}

TEST_F(MapTilesTest, SnapshotShowsTheGridAPinAndALineOverlay) {
    // No template: no requests at all, the neutral grid.
    auto map = AMapView::create(kit::Rect(0, 0, 200, 200));
    map->setZoomLevel(15);
    map->setCenterCoordinate({39.9, 116.4});
    auto pin = kit::PointAnnotation::create();
    pin->setCoordinate({39.9, 116.4});
    map->addAnnotation(pin);
    auto west = map->convertPoint({20, 180}, map.get());
    auto east = map->convertPoint({180, 180}, map.get());
    map->addOverlay(kit::Polyline::create({west, east}));
    auto shot = map->takeSnapshot();
    ASSERT_TRUE(shot);
    // A 200-point view giving 400 pixels means the snapshot is taken at scale 2.
    EXPECT_EQ(shot->pixelWidth(), 400);
    EXPECT_EQ(map->tileLayer()->pendingCount(), 0u);

    // The pin stands at the centre, (100, 100), and its red head is drawn 23 points above its tip.
    auto head = rgbAt(*shot, 100, 100 - 23);  // the pin's head sits above its tip
    EXPECT_GT(head.r, 200);
    EXPECT_LT(head.g, 60);
    // The line joins the coordinates under (20, 180) and (180, 180), so (100, 180) lies on it and
    // is blue.
    auto line = rgbAt(*shot, 100, 180);
    EXPECT_GT(line.b, 200);
    EXPECT_LT(line.r, 100);
    auto ground = kit::MapCanvas::groundColor();
    auto open = rgbAt(*shot, 30, 30 + 1);
    EXPECT_NEAR(open.r, ground.red * 255, 2);
    EXPECT_NEAR(open.b, ground.blue * 255, 2);

    map->setShowsCompass(false);
    auto noCompass = map->takeSnapshot();
    // Both snapshots are read at the same spot near the compass's origin, and only the first was
    // taken with the compass on.
    auto where = map->compassOrigin();
    auto withCompass = rgbAt(*shot, where.x + 15, where.y + 5);
    auto without = rgbAt(*noCompass, where.x + 15, where.y + 5);
    EXPECT_NE(withCompass.g, without.g) << "the compass's needle shows only while it is on";
}

}  // namespace
