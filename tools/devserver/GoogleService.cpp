/*
 * Emulates Google's geocoding and Places web replies from the sample places. Each entry point
 * first checks for a non-empty key and its required parameters, and answers a refusal in the
 * service's status-and-message shape. It then selects sample places and turns them into result
 * objects. Texts chooses Chinese or English names and address layouts from the language parameter.
 * The other helpers build the address components, a geometry with a square viewport, place ids and
 * types that the three replies share, and no state is kept between calls.
 */
#include "devserver/GoogleService.h"

#include <algorithm>
#include <cmath>

#include "devserver/PlaceKinds.h"
#include "devserver/TextMatch.h"

namespace devserver {

namespace {

using nlohmann::json;

// The largest search radius in metres. A larger "radius" is cut down to it, and rankby=distance
// searches use it as it is.
constexpr long kMaxRadius = 50000;
// No reply lists more than 20 results.
constexpr std::size_t kMaxResults = 20;

// When places is set, "html_attributions" is added, which Places replies carry and geocoding
// replies do not. An empty message leaves out "error_message".
ServiceReply status(const char* code, const std::string& message, bool places) {
    json reply{{"results", json::array()}, {"status", code}};
    if (places) reply["html_attributions"] = json::array();
    if (!message.empty()) reply["error_message"] = message;
    return jsonReply(reply);
}

// Any non-empty key is accepted. nullopt lets the caller go on; otherwise the caller returns the
// REQUEST_DENIED reply.
std::optional<ServiceReply> checkKey(const Params& params, bool places) {
    auto key = param(params, "key");
    if (key && !key->empty()) return std::nullopt;
    return status("REQUEST_DENIED",
                  "You must use an API key to authenticate each request to Google Maps Platform APIs.", places);
}

struct Texts {
    // zh picks each name field in either its Chinese or its English form.
    bool zh = false;
    const std::string& name(const SamplePlace& p) const { return zh ? p.nameCn : p.nameEn; }
    const std::string& district(const SamplePlace& p) const { return zh ? p.districtCn : p.districtEn; }
    const std::string& city(const SamplePlace& p) const { return zh ? p.cityCn : p.cityEn; }
    const std::string& province(const SamplePlace& p) const { return zh ? p.provinceCn : p.provinceEn; }
    const std::string& country(const SamplePlace& p) const { return zh ? p.countryCn : p.countryEn; }

    // "4 Jingshan Front Street, Dongcheng District, Beijing, China, 100009";
    // "Bennelong Point, Sydney NSW 2000, Australia";
    // "中国北京市东城区景山前街4号 邮政编码: 100009".
    std::string address(const SamplePlace& p) const {
        // Only places in China get the Chinese layout. Elsewhere the English layout is used even
        // with zh, and only the country name follows the language.
        if (p.inChina()) {
            if (zh) {
                // For a municipality the city is left out, so the line goes straight from the
                // province to the district.
                std::string city = p.isMunicipality() ? "" : p.cityCn;
                std::string out = p.countryCn + p.provinceCn + city + p.districtCn + p.streetLineCn();
                return p.postcode.empty() ? out : out + " 邮政编码: " + p.postcode;
            }
            std::string out = p.streetLineEn() + ", " + p.districtEn + ", " + p.cityEn + ", " + p.countryEn;
            return p.postcode.empty() ? out : out + ", " + p.postcode;
        }
        // A short state name such as "NSW" is used when there is one; otherwise the full province
        // name is used.
        std::string state = p.provinceShort.empty() ? p.provinceEn : p.provinceShort;
        return p.streetLineEn() + ", " + p.districtEn + " " + state + " " + p.postcode + ", " + country(p);
    }
    // The area line without street: "Dongcheng District, Beijing, China".
    std::string region(const SamplePlace& p) const {
        // With zh the Chinese fields are used for every place, whether it is in China or not.
        if (zh) return p.countryCn + p.provinceCn + (p.isMunicipality() ? "" : p.cityCn) + p.districtCn;
        if (p.inChina()) return p.districtEn + ", " + p.cityEn + ", " + p.countryEn;
        std::string state = p.provinceShort.empty() ? p.provinceEn : p.provinceShort;
        return p.districtEn + " " + state + ", " + p.countryEn;
    }
};

json component(const std::string& longName, const std::string& shortName, std::vector<std::string> types) {
    return json{{"long_name", longName}, {"short_name", shortName}, {"types", types}};
}

// Seven decimals (about a centimetre), as the service writes them.
double rounded(double degrees) { return std::round(degrees * 1e7) / 1e7; }

json point(kit::LocationCoordinate2D c) { return json{{"lat", rounded(c.latitude)}, {"lng", rounded(c.longitude)}}; }

// The viewport is a square that reaches span degrees each way from the point: 0.0014 for a place
// and 0.05 for an area.
json geometry(kit::LocationCoordinate2D c, const char* locationType, double span) {
    return json{{"location", point(c)},
                {"location_type", locationType},
                {"viewport", json{{"northeast", point({c.latitude + span, c.longitude + span})},
                                  {"southwest", point({c.latitude - span, c.longitude - span})}}}};
}

// The id is stable per sample id, as in "sample-place-42". Region ids add "-area", so they never
// equal a place's id.
std::string placeId(const SamplePlace& p) { return "sample-place-" + std::to_string(p.id); }

// The kind's own types come first and the two generic ones last, so type=establishment in a nearby
// search matches every place.
std::vector<std::string> placeTypes(const SamplePlace& p) {
    std::vector<std::string> types = placeKind(p.kind).googleTypes;
    types.push_back("point_of_interest");
    types.push_back("establishment");
    return types;
}

// Locality components: the district as a sub-locality in China, the suburb
// as the locality elsewhere.
json areaComponents(const SamplePlace& p, const Texts& t) {
    json list = json::array();
    if (p.inChina()) {
        list.push_back(component(t.district(p), t.district(p), {"political", "sublocality", "sublocality_level_1"}));
        list.push_back(component(t.city(p), t.city(p), {"locality", "political"}));
    } else {
        list.push_back(component(t.district(p), t.district(p), {"locality", "political"}));
    }
    // A province component is added only when the place has one, and its short name falls back to
    // the full name.
    if (!t.province(p).empty()) {
        std::string shortName = p.provinceShort.empty() ? t.province(p) : p.provinceShort;
        list.push_back(component(t.province(p), shortName, {"administrative_area_level_1", "political"}));
    }
    // The country's short name is the country code, such as "CN".
    list.push_back(component(t.country(p), p.countryCode, {"country", "political"}));
    if (!p.postcode.empty()) list.push_back(component(p.postcode, p.postcode, {"postal_code"}));
    return list;
}

json placeResult(const SamplePlace& p, const Texts& t) {
    json components = json::array();
    // The components run from finest to coarsest: place, number, street, then the area parts.
    components.push_back(component(t.name(p), t.name(p), {"point_of_interest", "establishment"}));
    if (!p.number.empty()) components.push_back(component(p.number, p.number, {"street_number"}));
    // The Chinese street name is used only for places in China when zh is set.
    std::string street = t.zh && p.inChina() ? p.streetCn : p.streetEn;
    if (!street.empty()) components.push_back(component(street, street, {"route"}));
    for (auto& c : areaComponents(p, t)) components.push_back(c);
    return json{{"address_components", components},
                {"formatted_address", t.address(p)},
                {"geometry", geometry(p.wgs84(), "ROOFTOP", 0.0014)},
                {"place_id", placeId(p)},
                {"types", placeTypes(p)}};
}

// The geometry is centred on the requested position, not on the place, and uses the wider area
// viewport.
json regionResult(const SamplePlace& p, const Texts& t, kit::LocationCoordinate2D at) {
    return json{{"address_components", areaComponents(p, t)},
                {"formatted_address", t.region(p)},
                {"geometry", geometry(at, "APPROXIMATE", 0.05)},
                {"place_id", placeId(p) + "-area"},
                {"types", p.inChina() ? json{"political", "sublocality", "sublocality_level_1"}
                                      : json{"locality", "political"}}};
}

// As the service writes them: a nearby-search result carries the short
// "vicinity" and no "formatted_address"; a text-search result carries the
// full "formatted_address" and no "vicinity".
json searchResult(const SamplePlace& p, const Texts& t, bool nearby) {
    json result{{"business_status", "OPERATIONAL"},
                {"geometry", geometry(p.wgs84(), "ROOFTOP", 0.0014)},
                {"name", t.name(p)},
                {"place_id", placeId(p)},
                {"types", placeTypes(p)}};
    if (nearby) {
        // Chinese places under zh give the district followed by the street line with no separator;
        // every other case gives "street line, district".
        result["vicinity"] = p.inChina() && t.zh ? p.districtCn + p.streetLineCn()
                                                 : p.streetLineEn() + ", " + t.district(p);
    } else {
        result["formatted_address"] = t.address(p);
    }
    return result;
}

ServiceReply results(const json& list) {
    json reply{{"html_attributions", json::array()}, {"results", list}};
    // An empty list answers ZERO_RESULTS, as the service does, instead of OK.
    reply["status"] = list.empty() ? "ZERO_RESULTS" : "OK";
    return jsonReply(reply);
}

}  // namespace

ServiceReply GoogleService::reverseGeocode(const SampleData& data, const Params& params) {
    if (auto refused = checkKey(params, false)) return *refused;
    auto latlng = param(params, "latlng");
    if (!latlng)
        return status("INVALID_REQUEST",
                      "Invalid request. Missing the 'address', 'components', 'latlng' or 'place_id' parameter.", false);
    auto at = parseCoordinate(*latlng, false);
    if (!at) return status("INVALID_REQUEST", "Invalid request. Invalid 'latlng' parameter.", false);
    Texts t{isChinese(param(params, "language"))};

    json list = json::array();
    auto nearest = data.nearest(*at, false);
    // Two results come back when the nearest place is within kAddressRadius, the area result alone
    // when it is only within kRegionRadius, and none beyond that or when there is no place.
    if (nearest && nearest->metres <= kAddressRadius) {
        list.push_back(placeResult(*nearest->place, t));
        list.push_back(regionResult(*nearest->place, t, *at));
    } else if (nearest && nearest->metres <= kRegionRadius) {
        list.push_back(regionResult(*nearest->place, t, *at));
    }
    // This reply has no "html_attributions", matching geocoding replies.
    json reply{{"results", list}, {"status", list.empty() ? "ZERO_RESULTS" : "OK"}};
    return jsonReply(reply);
}

ServiceReply GoogleService::nearbySearch(const SampleData& data, const Params& params) {
    if (auto refused = checkKey(params, true)) return *refused;
    auto location = param(params, "location");
    if (!location || location->empty())
        return status("INVALID_REQUEST", "Invalid request. Missing the 'location' parameter.", true);
    auto centre = parseCoordinate(*location, false);
    if (!centre) return status("INVALID_REQUEST", "Invalid request. Invalid 'location' parameter.", true);
    // Any rankby other than "distance" takes the radius branch below.
    std::string rankBy = param(params, "rankby").value_or("prominence");
    auto radiusText = param(params, "radius");
    auto name = param(params, "name").value_or("");
    auto keyword = param(params, "keyword").value_or("");
    auto type = param(params, "type").value_or("");
    double radius = kMaxRadius;
    // With rankby=distance a radius is forbidden, a name, keyword or type is required, and the
    // search radius stays at 50000 m.
    if (rankBy == "distance") {
        if (radiusText)
            return status("INVALID_REQUEST", "Invalid request. radius must not be included if rankby=distance.", true);
        if (name.empty() && keyword.empty() && type.empty())
            return status("INVALID_REQUEST",
                          "Invalid request. rankby=distance requires a keyword, name or type parameter.", true);
    } else {
        if (!radiusText) return status("INVALID_REQUEST", "Invalid request. Missing the 'radius' parameter.", true);
        auto r = parseNumber(*radiusText);
        if (!r || *r <= 0) return status("INVALID_REQUEST", "Invalid request. Invalid 'radius' parameter.", true);
        // A radius of 80000 becomes 50000; zero or a negative radius is refused instead.
        radius = std::min(*r, double(kMaxRadius));
    }
    Texts t{isChinese(param(params, "language"))};

    json list = json::array();
    // Places come in within()'s order, each filter drops a place that fails it, and the list stops
    // at 20.
    for (const auto& hit : data.within(*centre, radius, false)) {
        const SamplePlace& p = *hit.place;
        if (!name.empty() && matchScore(p, name, false) == 0) continue;
        if (!keyword.empty() && matchScore(p, keyword, true) == 0) continue;
        // The type has to equal one of the place's types exactly.
        if (!type.empty()) {
            auto types = placeTypes(p);
            if (std::find(types.begin(), types.end(), type) == types.end()) continue;
        }
        list.push_back(searchResult(p, t, true));
        if (list.size() >= kMaxResults) break;
    }
    return results(list);
}

ServiceReply GoogleService::textSearch(const SampleData& data, const Params& params) {
    if (auto refused = checkKey(params, true)) return *refused;
    auto query = param(params, "query");
    // A query that normalizeName reduces to nothing counts as missing.
    if (!query || normalizeName(*query).empty())
        return status("INVALID_REQUEST", "Invalid request. Missing the 'query' parameter.", true);
    std::optional<kit::LocationCoordinate2D> centre;
    // An empty location is treated like no location at all.
    if (auto location = param(params, "location"); location && !location->empty()) {
        centre = parseCoordinate(*location, false);
        if (!centre) return status("INVALID_REQUEST", "Invalid request. Invalid 'location' parameter.", true);
    }
    Texts t{isChinese(param(params, "language"))};

    struct Ranked {
        const SamplePlace* place;
        int score;
        double metres;
    };
    std::vector<Ranked> ranked;
    // Every sample place is scored. A location limits nothing here; it only orders the results.
    for (const auto& p : data.places()) {
        int score = matchScore(p, *query, true);
        if (score == 0) continue;
        // Without a location every distance is 0, so stable_sort keeps equal scores in the sample
        // order.
        ranked.push_back({&p, score, centre ? distanceMetres(*centre, p.wgs84()) : 0.0});
    }
    // Best names first; a location, when given, orders equal matches by distance.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.metres < b.metres;
    });
    json list = json::array();
    // The cap is applied after sorting, so the 20 best-ranked places are returned.
    for (const auto& r : ranked) {
        if (list.size() >= kMaxResults) break;
        list.push_back(searchResult(*r.place, t, false));
    }
    return results(list);
}

}  // namespace devserver
