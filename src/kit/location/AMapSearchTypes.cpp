/*
 * Builds the log texts returned by the search requests' description() overrides: one
 * angle-bracketed line per request, listing its kind and its fields.
 */
#include "kit/location/AMapSearchTypes.h"

#include "kit/foundation/Format.h"

namespace kit {

namespace {

std::string point(const std::optional<AMapGeoPoint>& p) {
    // An absent point prints as "(null)", so it is never confused with real zero coordinates.
    if (!p) return "(null)";
    return "<AMapGeoPoint: {" + fmt::f(p->latitude) + ", " + fmt::f(p->longitude) + "}>";
}

std::string flag(bool b) { return b ? "YES" : "NO"; }

}  // namespace

std::string AMapReGeocodeSearchRequest::description() const {
    return "<AMapReGeocodeSearchRequest: location=" + point(location) +
           " radius=" + std::to_string(radius) + " requireExtension=" + flag(requireExtension) + ">";
}

std::string AMapPlaceSearchRequest::description() const {
    std::string cities;
    // Joins the city list with commas and no spaces: {"a", "b"} gives "a,b", and an empty list
    // gives "".
    for (const auto& c : city) cities += (cities.empty() ? "" : ",") + c;
    // The search type prints as its enum number, so PlaceAround shows as 3.
    return "<AMapPlaceSearchRequest: searchType=" + std::to_string(int(searchType)) +
           " keywords=" + keywords + " city=[" + cities + "] location=" + point(location) +
           " radius=" + std::to_string(radius) + " page=" + std::to_string(page) + ">";
}

std::string AMapGeocodeSearchRequest::description() const {
    return "<AMapGeocodeSearchRequest: address=" + address + " city=" + city + ">";
}

std::string AMapDistrictSearchRequest::description() const {
    return "<AMapDistrictSearchRequest: keywords=" + keywords +
           " requireExtension=" + flag(requireExtension) + ">";
}

}  // namespace kit
