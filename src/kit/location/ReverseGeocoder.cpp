/*
 * Reverse geocodes through a Nominatim-compatible service and shapes the answer as one
 * platform-style Placemark. reverseGeocodeLocation builds the query from Settings, the chosen or
 * device language and the coordinate, and sends it through requests_. The reply callback checks a
 * weak pointer, turns transport or status failures into the network error, and otherwise passes
 * the body to the static parseReply. parseReply fills the named parts from the reply's address
 * object, trying several keys for each, works out the street and the name, and mirrors the results
 * into addressDictionary. The requested coordinate is passed along as a fallback for the
 * placemark's own.
 */
#include "kit/location/ReverseGeocoder.h"

#include <algorithm>
#include <cctype>

#include "kit/device/Device.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/location/ReplyFields.h"

namespace kit {

namespace {

// Returns the first key whose value reads as non-empty text, so an empty string falls through:
// road "" and pedestrian "Mall" give "Mall".
std::optional<std::string> firstText(const Value& address, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto t = ReplyFields::text(address.get(key));
        if (t && !t->empty()) return t;
    }
    return std::nullopt;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\n");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\n");
    return s.substr(b, e - b + 1);
}

// Splits at every comma, trims each part and drops the empty ones: "A, , B," gives "A" and "B",
// and "" gives no lines.
std::vector<std::string> splitLines(const std::string& displayName) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= displayName.size()) {
        std::size_t comma = displayName.find(',', start);
        std::string part =
            trim(displayName.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty()) lines.push_back(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return lines;
}

// Absent or empty values leave the key out, so the dictionary holds only known texts.
void put(Dictionary& d, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) d.set(key, *value);
}

}  // namespace

std::shared_ptr<ReverseGeocoder> ReverseGeocoder::create() {
    return std::shared_ptr<ReverseGeocoder>(new ReverseGeocoder());
}

void ReverseGeocoder::reverseGeocodeLocation(const LocationCoordinate2D& coordinate,
                                             Completion completion) {
    std::weak_ptr<ReverseGeocoder> weak = weak_from_this();
    const Settings& settings = Settings::shared();
    std::string base = settings.string("services.nominatim.base");
    if (base.empty() || !coordinate.isValid()) {
        // Still answered on the run loop, like every other outcome.
        LocationError error = LocationError::platform(
            base.empty() ? LocationError::Network : LocationError::GeocodeFoundNoResult);
        if (base.empty()) Log::line("reverse geocoder: services.nominatim.base is not set");
        RunLoop::main().post([weak, completion, error] {
            if (weak.lock()) completion({}, error);
        });
        return;
    }
    // A language set through setLanguage wins, even ""; the device's first preferred language
    // applies only when none was set. An empty result sends no accept-language.
    std::string language = language_.value_or("");
    if (!language_) {
        auto languages = Device::current().preferredLanguages();
        if (!languages.empty()) language = languages.front();
    }
    // addressdetails=1 asks for the "address" object that parseReply reads the parts from.
    ServiceRequests::Parameters params{
        {"format", "jsonv2"},
        {"lat", ServiceRequests::number(coordinate.latitude)},
        {"lon", ServiceRequests::number(coordinate.longitude)},
        {"zoom", "18"},
        {"addressdetails", "1"},
    };
    if (!language.empty()) params.push_back({"accept-language", language});
    std::string email = settings.string("services.nominatim.email");
    if (!email.empty()) params.push_back({"email", email});
    std::string url = ServiceRequests::join(base, "/reverse") + "?" + ServiceRequests::query(params);

    // The coordinate is captured by value so that parseReply can fall back to it.
    requests_.get(url, [weak, coordinate, completion = std::move(completion)](const HttpResponse& r) {
        if (!weak.lock()) return;
        std::optional<LocationError> error;
        std::vector<Placemark> placemarks;
        // Any transport failure or non-2xx status reports Network without reading the body.
        if (r.error || r.statusCode < 200 || r.statusCode > 299) {
            error = LocationError::platform(LocationError::Network);
        } else {
            placemarks = parseReply(r.body, coordinate, &error);
        }
        completion(placemarks, error);
    });
}

void ReverseGeocoder::cancelGeocode() { requests_.cancelAll(); }

std::vector<Placemark> ReverseGeocoder::parseReply(const std::string& body,
                                                   const LocationCoordinate2D& requested,
                                                   std::optional<LocationError>* error) {
    // The error pointer may be null; the caller then sees only the empty list.
    auto fail = [&](int code) {
        if (error) *error = LocationError::platform(code);
        return std::vector<Placemark>{};
    };
    // The error is cleared first so that a reused optional does not carry an earlier error into a
    // successful parse.
    if (error) error->reset();
    auto json = Json::parse(body);
    // A body that is not a JSON object counts as a network failure, not as "no result".
    if (!json || !json->isDictionary()) return fail(LocationError::Network);
    const Value& reply = *json;
    // Any "error" key, whatever its value, means the service found nothing.
    if (reply.get("error")) return fail(LocationError::GeocodeFoundNoResult);
    const Value* address = reply.get("address");
    auto displayName = ReplyFields::text(reply, "display_name");
    // An address object or a non-empty display_name is enough on its own; a missing address is
    // read as an empty one, so every part comes out absent.
    if ((!address || !address->isDictionary()) && (!displayName || displayName->empty()))
        return fail(LocationError::GeocodeFoundNoResult);
    const Value emptyAddress = Value(Dictionary{});
    const Value& a = (address && address->isDictionary()) ? *address : emptyAddress;

    Placemark p;
    auto lat = ReplyFields::number(reply, "lat");
    auto lon = ReplyFields::number(reply, "lon");
    LocationCoordinate2D found{lat.value_or(0), lon.value_or(0)};
    // The requested coordinate is used unless both lat and lon read as numbers (text such as
    // "51.5" is accepted) and are in range.
    p.coordinate = (lat && lon && found.isValid()) ? found : requested;

    p.thoroughfare = firstText(a, {"road", "pedestrian", "footway", "street", "path", "square"});
    p.subThoroughfare = firstText(a, {"house_number"});
    p.locality = firstText(a, {"city", "town", "village", "municipality", "hamlet"});
    p.subLocality =
        firstText(a, {"suburb", "city_district", "district", "borough", "quarter", "neighbourhood"});
    p.administrativeArea = firstText(a, {"state", "province", "region"});
    p.subAdministrativeArea = firstText(a, {"county", "state_district"});
    p.postalCode = firstText(a, {"postcode"});
    p.country = firstText(a, {"country"});
    // Country codes are upper-cased: "de" becomes "DE".
    if (auto cc = firstText(a, {"country_code"})) {
        std::string upper = *cc;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        p.isoCountryCode = upper;
    }
    std::optional<std::string> street;
    // The house number goes first: "10" and "Downing Street" give "10 Downing Street". Without a
    // road there is no street, even when a house number is present.
    if (p.thoroughfare && p.subThoroughfare) street = *p.subThoroughfare + " " + *p.thoroughfare;
    else street = p.thoroughfare;
    std::vector<std::string> lines = splitLines(displayName.value_or(""));

    // The name comes from the reply's own name, then the street, then the first line of
    // display_name; if all are missing, it stays absent.
    auto name = ReplyFields::text(reply, "name");
    if (name && !name->empty()) p.name = name;
    else if (street) p.name = street;
    else if (!lines.empty()) p.name = lines.front();

    Dictionary d;
    put(d, "Name", p.name);
    put(d, "Thoroughfare", p.thoroughfare);
    put(d, "SubThoroughfare", p.subThoroughfare);
    put(d, "Street", street);
    put(d, "SubLocality", p.subLocality);
    put(d, "City", p.locality);
    put(d, "SubAdministrativeArea", p.subAdministrativeArea);
    put(d, "State", p.administrativeArea);
    put(d, "ZIP", p.postalCode);
    put(d, "Country", p.country);
    put(d, "CountryCode", p.isoCountryCode);
    Array lineValues;
    for (const auto& l : lines) lineValues.emplace_back(l);
    // FormattedAddressLines is always present, possibly as an empty array.
    d.set("FormattedAddressLines", Value(std::move(lineValues)));
    p.addressDictionary = Value(std::move(d));
    // A successful parse always yields exactly one placemark.
    return {p};
}

}  // namespace kit
