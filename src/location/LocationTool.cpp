/*
 * Each method forwards to kit::CoordinateConverter. Only transformLocation keeps state: it
 * overwrites the last result, so getLat and getLon report the latest call.
 */
#include "location/LocationTool.h"

#include "kit/location/CoordinateConverter.h"

void LocationTool::transformLocation(double latitude, double longitude) {
    kit::LocationCoordinate2D out = kit::CoordinateConverter::wgs84ToGcj02({latitude, longitude});
    // Both fields are written together, so they always describe the same input.
    mgLat_ = out.latitude;
    mgLon_ = out.longitude;
}

bool LocationTool::outOfChina(double latitude, double longitude) const {
    return kit::CoordinateConverter::outOfChina(latitude, longitude);
}

double LocationTool::transformLat(double x, double y) const {
    return kit::CoordinateConverter::transformLat(x, y);
}

double LocationTool::transformLon(double x, double y) const {
    return kit::CoordinateConverter::transformLon(x, y);
}
