/*
 * Checks the projection of latitude and longitude onto the square map world of kit::kMapWorldSize
 * points, and the MapViewport that places that world on a screen. The middle and corners pin the
 * projection down, with latitudes clamped at kMaxLatitude and longitudes wrapped. Viewports must
 * turn screen points into coordinates and back without loss, and each zoom level doubles distances
 * on screen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/maps/MapProjection.h"
#include "kit/maps/MapViewport.h"

using kit::LocationCoordinate2D;
using kit::MapProjection;
using kit::MapViewport;

namespace {

// Longitude 90 lies (90 + 180) / 360 = 0.75 of the way across; latitude 89.9 passes kMaxLatitude,
// so it lands on the top edge, y 0.
TEST(MapProjectionTest, KnownPointsOfTheWorldSquare) {
    struct Case {
        LocationCoordinate2D c;
        double x, y;
    } cases[] = {
        {{0, 0}, kit::kMapWorldSize / 2, kit::kMapWorldSize / 2},
        {{MapProjection::kMaxLatitude, -180}, 0, 0},
        {{-MapProjection::kMaxLatitude, 180}, kit::kMapWorldSize, kit::kMapWorldSize},
        {{89.9, 90}, kit::kMapWorldSize * 0.75, 0},  // beyond the limit: clamped
    };
    for (const auto& c : cases) {
        auto p = MapProjection::mapPointForCoordinate(c.c);
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.c.latitude << "," << c.c.longitude;
        EXPECT_NEAR(p.y, c.y, 1e-3) << c.c.latitude << "," << c.c.longitude;
    }
    // Longitudes outside -180 ... 180 wrap around.
    EXPECT_NEAR(MapProjection::mapPointForCoordinate({10, 190}).x,
                MapProjection::mapPointForCoordinate({10, -170}).x, 1e-6);
}

// 4 centres, 5 zooms and 2 anchors give 40 viewports of 320 x 480 points; probes such as (-40,
// 500) lie off the screen, so the conversions must hold beyond its bounds.
TEST(MapProjectionTest, PointsAndCoordinatesRoundTripAtSeveralZoomsAndAnchors) {
    const LocationCoordinate2D centres[] = {{39.9087, 116.3975}, {-33.868, 151.2086}, {0, 179.999}, {60, -0.5}};
    const double zooms[] = {3, 10.5, 13.5, 16, 19};
    const kit::Point anchors[] = {{0.5, 0.5}, {0.5, 0.25}};
    const kit::Point probes[] = {{0, 0}, {160, 120}, {319, 479}, {-40, 500}};
    for (auto centre : centres)
        for (double z : zooms)
            for (auto anchor : anchors) {
                // The anchor is a fraction of the size: (0.5, 0.25) puts the centre at (160, 120).
                MapViewport vp(centre, z, kit::Size{320, 480}, anchor);
                // The centre lies on the anchor.
                auto a = vp.pointForCoordinate(centre);
                EXPECT_NEAR(a.x, 320 * anchor.x, 1e-6);
                EXPECT_NEAR(a.y, 480 * anchor.y, 1e-6);
                for (auto p : probes) {
                    auto c = vp.coordinateForPoint(p);
                    auto back = vp.pointForCoordinate(c);
                    EXPECT_NEAR(back.x, p.x, 1e-6) << "zoom " << z;
                    EXPECT_NEAR(back.y, p.y, 1e-6) << "zoom " << z;
                }
            }
}

TEST(MapProjectionTest, OneZoomLevelDoublesTheDistanceOnScreen) {
    LocationCoordinate2D a{39.9, 116.3}, b{39.95, 116.4};
    MapViewport z10(a, 10, {320, 480}), z11(a, 11, {320, 480});
    double d10 = z10.pointForCoordinate(b).x - z10.pointForCoordinate(a).x;
    double d11 = z11.pointForCoordinate(b).x - z11.pointForCoordinate(a).x;
    EXPECT_NEAR(d11, 2 * d10, 1e-9);
    // 0.1 degrees of longitude at zoom 10 are 256 * 1024 * 0.1 / 360 points.
    EXPECT_NEAR(d10, 256.0 * 1024 * 0.1 / 360, 1e-6);
    // Across the date line the shorter way is taken.
    MapViewport dateLine({0, 179.9}, 8, {320, 480});
    // At zoom 8 the world is 256 * 256 points wide, so the 0.2 degrees east from 179.9 to -179.9
    // are about 36 points, near x 196; the long way round would land far left of 160.
    EXPECT_GT(dateLine.pointForCoordinate({0, -179.9}).x, 160);
}

}  // namespace
