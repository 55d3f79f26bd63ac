#pragma once
// A Nominatim-compatible reverse geocoder:
//   GET /reverse?format=jsonv2|json&lat&lon[&zoom][&addressdetails][&accept-language]
// answers the nearest sample place as an OpenStreetMap object (with
// "address" details), only the district around the point when no place is
// near, and {"error":"Unable to geocode"} when nothing is. Malformed
// parameters get HTTP 400 with {"error":{"code":400,"message":...}}.
// Coordinates are WGS-84; "lat"/"lon" are texts as Nominatim writes them.
// accept-language starting with "zh" answers Chinese names.

#include "devserver/SampleData.h"
#include "devserver/ServiceReply.h"

namespace devserver {

class NominatimService {
public:
    static ServiceReply reverse(const SampleData& data, const Params& params);
};

}  // namespace devserver
