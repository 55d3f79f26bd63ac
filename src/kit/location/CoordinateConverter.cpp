/*
 * Converts positions between WGS-84 and GCJ-02. The forward direction evaluates two offset series
 * at the point and scales them to degrees on the Krasovsky ellipsoid. The reverse direction
 * repeatedly runs the forward one and subtracts its error. Both directions return coordinates
 * outside the box test untouched.
 */
#include "kit/location/CoordinateConverter.h"

#include <cmath>

namespace kit {

namespace {

// Well inside the promised centimetre, so that the answer itself (not only
// its forward transform) lies within 1 cm of the true position.
constexpr double kToleranceMetres = 0.001;
constexpr double kMetresPerDegree = 111319.49;
constexpr int kMaxIterations = 50;

}  // namespace

bool CoordinateConverter::outOfChina(double latitude, double longitude) {
    // Without this check, a NaN coordinate would fail every comparison below and count as inside;
    // here it counts as outside and is returned unchanged.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return true;
    return longitude < 72.004 || longitude > 137.8347 || latitude < 0.8293 || latitude > 55.8271;
}

double CoordinateConverter::transformLat(double x, double y) {
    double ret = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    ret += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return ret;
}

double CoordinateConverter::transformLon(double x, double y) {
    double ret = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    ret += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return ret;
}

LocationCoordinate2D CoordinateConverter::wgs84ToGcj02(LocationCoordinate2D wgs) {
    if (outOfChina(wgs.latitude, wgs.longitude)) return wgs;
    double dLat = transformLat(wgs.longitude - 105.0, wgs.latitude - 35.0);
    double dLon = transformLon(wgs.longitude - 105.0, wgs.latitude - 35.0);
    double radLat = wgs.latitude / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEccentricitySquared * magic * magic;
    double sqrtMagic = std::sqrt(magic);
    // Turns the series into degrees. Latitude is divided by the meridian's radius of curvature,
    // a(1 - e²) / (1 - e² sin² φ)^1.5, and longitude by the parallel's radius, a cos φ / sqrt(1 -
    // e² sin² φ), each scaled by π/180.
    dLat = (dLat * 180.0) /
           ((kSemiMajorAxis * (1 - kEccentricitySquared)) / (magic * sqrtMagic) * kPi);
    dLon = (dLon * 180.0) / (kSemiMajorAxis / sqrtMagic * std::cos(radLat) * kPi);
    return {wgs.latitude + dLat, wgs.longitude + dLon};
}

LocationCoordinate2D CoordinateConverter::gcj02ToWgs84(LocationCoordinate2D gcj) {
    if (outOfChina(gcj.latitude, gcj.longitude)) return gcj;
    // The offset changes slowly with position, so subtracting the offset
    // found at the current guess converges in a few steps.
    LocationCoordinate2D wgs = gcj;
    // A degree of longitude shrinks with latitude: at 39.9 degrees, 111319.49 × cos(39.9°) is
    // about 85,400 m.
    double metresPerDegreeLon = kMetresPerDegree * std::cos(gcj.latitude / 180.0 * kPi);
    for (int i = 0; i < kMaxIterations; ++i) {
        LocationCoordinate2D forward = wgs84ToGcj02(wgs);
        double errLat = forward.latitude - gcj.latitude;
        double errLon = forward.longitude - gcj.longitude;
        // Stops once the forward error is under 1 mm, which is about 9e-9 degrees of latitude; if
        // 50 steps never reach that, the last guess is returned.
        if (std::hypot(errLat * kMetresPerDegree, errLon * metresPerDegreeLon) < kToleranceMetres) {
            break;
        }
        wgs.latitude -= errLat;
        wgs.longitude -= errLon;
    }
    return wgs;
}

}  // namespace kit
