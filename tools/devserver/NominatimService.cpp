/*
 * Answers Nominatim-style reverse lookups from the sample places. reverse() validates the query,
 * finds the nearest place by WGS-84 distance and builds one of two replies depending on how far
 * away that place is: an OSM node for the place itself, or an administrative relation for its
 * district. The helpers build the shared pieces: the localized address block, the comma-joined
 * display name and the bounding box. Chinese or English fields are chosen once from
 * accept-language and used in both shapes.
 */
#include "devserver/NominatimService.h"

#include <algorithm>
#include <cctype>

#include "devserver/PlaceKinds.h"

namespace devserver {

namespace {

using nlohmann::json;

const char* const kLicence = "Sample data of the placetag development server";

// Malformed input gets HTTP 400 with the error nested as an object, unlike the plain "Unable to
// geocode" string used when the point is valid but too far from every place.
ServiceReply badRequest(const std::string& message) {
    return jsonReply(json{{"error", json{{"code", 400}, {"message", message}}}}, 400);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void putIf(json& object, const char* key, const std::string& value) {
    // Empty sample fields are left out of the object rather than written as "", so clients see the
    // key missing.
    if (!value.empty()) object[key] = value;
}

json boundingBox(kit::LocationCoordinate2D c, double span) {
    // The order is min latitude, max latitude, min longitude, max longitude; a span of 0.001
    // around latitude 39.9 gives 39.899 to 39.901.
    return json::array({fixed(c.latitude - span, 7), fixed(c.latitude + span, 7), fixed(c.longitude - span, 7),
                        fixed(c.longitude + span, 7)});
}

// The address details: the area first, as Nominatim's keys name it.
json areaAddress(const SamplePlace& p, bool zh) {
    json a = json::object();
    const std::string& district = zh ? p.districtCn : p.districtEn;
    const std::string& city = zh ? p.cityCn : p.cityEn;
    const std::string& state = zh ? p.provinceCn : p.provinceEn;
    // Chinese places put the district under city_district and others under suburb, matching the
    // addresstype the district reply picks. The state is dropped below when it equals the city, so
    // a municipality is not named twice.
    if (p.inChina()) putIf(a, "city_district", district);
    else putIf(a, "suburb", district);
    putIf(a, "city", city);
    if (state != city) putIf(a, "state", state);
    putIf(a, "postcode", p.postcode);
    putIf(a, "country", zh ? p.countryCn : p.countryEn);
    putIf(a, "country_code", lower(p.countryCode));
    return a;
}

// The non-empty parts joined with ", ", a part equal to the one before it
// (a suburb named like its city) written once.
std::string displayName(const std::vector<std::string>& parts) {
    std::string out;
    const std::string* previous = nullptr;
    for (const auto& part : parts) {
        // Only an adjacent repeat is skipped, and previous moves only when a part is written:
        // {"X", "", "X"} yields "X", while {"A", "B", "A"} yields "A, B, A".
        if (part.empty() || (previous && *previous == part)) continue;
        if (!out.empty()) out += ", ";
        out += part;
        previous = &part;
    }
    return out;
}

}  // namespace

ServiceReply NominatimService::reverse(const SampleData& data, const Params& params) {
    // The format is checked before the coordinates, so a bad format is reported even when lat and
    // lon are also missing.
    std::string format = param(params, "format").value_or("jsonv2");
    if (format != "jsonv2" && format != "json")
        return badRequest("Parameter 'format' must be one of: json, jsonv2.");
    auto latText = param(params, "lat");
    auto lonText = param(params, "lon");
    if (!latText || !lonText) return badRequest("Need coordinates or OSM object to lookup.");
    auto lat = parseNumber(*latText);
    auto lon = parseNumber(*lonText);
    if (!lat || !lon) return badRequest("Floating-point number expected for parameter 'lat' and 'lon'.");
    kit::LocationCoordinate2D at{*lat, *lon};
    if (!at.isValid()) return badRequest("Invalid coordinates.");
    bool zh = isChinese(param(params, "accept-language"));
    bool v2 = format == "jsonv2";

    // false asks for WGS-84 distances, the datum this reply's coordinates use.
    auto nearest = data.nearest(at, false);
    // Beyond kRegionRadius (60 km) the answer is an error object sent without the 400 status that
    // badRequest uses.
    if (!nearest || nearest->metres > kRegionRadius) return jsonReply(json{{"error", "Unable to geocode"}});
    const SamplePlace& p = *nearest->place;
    const std::string& district = zh ? p.districtCn : p.districtEn;
    const std::string& city = zh ? p.cityCn : p.cityEn;
    const std::string& state = zh ? p.provinceCn : p.provinceEn;
    const std::string& country = zh ? p.countryCn : p.countryEn;

    json reply;
    // There are three bands: at 2,000 m the place itself is answered, at 10,000 m only its
    // district, and beyond 60,000 m the error above.
    if (nearest->metres <= kAddressRadius) {
        const PlaceKind& kind = placeKind(p.kind);
        const std::string& name = zh ? p.nameCn : p.nameEn;
        // The Chinese street is used only for places in China; a zh request about a place abroad
        // still gets streetEn.
        const std::string& road = zh && p.inChina() ? p.streetCn : p.streetEn;
        json address = json::object();
        // The kind's OSM category is the key for the place name, e.g. "tourism": name for a
        // museum, so different kinds put the name under different keys.
        address[kind.osmCategory] = name;
        putIf(address, "house_number", p.number);
        putIf(address, "road", road);
        json area = areaAddress(p, zh);
        // The area keys are merged into the same object, and a key present in both would take the
        // area's value.
        for (auto it = area.begin(); it != area.end(); ++it) address[it.key()] = it.value();
        // The number comes before the road with a space in both languages, unlike
        // SamplePlace::streetLineCn.
        std::string streetLine = p.number.empty() ? road : p.number + " " + road;
        // Offsets of 100000 and 200000 give a place's node and its district different place_ids
        // for ids below 100000.
        reply = json{{"place_id", 100000 + p.id},
                     {"licence", kLicence},
                     {"osm_type", "node"},
                     {"osm_id", p.id},
                     {"lat", fixed(p.latitude, 7)},
                     {"lon", fixed(p.longitude, 7)},
                     {v2 ? "category" : "class", kind.osmCategory},
                     {"type", kind.osmType},
                     {"place_rank", 30},
                     {"importance", 0.5},
                     {"addresstype", kind.osmCategory},
                     {"name", name},
                     {"display_name", displayName({name, streetLine, district, city,
                                                   state != city ? state : "", p.postcode, country})},
                     {"address", address},
                     {"boundingbox", boundingBox(p.wgs84(), 0.001)}};
    } else {
        // Nothing near: the district the point lies in.
        reply = json{{"place_id", 200000 + p.id},
                     {"licence", kLicence},
                     {"osm_type", "relation"},
                     {"osm_id", 200000 + p.id},
                     {"lat", fixed(at.latitude, 7)},
                     {"lon", fixed(at.longitude, 7)},
                     {v2 ? "category" : "class", "boundary"},
                     {"type", "administrative"},
                     {"place_rank", 16},
                     {"importance", 0.3},
                     {"addresstype", p.inChina() ? "city_district" : "suburb"},
                     {"name", district},
                     {"display_name", displayName({district, city, state != city ? state : "", country})},
                     {"address", areaAddress(p, zh)},
                     {"boundingbox", boundingBox(at, 0.05)}};
        // The district reply drops postcode, because areaAddress took it from the single nearest
        // place rather than from the district.
        reply["address"].erase("postcode");
    }
    // The plain json format has no place_rank, and its category goes under "class" instead of
    // "category".
    if (!v2) reply.erase("place_rank");
    return jsonReply(reply);
}

}  // namespace devserver
