#pragma once
// The AMap web service (REST API v3) as the development server plays it:
// coordinate conversion, reverse geocode, keyword and around place search,
// geocode and district search, all in AMap's JSON envelope
// {"status":"1","info":"OK","infocode":"10000", ...}. Failures keep the
// envelope with status "0": a missing key is INVALID_USER_KEY (10001), a
// missing required parameter MISSING_REQUIRED_PARAMS (20001), a malformed
// one INVALID_PARAMS (20000). Any non-empty key is accepted.
//
// Coordinates in requests and replies are GCJ-02 "lng,lat" texts with six
// decimals, as AMap's are; the sample places are converted from WGS-84.
// Empty values are written as [] the way AMap writes them.

#include "devserver/SampleData.h"
#include "devserver/ServiceReply.h"

namespace devserver {

class AMapService {
public:
    // GET /v3/assistant/coordinate/convert?key&locations=lng,lat[|lng,lat...]&coordsys=gps|autonavi|baidu
    static ServiceReply convert(const SampleData& data, const Params& params);
    // GET /v3/geocode/regeo?key&location=lng,lat[&radius][&extensions=all]
    static ServiceReply regeo(const SampleData& data, const Params& params);
    // GET /v3/place/text?key&keywords[&types][&city][&citylimit][&offset][&page]
    static ServiceReply placeText(const SampleData& data, const Params& params);
    // GET /v3/place/around?key&location=lng,lat[&radius][&keywords][&types][&offset][&page]
    static ServiceReply placeAround(const SampleData& data, const Params& params);
    // GET /v3/geocode/geo?key&address[&city]
    static ServiceReply geocode(const SampleData& data, const Params& params);
    // GET /v3/config/district?key[&keywords][&subdistrict]
    static ServiceReply district(const SampleData& data, const Params& params);
};

}  // namespace devserver
