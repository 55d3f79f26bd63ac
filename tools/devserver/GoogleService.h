#pragma once
// The Google web services the system uses, as the development server plays
// them: Geocoding (reverse, by latlng) and Places nearby and text search.
// Replies carry Google's "status" ("OK", "ZERO_RESULTS", "INVALID_REQUEST",
// "REQUEST_DENIED") with an "error_message" on failure, always with HTTP 200
// as the real services answer. Any non-empty key is accepted.
//
// Coordinates are WGS-84 numbers. language=zh... answers Chinese names and
// addresses, anything else English.

#include "devserver/SampleData.h"
#include "devserver/ServiceReply.h"

namespace devserver {

class GoogleService {
public:
    // GET /maps/api/geocode/json?latlng=lat,lng&key[&language]
    static ServiceReply reverseGeocode(const SampleData& data, const Params& params);
    // GET /maps/api/place/nearbysearch/json?location=lat,lng&radius&key[&name][&keyword][&type][&rankby][&language]
    static ServiceReply nearbySearch(const SampleData& data, const Params& params);
    // GET /maps/api/place/textsearch/json?query&key[&location][&radius][&language]
    static ServiceReply textSearch(const SampleData& data, const Params& params);
};

}  // namespace devserver
