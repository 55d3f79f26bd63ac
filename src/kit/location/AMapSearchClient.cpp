/*
 * Sends place, geocode, reverse-geocode and district searches to a REST service whose base URL and
 * key come from Settings, and turns the JSON replies into response structures for a delegate. Each
 * search method checks its request and builds its parameters, then calls the send template. send
 * adds the key and the output format, issues a GET through requests_, and in the reply callback
 * reports transport errors, non-2xx statuses and parse failures through searchRequestDidFail, or
 * otherwise calls the delegate method it was given. The parse functions share envelope, which
 * checks the status, and helpers that read POIs, points and districts. The client holds its
 * delegate weakly and captures itself weakly, so a reply that arrives after either is gone is
 * dropped.
 */
#include "kit/location/AMapSearchClient.h"

#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/location/ReplyFields.h"

namespace kit {

namespace {

// The limit on how many levels of nested districts districtOf reads.
constexpr int kMaxDistrictDepth = 8;

// Every error this client reports carries kErrorDomain, including the transport and HTTP failures
// mapped in send.
LocationError amapError(int code, std::string text) {
    LocationError e;
    e.domain = AMapSearchClient::kErrorDomain;
    e.code = code;
    e.localizedDescription = std::move(text);
    return e;
}

LocationError invalidResponse() {
    return amapError(AMapSearchClient::kInvalidResponse, AMapSearchClient::kInvalidResponseText);
}

// Longitude first, with six decimals: latitude 39.9 and longitude 116.4 give
// "116.400000,39.900000".
std::string lngLatText(const AMapGeoPoint& p) {
    return fmt::fixed(p.longitude, 6) + "," + fmt::fixed(p.latitude, 6);
}

// A missing or unparseable point leaves the optional empty instead of failing the reply; the
// result is filled latitude first.
std::optional<AMapGeoPoint> pointOf(const Value& object, const std::string& key) {
    auto text = ReplyFields::text(object, key);
    if (!text) return std::nullopt;
    auto c = ReplyFields::lngLat(*text);
    if (!c) return std::nullopt;
    return AMapGeoPoint{c->latitude, c->longitude};
}

// Rounds to the nearest whole number, so 12.6 gives 13; a missing field, or one beyond 1e15 in
// size, gives 0.
long wholeNumber(const Value& object, const std::string& key) {
    auto n = ReplyFields::number(object, key);
    if (!n || std::fabs(*n) > 1e15) return 0;
    return long(std::llround(*n));
}

// The envelope every reply shares: {"status":"1", "info":"OK",
// "infocode":"10000", ...}. nullptr (and *error) unless the status is 1.
const Value* envelope(const std::optional<Value>& json, LocationError* error) {
    // The error is written only when the caller passed somewhere to put it, so a null error
    // pointer is allowed.
    auto failWith = [&](LocationError e) -> const Value* {
        if (error) *error = std::move(e);
        return nullptr;
    };
    if (!json || !json->isDictionary()) return failWith(invalidResponse());
    auto status = ReplyFields::number(json->get("status"));
    // A reply without a readable status is treated like unparseable JSON.
    if (!status) return failWith(invalidResponse());
    if (*status != 1) {
        auto code = ReplyFields::number(json->get("infocode"));
        std::string info = ReplyFields::textOr(*json, "info");
        // The service's infocode becomes the error code when it is readable and below 1e9 in size,
        // otherwise -1; an empty info text is reported as "UNKNOWN_ERROR".
        int c = (code && std::fabs(*code) < 1e9) ? int(*code) : -1;
        return failWith(amapError(c, info.empty() ? "UNKNOWN_ERROR" : info));
    }
    // The pointer points into the caller's optional, so it stays valid only while json lives; each
    // parse function keeps json alive for its whole body.
    return &*json;
}

const Array* arrayOf(const Value& object, const std::string& key) {
    const Value* v = object.get(key);
    return v ? v->asArray() : nullptr;
}

// Each text field reads as empty when it is missing, the location is left empty when it cannot be
// read, and the distance is rounded.
AMapPOI poiOf(const Value& v) {
    AMapPOI p;
    p.uid = ReplyFields::textOr(v, "id");
    p.name = ReplyFields::textOr(v, "name");
    p.type = ReplyFields::textOr(v, "type");
    p.typecode = ReplyFields::textOr(v, "typecode");
    p.location = pointOf(v, "location");
    p.address = ReplyFields::textOr(v, "address");
    p.tel = ReplyFields::textOr(v, "tel");
    p.postcode = ReplyFields::textOr(v, "postcode");
    p.province = ReplyFields::textOr(v, "pname");
    p.city = ReplyFields::textOr(v, "cityname");
    p.district = ReplyFields::textOr(v, "adname");
    p.citycode = ReplyFields::textOr(v, "citycode");
    p.adcode = ReplyFields::textOr(v, "adcode");
    p.distance = wholeNumber(v, "distance");
    return p;
}

// Entries of "pois" that are not dictionaries are skipped; a missing list gives an empty vector.
std::vector<AMapPOI> poisOf(const Value& object) {
    std::vector<AMapPOI> out;
    if (const Array* list = arrayOf(object, "pois"))
        for (const Value& v : *list)
            if (v.isDictionary()) out.push_back(poiOf(v));
    return out;
}

// The field may hold either an object with a "name" or a plain value, and each form is read
// accordingly.
std::string nameOf(const Value& object, const std::string& key) {
    const Value* v = object.get(key);
    if (v && v->isDictionary()) return ReplyFields::textOr(*v, "name");
    return ReplyFields::text(v).value_or("");
}

// The reply's count is used when it is a number from 0 to 1e12, truncated (3.7 gives 3); otherwise
// the count is the number of items actually parsed.
long countOf(const Value& reply, std::size_t fallback) {
    auto n = ReplyFields::number(reply, "count");
    if (!n || *n < 0 || *n > 1e12) return long(fallback);
    return long(*n);
}

// depth is the nesting level of v; children are read only below kMaxDistrictDepth, so at most nine
// levels (0 through 8) come back however deep the reply nests.
AMapDistrict districtOf(const Value& v, int depth) {
    AMapDistrict d;
    d.adcode = ReplyFields::textOr(v, "adcode");
    d.citycode = ReplyFields::textOr(v, "citycode");
    d.name = ReplyFields::textOr(v, "name");
    d.level = ReplyFields::textOr(v, "level");
    d.center = pointOf(v, "center");
    if (depth < kMaxDistrictDepth)
        if (const Array* subs = arrayOf(v, "districts"))
            for (const Value& s : *subs)
                if (s.isDictionary()) d.districts.push_back(districtOf(s, depth + 1));
    return d;
}

}  // namespace

// Creates the client owned by a shared_ptr, which fail and send need for weak_from_this; the
// delegate is kept only as a weak pointer.
std::shared_ptr<AMapSearchClient> AMapSearchClient::create(std::weak_ptr<AMapSearchDelegate> delegate) {
    std::shared_ptr<AMapSearchClient> client(new AMapSearchClient());
    client->delegate_ = std::move(delegate);
    return client;
}

// The failure is posted to the main run loop instead of being called directly, so the delegate
// never hears of it inside the search call; if the client or the delegate is gone by then, nothing
// is reported.
void AMapSearchClient::fail(const std::shared_ptr<AMapSearchRequest>& request, const LocationError& error) {
    std::weak_ptr<AMapSearchClient> weak = weak_from_this();
    RunLoop::main().post([weak, request, error] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->searchRequestDidFail(request, error);
    });
}

template <typename Request, typename Response>
void AMapSearchClient::send(const std::shared_ptr<Request>& request, const std::string& path,
                            ServiceRequests::Parameters params,
                            std::optional<Response> (*parse)(const std::string&, LocationError*),
                            void (AMapSearchDelegate::*done)(const std::shared_ptr<Request>&,
                                                             const Response&)) {
    const Settings& settings = Settings::shared();
    std::string base = settings.string("services.amap.restBase");
    std::string key = settings.string("services.amap.key");
    // A missing base is logged and reported as SERVICE_NOT_CONFIGURED, and a missing key as the
    // invalid-key error; in both cases no request goes out.
    if (base.empty()) {
        Log::line("AMap search: services.amap.restBase is not set");
        fail(request, amapError(kInvalidResponse, "SERVICE_NOT_CONFIGURED"));
        return;
    }
    if (key.empty()) {
        fail(request, amapError(kInvalidUserKey, kInvalidUserKeyText));
        return;
    }
    Log::addSecret(key);
    // The key becomes the first query parameter and output=JSON the last, with the search's own
    // parameters between them.
    params.insert(params.begin(), {"key", key});
    params.push_back({"output", "JSON"});
    std::string url = ServiceRequests::join(base, path) + "?" + ServiceRequests::query(params);

    std::weak_ptr<AMapSearchClient> weak = weak_from_this();
    // The callback holds the client weakly, so a reply that arrives after the client or its
    // delegate is released is dropped without a report.
    requests_.get(url, [weak, request, parse, done](const HttpResponse& r) {
        auto self = weak.lock();
        if (!self) return;
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        // The request is widened to the base type for the failure callbacks, while the success
        // callback gets the original typed request.
        std::shared_ptr<AMapSearchRequest> base = request;
        // Transport errors are checked first, then any status outside 200-299 (a 404 reports the
        // code and text of HttpError::status(404)), and only then is the body parsed; each failure
        // ends the callback.
        if (r.error) {
            delegate->searchRequestDidFail(
                base, amapError(int(r.error->code), r.error->description));
            return;
        }
        if (r.statusCode < 200 || r.statusCode > 299) {
            HttpError e = HttpError::status(r.statusCode);
            delegate->searchRequestDidFail(base, amapError(int(e.code), e.description));
            return;
        }
        LocationError error;
        std::optional<Response> response = parse(r.body, &error);
        if (!response) {
            delegate->searchRequestDidFail(base, error);
            return;
        }
        ((*delegate).*done)(request, *response);
    });
}

void AMapSearchClient::searchReGeocode(const std::shared_ptr<AMapReGeocodeSearchRequest>& request) {
    if (!request) return;
    // Reverse geocoding needs a location; without one it fails with code 20000 before any request
    // is sent.
    if (!request->location) {
        fail(request, amapError(20000, "INVALID_PARAMS"));
        return;
    }
    send<AMapReGeocodeSearchRequest, AMapReGeocodeSearchResponse>(
        request, "/v3/geocode/regeo",
        {{"location", lngLatText(*request->location)},
         {"radius", std::to_string(request->radius)},
         {"extensions", request->requireExtension ? "all" : "base"}},
        &AMapSearchClient::parseReGeocode, &AMapSearchDelegate::onReGeocodeSearchDone);
}

void AMapSearchClient::searchPlace(const std::shared_ptr<AMapPlaceSearchRequest>& request) {
    if (!request) return;
    ServiceRequests::Parameters params;
    std::string path;
    // The around search needs a location and sends keywords only when they are given; the keyword
    // search always sends them and passes only the first entry of city.
    if (request->searchType == AMapSearchType::PlaceAround) {
        if (!request->location) {
            fail(request, amapError(20000, "INVALID_PARAMS"));
            return;
        }
        path = "/v3/place/around";
        params.push_back({"location", lngLatText(*request->location)});
        params.push_back({"radius", std::to_string(request->radius)});
        if (!request->keywords.empty()) params.push_back({"keywords", request->keywords});
    } else {
        path = "/v3/place/text";
        params.push_back({"keywords", request->keywords});
        if (!request->city.empty()) params.push_back({"city", request->city.front()});
    }
    // These parameters are shared by both forms; types is left out when it is empty.
    if (!request->types.empty()) params.push_back({"types", request->types});
    params.push_back({"offset", std::to_string(request->offset)});
    params.push_back({"page", std::to_string(request->page)});
    params.push_back({"extensions", request->requireExtension ? "all" : "base"});
    send<AMapPlaceSearchRequest, AMapPlaceSearchResponse>(
        request, path, std::move(params), &AMapSearchClient::parsePlace,
        &AMapSearchDelegate::onPlaceSearchDone);
}

void AMapSearchClient::searchGeocode(const std::shared_ptr<AMapGeocodeSearchRequest>& request) {
    if (!request) return;
    ServiceRequests::Parameters params{{"address", request->address}};
    // The city is sent only when it is set.
    if (!request->city.empty()) params.push_back({"city", request->city});
    send<AMapGeocodeSearchRequest, AMapGeocodeSearchResponse>(
        request, "/v3/geocode/geo", std::move(params), &AMapSearchClient::parseGeocode,
        &AMapSearchDelegate::onGeocodeSearchDone);
}

void AMapSearchClient::searchDistrict(const std::shared_ptr<AMapDistrictSearchRequest>& request) {
    if (!request) return;
    send<AMapDistrictSearchRequest, AMapDistrictSearchResponse>(
        request, "/v3/config/district",
        {{"keywords", request->keywords},
         {"subdistrict", std::to_string(request->subdistrict)},
         {"extensions", request->requireExtension ? "all" : "base"}},
        &AMapSearchClient::parseDistrict, &AMapSearchDelegate::onDistrictSearchDone);
}

std::optional<AMapReGeocodeSearchResponse> AMapSearchClient::parseReGeocode(const std::string& body,
                                                                            LocationError* error) {
    auto json = Json::parse(body);
    const Value* reply = envelope(json, error);
    if (!reply) return std::nullopt;
    AMapReGeocodeSearchResponse response;
    const Value* r = reply->get("regeocode");
    // A successful envelope without a regeocode object still succeeds, with the response's
    // regeocode left unset.
    if (!r || !r->isDictionary()) return response;  // answered, without a result

    AMapReGeocode g;
    g.formattedAddress = ReplyFields::textOr(*r, "formatted_address");
    if (const Value* c = r->get("addressComponent"); c && c->isDictionary()) {
        AMapAddressComponent& a = g.addressComponent;
        a.country = ReplyFields::textOr(*c, "country");
        a.province = ReplyFields::textOr(*c, "province");
        a.city = ReplyFields::textOr(*c, "city");
        a.district = ReplyFields::textOr(*c, "district");
        a.township = ReplyFields::textOr(*c, "township");
        // Neighborhood and building may arrive either as objects or as plain values, so both go
        // through nameOf.
        a.neighborhood = nameOf(*c, "neighborhood");
        a.building = nameOf(*c, "building");
        a.citycode = ReplyFields::textOr(*c, "citycode");
        a.adcode = ReplyFields::textOr(*c, "adcode");
        if (const Value* s = c->get("streetNumber"); s && s->isDictionary()) {
            a.streetNumber.street = ReplyFields::textOr(*s, "street");
            a.streetNumber.number = ReplyFields::textOr(*s, "number");
            a.streetNumber.location = pointOf(*s, "location");
            a.streetNumber.direction = ReplyFields::textOr(*s, "direction");
            a.streetNumber.distance = wholeNumber(*s, "distance");
        }
    }
    g.pois = poisOf(*r);
    response.regeocode = std::move(g);
    return response;
}

std::optional<AMapPlaceSearchResponse> AMapSearchClient::parsePlace(const std::string& body,
                                                                    LocationError* error) {
    auto json = Json::parse(body);
    const Value* reply = envelope(json, error);
    if (!reply) return std::nullopt;
    AMapPlaceSearchResponse response;
    response.pois = poisOf(*reply);
    // The count falls back to the number of POIs parsed.
    response.count = countOf(*reply, response.pois.size());
    return response;
}

std::optional<AMapGeocodeSearchResponse> AMapSearchClient::parseGeocode(const std::string& body,
                                                                        LocationError* error) {
    auto json = Json::parse(body);
    const Value* reply = envelope(json, error);
    if (!reply) return std::nullopt;
    AMapGeocodeSearchResponse response;
    // A missing geocodes list leaves the list empty, so the count is 0 unless the reply gives one.
    if (const Array* list = arrayOf(*reply, "geocodes")) {
        for (const Value& v : *list) {
            if (!v.isDictionary()) continue;
            AMapGeocode g;
            g.formattedAddress = ReplyFields::textOr(v, "formatted_address");
            g.province = ReplyFields::textOr(v, "province");
            g.city = ReplyFields::textOr(v, "city");
            g.district = ReplyFields::textOr(v, "district");
            g.citycode = ReplyFields::textOr(v, "citycode");
            g.adcode = ReplyFields::textOr(v, "adcode");
            g.level = ReplyFields::textOr(v, "level");
            g.location = pointOf(v, "location");
            response.geocodes.push_back(std::move(g));
        }
    }
    response.count = countOf(*reply, response.geocodes.size());
    return response;
}

std::optional<AMapDistrictSearchResponse> AMapSearchClient::parseDistrict(const std::string& body,
                                                                          LocationError* error) {
    auto json = Json::parse(body);
    const Value* reply = envelope(json, error);
    if (!reply) return std::nullopt;
    AMapDistrictSearchResponse response;
    if (const Array* list = arrayOf(*reply, "districts"))
        for (const Value& v : *list)
            if (v.isDictionary()) response.districts.push_back(districtOf(v, 0));
    response.count = countOf(*reply, response.districts.size());
    return response;
}

}  // namespace kit
