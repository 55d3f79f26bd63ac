/*
 * Reverse geocodes a coordinate through the Google Geocoding web service. reverseGeocodeCoordinate
 * reads the base address and key from Settings. If the configuration is missing or the coordinate
 * is invalid, it posts an error to the main run loop; otherwise it sends a GET through requests_.
 * The reply callback turns transport and HTTP status failures into errors and passes the body to
 * the static parseReply, which turns the JSON into GoogleAddress values and skips entries without
 * a usable coordinate. Callbacks hold only a weak pointer, so answers for a destroyed geocoder are
 * dropped.
 */
#include "kit/location/GoogleGeocoder.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/location/ReplyFields.h"

namespace kit {

namespace {

// Every error this geocoder reports carries kErrorDomain; the code is one of Code or a transport
// or HTTP code passed through.
LocationError googleError(int code, std::string text) {
    LocationError e;
    e.domain = GoogleGeocoder::kErrorDomain;
    e.code = code;
    e.localizedDescription = std::move(text);
    return e;
}

// A component matches only if its "types" array holds exactly this text; a missing or non-array
// "types" and non-text entries never match.
bool hasType(const Value& component, const std::string& type) {
    const Value* types = component.get("types");
    const Array* list = types ? types->asArray() : nullptr;
    if (!list) return false;
    for (const Value& t : *list)
        if (const std::string* s = t.asString(); s && *s == type) return true;
    return false;
}

// Splits only at the first ", ": "12 Main St, Springfield, IL" gives "12 Main St" and
// "Springfield, IL". "A, " gives just "A", and "" gives no lines.
std::vector<std::string> linesOf(const std::string& formatted) {
    std::vector<std::string> lines;
    if (formatted.empty()) return lines;
    std::size_t comma = formatted.find(", ");
    if (comma == std::string::npos) {
        lines.push_back(formatted);
    } else {
        lines.push_back(formatted.substr(0, comma));
        if (comma + 2 < formatted.size()) lines.push_back(formatted.substr(comma + 2));
    }
    return lines;
}

}  // namespace

// The constructor is private, so every instance lives in a shared_ptr, which weak_from_this()
// needs.
std::shared_ptr<GoogleGeocoder> GoogleGeocoder::create() {
    return std::shared_ptr<GoogleGeocoder>(new GoogleGeocoder());
}

void GoogleGeocoder::reverseGeocodeCoordinate(const LocationCoordinate2D& coordinate, Handler handler) {
    // A weak pointer keeps pending callbacks from holding the geocoder alive and lets them see
    // that it is gone.
    std::weak_ptr<GoogleGeocoder> weak = weak_from_this();
    const Settings& settings = Settings::shared();
    std::string base = settings.string("services.google.geocodeBase");
    std::string key = settings.string("services.google.key");
    if (base.empty() || key.empty() || !coordinate.isValid()) {
        // An invalid coordinate takes precedence: it reports kServiceError with the text
        // "INVALID_REQUEST" even when the configuration is also missing.
        LocationError error = !coordinate.isValid()
                                  ? googleError(kServiceError, "INVALID_REQUEST")
                                  : googleError(kNotConfigured, "The geocoding service is not configured.");
        // The error is posted rather than called directly, so the handler never runs inside this
        // call, just as on the network path.
        RunLoop::main().post([weak, handler, error] {
            if (weak.lock()) handler(std::nullopt, error);
        });
        return;
    }
    Log::addSecret(key);
    // Latitude comes first, with seven decimals: 35.6812 becomes "35.6812000".
    std::string latlng = fmt::fixed(coordinate.latitude, 7) + "," + fmt::fixed(coordinate.longitude, 7);
    std::string url = ServiceRequests::join(base, "/maps/api/geocode/json") + "?" +
                      ServiceRequests::query({{"latlng", latlng}, {"key", key}});
    requests_.get(url, [weak, handler = std::move(handler)](const HttpResponse& r) {
        if (!weak.lock()) return;
        if (r.error) {
            handler(std::nullopt, googleError(int(r.error->code), r.error->description));
            return;
        }
        // Any status outside 200–299 (for example 403) becomes an error whose code and text come
        // from HttpError::status.
        if (r.statusCode < 200 || r.statusCode > 299) {
            HttpError e = HttpError::status(r.statusCode);
            handler(std::nullopt, googleError(int(e.code), e.description));
            return;
        }
        // parseReply fills this only when it returns nullopt.
        LocationError error;
        auto response = parseReply(r.body, &error);
        if (response) handler(response, std::nullopt);
        else handler(std::nullopt, error);
    });
}

std::optional<GoogleReverseGeocodeResponse> GoogleGeocoder::parseReply(const std::string& body,
                                                                       LocationError* error) {
    // The error pointer may be null; the caller then only learns that parsing failed.
    auto fail = [&](LocationError e) -> std::optional<GoogleReverseGeocodeResponse> {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    auto json = Json::parse(body);
    if (!json || !json->isDictionary()) return fail(googleError(kInvalidResponse, "INVALID_RESPONSE"));
    auto status = ReplyFields::text(json->get("status"));
    if (!status) return fail(googleError(kInvalidResponse, "INVALID_RESPONSE"));
    GoogleReverseGeocodeResponse response;
    // ZERO_RESULTS is a success with an empty results list, not an error.
    if (*status == "ZERO_RESULTS") return response;
    if (*status != "OK") {
        auto message = ReplyFields::text(json->get("error_message"));
        // A non-empty error_message becomes the text; otherwise the status itself does, for
        // example "REQUEST_DENIED".
        return fail(googleError(kServiceError, message && !message->empty() ? *message : *status));
    }
    const Value* results = json->get("results");
    const Array* list = results ? results->asArray() : nullptr;
    // A status of OK without a "results" array is treated as an unreadable reply.
    if (!list) return fail(googleError(kInvalidResponse, "INVALID_RESPONSE"));
    for (const Value& item : *list) {
        // Malformed entries are skipped rather than failing the reply, so a reply whose every
        // entry is skipped still succeeds with zero results.
        if (!item.isDictionary()) continue;
        const Value* geometry = item.get("geometry");
        const Value* location = geometry ? geometry->get("location") : nullptr;
        if (!location) continue;
        const Value* lat = location->get("lat");
        const Value* lng = location->get("lng");
        // Coordinates are numbers in this reply; anything else is no place.
        if (!lat || !lng || !(lat->isInteger() || lat->isReal()) || !(lng->isInteger() || lng->isReal()))
            continue;
        GoogleAddress a;
        a.coordinate = {lat->doubleValue(), lng->doubleValue()};
        // Numbers that are out of range, such as latitude 95, also skip the entry.
        if (!a.coordinate.isValid()) continue;
        a.lines = linesOf(ReplyFields::textOr(item, "formatted_address"));
        if (const Value* comps = item.get("address_components"); comps && comps->asArray()) {
            for (const Value& c : *comps->asArray()) {
                if (!c.isDictionary()) continue;
                auto name = ReplyFields::text(c.get("long_name"));
                if (!name) continue;
                // Each component fills the first field in this order for which it has the type and
                // which is still empty; later components of a type already taken are ignored.
                if (hasType(c, "route") && !a.thoroughfare) a.thoroughfare = name;
                else if (hasType(c, "locality") && !a.locality) a.locality = name;
                else if ((hasType(c, "sublocality") || hasType(c, "sublocality_level_1")) && !a.subLocality)
                    a.subLocality = name;
                else if (hasType(c, "administrative_area_level_1") && !a.administrativeArea)
                    a.administrativeArea = name;
                else if (hasType(c, "postal_code") && !a.postalCode) a.postalCode = name;
                else if (hasType(c, "country") && !a.country) a.country = name;
            }
        }
        response.results.push_back(std::move(a));
    }
    return response;
}

}  // namespace kit
