/*
 * Checks that LocationTool shifts a position to GCJ-02 only inside a latitude and longitude box
 * decided by outOfChina, and keeps the result for getLat and getLon until the next
 * transformLocation; transformLat and transformLon are checked directly at 0,0.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Format.h"
#include "location/LocationTool.h"

TEST(LocationToolTest, KeepsTheLastTransformUntilTheNext) {
    LocationTool tool;
    // A new tool reports 0,0 before any transform.
    EXPECT_EQ(tool.getLat(), 0);
    EXPECT_EQ(tool.getLon(), 0);

    tool.transformLocation(39.9087, 116.3975);
    EXPECT_EQ(kit::fmt::fixed(tool.getLat(), 5), "39.91010");
    EXPECT_EQ(kit::fmt::fixed(tool.getLon(), 5), "116.40374");

    // Outside the box the position is stored unchanged, replacing the last one.
    tool.transformLocation(48.85, 2.35);
    EXPECT_EQ(tool.getLat(), 48.85);
    EXPECT_EQ(tool.getLon(), 2.35);
}

TEST(LocationToolTest, BoxEdgesCountAsInside) {
    // Longitude 72.004 and latitude 55.8271 count as inside, while 72.0039 and 55.8272 count as
    // outside; an outside position is stored exactly as given.
    struct Case {
        double latitude, longitude;
        bool outside;
    } cases[] = {
        {40.0, 72.004, false}, {55.8271, 100.0, false}, {40.0, 72.0039, true}, {55.8272, 100.0, true},
    };
    LocationTool tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(kit::fmt::f(c.latitude) + "," + kit::fmt::f(c.longitude));
        EXPECT_EQ(tool.outOfChina(c.latitude, c.longitude), c.outside);
        tool.transformLocation(c.latitude, c.longitude);
        EXPECT_EQ(tool.getLat() == c.latitude, c.outside);
        EXPECT_EQ(tool.getLon() == c.longitude, c.outside);
    }
}

TEST(LocationToolTest, SeriesAtTheOriginOfTheirArguments) {
    // x = y = 0 leaves only the constant terms.
    LocationTool tool;
    EXPECT_DOUBLE_EQ(tool.transformLat(0, 0), -100.0);
    EXPECT_DOUBLE_EQ(tool.transformLon(0, 0), 300.0);
}
