/*
 * Checks the WGS-84 to GCJ-02 conversion on three fronts. A known point must convert to exact
 * digits, and only points inside the shifted box may move. The inverse must undo the forward shift
 * across the box to within a centimetre. metresBetween gives a flat-earth distance, which is close
 * enough at these small separations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/foundation/Format.h"
#include "kit/location/CoordinateConverter.h"

using kit::CoordinateConverter;
using kit::LocationCoordinate2D;

namespace {

double metresBetween(LocationCoordinate2D a, LocationCoordinate2D b) {
    // Metres per degree along the equator; longitude differences shrink by the cosine of the
    // latitude.
    const double perDegree = 111319.49;
    double dLat = (a.latitude - b.latitude) * perDegree;
    double dLon = (a.longitude - b.longitude) * perDegree *
                  std::cos(a.latitude * CoordinateConverter::kPi / 180.0);
    return std::hypot(dLat, dLon);
}

}  // namespace

TEST(CoordinateConverterTest, BeijingMovesByThePublishedOffset) {
    LocationCoordinate2D out = CoordinateConverter::wgs84ToGcj02({39.9087, 116.3975});
    EXPECT_EQ(kit::fmt::fixed(out.latitude, 5), "39.91010");
    EXPECT_EQ(kit::fmt::fixed(out.longitude, 5), "116.40374");
    // The six-decimal texts the home screen puts into its address dictionary.
    EXPECT_EQ(kit::fmt::f(out.latitude), "39.910103");
    EXPECT_EQ(kit::fmt::f(out.longitude), "116.403744");
}

// The box edges are inclusive: points at 72.004, 137.8347, 0.8293 and 55.8271 are shifted, while
// one step past each in the fourth decimal is not. A NaN latitude counts as outside, and the point
// passes through with the NaN kept.
TEST(CoordinateConverterTest, ChinaBoxDecidesWhatMoves) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double latitude, longitude;
        bool moves;
    } cases[] = {
        {"west edge itself", 40.0, 72.004, true},
        {"north edge itself", 55.8271, 100.0, true},
        {"east edge itself", 40.0, 137.8347, true},
        {"south edge itself", 0.8293, 110.0, true},
        {"just west of the box", 40.0, 72.0039, false},
        {"just north of the box", 55.8272, 100.0, false},
        {"just east of the box", 40.0, 137.8348, false},
        {"just south of the box", 0.8292, 110.0, false},
        {"Paris", 48.85, 2.35, false},
        {"Sydney", -33.868, 151.2086, false},
        {"longitude 150", 39.9, 150.0, false},
        {"not a number", nan, 116.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CoordinateConverter::outOfChina(c.latitude, c.longitude), !c.moves);
        LocationCoordinate2D out = CoordinateConverter::wgs84ToGcj02({c.latitude, c.longitude});
        if (c.moves) {
            EXPECT_NE(out.latitude, c.latitude);
            EXPECT_NE(out.longitude, c.longitude);
        } else if (std::isnan(c.latitude)) {
            EXPECT_TRUE(std::isnan(out.latitude));
            EXPECT_EQ(out.longitude, c.longitude);
        } else {
            EXPECT_EQ(out, (LocationCoordinate2D{c.latitude, c.longitude}));
            // Outside the box the inverse is the identity as well.
            EXPECT_EQ(CoordinateConverter::gcj02ToWgs84(out), out);
        }
    }
}

TEST(CoordinateConverterTest, InverseRoundTripsAcrossChinaWithinOneCentimetre) {
    double worst = 0;
    int checked = 0;
    // About 96 latitudes by 117 longitudes, over eleven thousand points in all, which the checked
    // count below confirms.
    for (double lat = 18.0; lat <= 53.5; lat += 0.37) {
        for (double lon = 73.5; lon <= 135.0; lon += 0.53) {
            LocationCoordinate2D wgs{lat, lon};
            LocationCoordinate2D gcj = CoordinateConverter::wgs84ToGcj02(wgs);
            // Each grid point must move more than a metre, so the whole grid lies inside the
            // shifted region.
            ASSERT_GT(metresBetween(wgs, gcj), 1.0) << lat << "," << lon;
            LocationCoordinate2D back = CoordinateConverter::gcj02ToWgs84(gcj);
            // Reapplies the forward shift to the inverse's result and measures how far it lands
            // from gcj. worst separately tracks how far back is from the original point.
            double forwardError = metresBetween(CoordinateConverter::wgs84ToGcj02(back), gcj);
            ASSERT_LT(forwardError, 0.01) << lat << "," << lon;
            worst = std::max(worst, metresBetween(back, wgs));
            ++checked;
        }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_LT(worst, 0.01);
}
