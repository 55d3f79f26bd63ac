#pragma once
// Conversion between WGS-84 (what satellite fixes give) and GCJ-02, the
// offset datum that maps of China are drawn in.
//
// wgs84ToGcj02 is the published transform on the Krasovsky ellipsoid
// (semi-major axis 6378245 m, eccentricity squared 0.00669342162296594323).
// Points outside China's box are left unchanged; the box edges count as
// inside. gcj02ToWgs84 inverts it by fixed-point iteration; its answer lies
// within 1 cm of the true WGS-84 position (the iteration stops once the
// forward transform of the answer is within 1 mm of the given point).
//
// Pure computations; safe from any thread.

#include "kit/location/GeoLocation.h"

namespace kit {

class CoordinateConverter {
public:
    static constexpr double kPi = 3.141592653589793;
    static constexpr double kSemiMajorAxis = 6378245.0;
    static constexpr double kEccentricitySquared = 0.00669342162296594323;

    // True outside the box longitude 72.004 ... 137.8347, latitude
    // 0.8293 ... 55.8271 (edges inside). A coordinate that is not a finite
    // number also counts as outside, so it passes through unchanged.
    static bool outOfChina(double latitude, double longitude);

    // The two series of the transform, with x = longitude - 105 and
    // y = latitude - 35.
    static double transformLat(double x, double y);
    static double transformLon(double x, double y);

    static LocationCoordinate2D wgs84ToGcj02(LocationCoordinate2D wgs);
    static LocationCoordinate2D gcj02ToWgs84(LocationCoordinate2D gcj);
};

}  // namespace kit
