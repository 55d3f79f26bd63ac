/*
 * Answers AMap-style web requests from the sample places. Each public handler first runs
 * checkRequest, then reads its parameters through boundedInteger and alternatives, turning bad
 * values into the INVALID_PARAMS or MISSING_REQUIRED_PARAMS envelope. Matching places are rendered
 * by poi, regionComponent or districtJson and wrapped by ok or searchReply. The two place searches
 * collect (place, distance) hits and slice them into pages with pageOf. district builds a fresh
 * DistrictTree from the sample data on each call.
 */
#include "devserver/AMapService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "devserver/PlaceKinds.h"
#include "devserver/TextMatch.h"
#include "kit/location/CoordinateConverter.h"

namespace devserver {

namespace {

using nlohmann::json;

// These caps are applied through boundedInteger: a larger request value is served at the cap, not
// refused.
constexpr int kRegeoMaxRadius = 3000;
constexpr int kAroundMaxRadius = 50000;
constexpr int kAroundDefaultRadius = 3000;
constexpr int kMaxOffset = 25;
// With extensions=all, regeo lists at most this many POIs.
constexpr int kMaxPois = 20;
// convert refuses a request with more points than this instead of cutting the list short.
constexpr std::size_t kMaxConvertPoints = 40;

// Success envelope. The info text is a parameter because convert answers with a lower-case "ok".
json ok(const char* info = "OK") { return json{{"status", "1"}, {"info", info}, {"infocode", "10000"}}; }

// A failure keeps the same envelope shape; status "0" marks it.
ServiceReply failure(const char* info, const char* infocode) {
    return jsonReply(json{{"status", "0"}, {"info", info}, {"infocode", infocode}});
}
ServiceReply invalidParams() { return failure("INVALID_PARAMS", "20000"); }
ServiceReply missingParams() { return failure("MISSING_REQUIRED_PARAMS", "20001"); }

// nullopt when the request may go on, else the failure to answer.
std::optional<ServiceReply> checkRequest(const Params& params) {
    // The key is checked only for presence; any non-empty value passes.
    auto key = param(params, "key");
    if (!key || key->empty()) return failure("INVALID_USER_KEY", "10001");
    auto output = param(params, "output");
    if (output) {
        std::string o = *output;
        // The value is lower-cased before comparing, so "JSON" is accepted; a missing output
        // parameter also counts as JSON.
        std::transform(o.begin(), o.end(), o.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (o != "json") return invalidParams();  // only JSON is served
    }
    return std::nullopt;
}

// AMap writes an empty value as an empty array.
json text(const std::string& s) { return s.empty() ? json::array() : json(s); }

// Longitude comes first, with six decimals, matching the "lng,lat" text used in requests and
// replies.
std::string lngLat(kit::LocationCoordinate2D c) { return fixed(c.longitude, 6) + "," + fixed(c.latitude, 6); }

std::string poiId(const SamplePlace& p) {
    char buffer[32];
    // "%05ld" zero-pads the id to at least five digits, e.g. id 42 gives "B0DEV00042"; the 32-byte
    // buffer holds any long.
    std::snprintf(buffer, sizeof buffer, "B0DEV%05ld", p.id);
    return buffer;
}

// Falls back to the English city name for places that have no Chinese one.
std::string cityName(const SamplePlace& p) { return p.cityCn.empty() ? p.cityEn : p.cityCn; }

std::string formattedAddress(const SamplePlace& p) {
    // Outside China the address is country, province, city and name only, with no district or
    // street.
    if (!p.inChina()) return p.countryCn + p.provinceCn + p.cityCn + p.nameCn;
    // A municipality's city is left out, so the name is not written after the province a second
    // time.
    std::string city = p.isMunicipality() ? "" : p.cityCn;
    return p.provinceCn + city + p.districtCn + p.streetLineCn() + p.nameCn;
}

// distance is passed only by the around-style searches; text search passes nullopt, and the field
// is written as [].
json poi(const SamplePlace& p, std::optional<double> distance) {
    const PlaceKind& kind = placeKind(p.kind);
    return json{
        {"id", poiId(p)},
        {"name", p.nameCn},
        {"type", kind.amapType},
        {"typecode", kind.amapTypecode},
        {"address", text(p.streetLineCn())},
        {"location", lngLat(p.gcj02())},
        {"tel", json::array()},
        {"postcode", text(p.postcode)},
        {"pname", text(p.provinceCn)},
        {"cityname", text(cityName(p))},
        {"adname", text(p.districtCn)},
        {"citycode", text(p.citycode)},
        {"adcode", text(p.adcode)},
        {"distance", distance ? json(std::to_string(std::lround(*distance))) : json::array()},
    };
}

// An integer parameter within [low, high] (above high: high, the service's
// cap); nullopt, with *bad set, for text that is not a number or below low.
std::optional<long> boundedInteger(const Params& params, const char* name, long fallback, long low, long high,
                                   bool* bad) {
    // A missing or empty parameter returns the fallback unchecked. For example, page "0" with low
    // 1 sets *bad, while "300" with high 100 yields 100.
    auto value = param(params, name);
    if (!value || value->empty()) return fallback;
    auto n = parseInteger(*value);
    // *bad is only ever set, never cleared, so several calls can share one flag and be checked
    // once afterwards.
    if (!n || *n < low) {
        *bad = true;
        return std::nullopt;
    }
    return std::min(*n, high);
}

// "|"-separated values, blanks dropped.
std::vector<std::string> alternatives(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    std::size_t start = 0;
    // Using "<=" visits the empty part after a trailing bar. For example, "a||b|" yields "a", "",
    // "b", "" and keeps only "a" and "b"; normalizeName decides what counts as blank.
    while (start <= text->size()) {
        auto bar = text->find('|', start);
        std::string part = text->substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!normalizeName(part).empty()) out.push_back(part);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

// A type filter value names a type code ("110000" covers every 11xxxx code,
// "110100" every 1101xx) or a part of the type text ("公园").
bool typeMatches(const SamplePlace& p, const std::vector<std::string>& types) {
    if (types.empty()) return true;
    const PlaceKind& kind = placeKind(p.kind);
    for (const auto& t : types) {
        // Only digit-only values are treated as codes; anything else is searched for inside the
        // type text.
        bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            // Trailing "00" pairs are stripped, keeping at least two digits: "110000" becomes "11"
            // and "110100" becomes "1101".
            std::string prefix = t;
            while (prefix.size() > 2 && prefix.compare(prefix.size() - 2, 2, "00") == 0) prefix.resize(prefix.size() - 2);
            // rfind(prefix, 0) == 0 is a starts-with test.
            if (kind.amapTypecode.rfind(prefix, 0) == 0) return true;
        } else if (kind.amapType.find(t) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A city given as telephone code ("010"), administrative code ("110000",
// "110105") or name ("北京", "北京市", "Beijing").
bool cityMatches(const SamplePlace& p, const std::string& city) {
    // An empty or blank city matches every place.
    std::string c = normalizeName(city);
    if (c.empty()) return true;
    // The telephone code is compared with the raw city text, not the normalized one.
    if (!p.citycode.empty() && city == p.citycode) return true;
    // Any integer text is also tried as an adcode prefix, using the same trailing-"00" stripping
    // as type codes, so "110000" matches every 11xxxx adcode.
    if (!p.adcode.empty() && parseInteger(city)) {
        std::string prefix = city;
        while (prefix.size() > 2 && prefix.compare(prefix.size() - 2, 2, "00") == 0) prefix.resize(prefix.size() - 2);
        if (p.adcode.rfind(prefix, 0) == 0) return true;
    }
    // A place matches when one of its normalized names starts with the query, so "北京" matches
    // "北京市". Province and district names count too, so a province name matches every place in it.
    for (const std::string* name : {&p.cityCn, &p.cityEn, &p.provinceCn, &p.provinceEn, &p.districtCn, &p.districtEn}) {
        std::string n = normalizeName(*name);
        if (!n.empty() && n.rfind(c, 0) == 0) return true;
    }
    return false;
}

json pageOf(const std::vector<std::pair<const SamplePlace*, std::optional<double>>>& hits, long offset, long page) {
    json pois = json::array();
    // Pages are 1-based: offset 20 and page 2 cover hits 20 to 39. A page past the end gives an
    // empty list, while count still reports every hit.
    std::size_t first = std::size_t(offset) * std::size_t(page - 1);
    for (std::size_t i = first; i < hits.size() && i < first + std::size_t(offset); ++i)
        pois.push_back(poi(*hits[i].first, hits[i].second));
    return pois;
}

json searchReply(const json& pois, std::size_t count) {
    json reply = ok();
    // count is the total before paging, written as a string.
    reply["count"] = std::to_string(count);
    reply["suggestion"] = json{{"keywords", json::array()}, {"cities", json::array()}};
    reply["pois"] = pois;
    return reply;
}

const char* direction(double bearing) {
    static const char* const names[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
    // Adding half a sector centres each 45-degree slice on its name. For example, 350 gives
    // floor(372.5/45) = 8, and 8 % 8 = 0 is "北"; 100 gives floor(122.5/45) = 2, which is "东".
    return names[int(std::floor((bearing + 22.5) / 45.0)) % 8];
}

// Builds the full component shape with every leaf set to [], so a reply with no match still has
// every key.
json emptyAddressComponent() {
    json empty = json::array();
    return json{{"country", empty},  {"province", empty}, {"city", empty},     {"citycode", empty},
                {"district", empty}, {"adcode", empty},   {"township", empty}, {"towncode", empty},
                {"neighborhood", json{{"name", empty}, {"type", empty}}},
                {"building", json{{"name", empty}, {"type", empty}}},
                {"streetNumber", json{{"street", empty}, {"number", empty}, {"location", empty},
                                      {"direction", empty}, {"distance", empty}}},
                {"businessAreas", json::array({json::array()})}};
}

// Fills only the region fields; streetNumber and the rest stay empty unless regeo overwrites them.
json regionComponent(const SamplePlace& p) {
    json c = emptyAddressComponent();
    c["country"] = text(p.countryCn);
    c["province"] = text(p.provinceCn);
    // A municipality's city is left empty, as formattedAddress does.
    c["city"] = p.isMunicipality() ? json::array() : text(p.cityCn);
    c["citycode"] = text(p.citycode);
    c["district"] = text(p.districtCn);
    c["adcode"] = text(p.adcode);
    return c;
}

// ---- district tree, built from the Chinese sample places ----

struct DistrictNode {
    // buildTree sets level to "country", "province", "city" or "district".
    std::string name, adcode, citycode, level;
    // The sums divided by count give the node's centre as the mean of the sample places under it.
    double latSum = 0, lngSum = 0;
    int count = 0;
    std::vector<std::string> children;  // adcodes, in first-seen order
};

struct DistrictTree {
    std::map<std::string, DistrictNode> nodes;  // by adcode
    // Adcode of the country node that heads the tree.
    std::string root = "100000";
};

void addTo(DistrictTree& tree, const std::string& adcode, const std::string& name, const std::string& citycode,
           const std::string& level, const std::string& parent, kit::LocationCoordinate2D c) {
    // try_emplace leaves an existing node untouched. The first place to reach an adcode decides
    // its name and codes, and the node is linked under its parent only once.
    auto [it, fresh] = tree.nodes.try_emplace(adcode);
    DistrictNode& node = it->second;
    if (fresh) {
        node.name = name;
        node.adcode = adcode;
        node.citycode = citycode;
        node.level = level;
        // operator[] would create a bare parent if it were missing; buildTree adds each parent
        // before its child, so the parent already exists with its fields.
        if (!parent.empty()) tree.nodes[parent].children.push_back(adcode);
    }
    // Every place adds to the sums, including repeats, so the centre is weighted by the number of
    // places.
    node.latSum += c.latitude;
    node.lngSum += c.longitude;
    node.count += 1;
}

DistrictTree buildTree(const SampleData& data) {
    DistrictTree tree;
    for (const auto& p : data.places()) {
        // Only Chinese places with six-digit adcodes are used. Province and city codes come from
        // the first two and four digits padded with zeros: "110105" gives "110000" and "110100".
        if (!p.inChina() || p.adcode.size() != 6) continue;
        auto c = p.gcj02();
        std::string province = p.adcode.substr(0, 2) + "0000";
        std::string city = p.adcode.substr(0, 4) + "00";
        std::string cityName = p.cityCn;
        // A municipality has no city level of its own. Its city node is named after the province,
        // with a trailing "市" removed and "城区" added: "北京市" becomes "北京城区".
        if (p.isMunicipality()) {
            cityName = p.provinceCn;
            const std::string shi = "市";
            if (cityName.size() > shi.size() && cityName.compare(cityName.size() - shi.size(), shi.size(), shi) == 0)
                cityName.resize(cityName.size() - shi.size());
            cityName += "城区";
        }
        // Adding the levels from root to leaf makes each parent exist before its child is linked.
        addTo(tree, tree.root, "中华人民共和国", "", "country", "", c);
        // Only a municipality's province node gets a citycode.
        addTo(tree, province, p.provinceCn, p.isMunicipality() ? p.citycode : "", "province", tree.root, c);
        addTo(tree, city, cityName, p.citycode, "city", province, c);
        addTo(tree, p.adcode, p.districtCn, p.citycode, "district", city, c);
    }
    return tree;
}

json districtJson(const DistrictTree& tree, const DistrictNode& node, long depth) {
    // buildTree creates every node through addTo, so count is at least one and the division is
    // defined.
    kit::LocationCoordinate2D centre{node.latSum / node.count, node.lngSum / node.count};
    json d{{"citycode", text(node.citycode)},
           {"adcode", node.adcode},
           {"name", node.name},
           {"center", lngLat(centre)},
           {"level", node.level},
           {"districts", json::array()}};
    // depth counts the levels below this node: 0 gives the node alone, 1 adds its children, and so
    // on.
    if (depth > 0)
        for (const auto& child : node.children)
            d["districts"].push_back(districtJson(tree, tree.nodes.at(child), depth - 1));
    return d;
}

bool districtMatches(const DistrictNode& node, const std::string& keywords) {
    // An exact adcode match is tried before any name comparison.
    if (keywords == node.adcode) return true;
    // A telephone code names its city, not every district under it.
    if (node.level == "city" && !node.citycode.empty() && keywords == node.citycode) return true;
    std::string k = normalizeName(keywords);
    std::string n = normalizeName(node.name);
    // Keywords that are blank after normalizing match nothing here; district handles blank
    // keywords before it gets this far.
    if (k.empty()) return false;
    if (k == n) return true;
    // "北京" names "北京市", "朝阳" names "朝阳区".
    for (const char* suffix : {"市", "区", "省", "新区"}) {
        // Only the listed suffixes are tried, e.g. "朝阳" matches "朝阳区".
        if (n == k + suffix) return true;
    }
    return false;
}

}  // namespace

ServiceReply AMapService::convert(const SampleData&, const Params& params) {
    if (auto refused = checkRequest(params)) return *refused;
    auto locations = param(params, "locations");
    if (!locations || locations->empty()) return missingParams();
    // An absent or empty coordsys means the input is already GCJ-02; it is only reformatted to six
    // decimals.
    std::string coordsys = param(params, "coordsys").value_or("autonavi");
    if (coordsys.empty()) coordsys = "autonavi";
    if (coordsys != "gps" && coordsys != "autonavi" && coordsys != "baidu") return invalidParams();

    std::string out;
    std::size_t count = 0;
    std::size_t start = 0;
    // Splits on "|" the same way alternatives does, but every part must parse as a coordinate, or
    // the whole request is refused.
    while (start <= locations->size()) {
        auto bar = locations->find('|', start);
        std::string one = locations->substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        auto c = parseCoordinate(one, true);
        // count is only incremented for a parsed point. The 41st point refuses the whole request;
        // no partial list is returned.
        if (!c || ++count > kMaxConvertPoints) return invalidParams();
        kit::LocationCoordinate2D converted = *c;
        if (coordsys == "gps") {
            converted = kit::CoordinateConverter::wgs84ToGcj02(*c);
        } else if (coordsys == "baidu") {
            // BD-09 to GCJ-02.
            constexpr double kXPi = 3.141592653589793 * 3000.0 / 180.0;
            double x = c->longitude - 0.0065, y = c->latitude - 0.006;
            double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kXPi);
            double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kXPi);
            // LocationCoordinate2D is built latitude first, as in districtJson, so z·sin θ is the
            // latitude and z·cos θ the longitude.
            converted = {z * std::sin(theta), z * std::cos(theta)};
        }
        // Results are joined with ";", while the input was split on "|".
        if (!out.empty()) out += ";";
        out += lngLat(converted);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    json reply = ok("ok");
    reply["locations"] = out;
    return jsonReply(reply);
}

ServiceReply AMapService::regeo(const SampleData& data, const Params& params) {
    if (auto refused = checkRequest(params)) return *refused;
    auto location = param(params, "location");
    if (!location || location->empty()) return missingParams();
    auto centre = parseCoordinate(*location, true);
    if (!centre) return invalidParams();
    bool bad = false;
    // The radius defaults to 1000 metres and is capped at 3000; a negative radius is refused.
    auto radius = boundedInteger(params, "radius", 1000, 0, kRegeoMaxRadius, &bad);
    if (bad) return invalidParams();
    // Only the exact value "all" adds POIs and the empty road lists.
    bool all = param(params, "extensions").value_or("base") == "all";

    json regeocode;
    // The nearest place decides the detail of the address. Within kAddressRadius it is a full
    // street address; within kRegionRadius only province, city and district; beyond that every
    // field is empty.
    auto nearest = data.nearest(*centre, true);
    if (nearest && nearest->metres <= kAddressRadius) {
        const SamplePlace& p = *nearest->place;
        json c = regionComponent(p);
        c["streetNumber"] = json{{"street", text(p.inChina() ? p.streetCn : p.streetEn)},
                                 {"number", text(p.numberCn())},
                                 {"location", lngLat(p.gcj02())},
                                 {"direction", direction(bearingDegrees(*centre, p.gcj02()))},
                                 {"distance", fixed(nearest->metres, 4)}};
        regeocode["formatted_address"] = formattedAddress(p);
        regeocode["addressComponent"] = c;
    } else if (nearest && nearest->metres <= kRegionRadius) {
        const SamplePlace& p = *nearest->place;
        std::string city = p.isMunicipality() ? "" : p.cityCn;
        regeocode["formatted_address"] =
            p.inChina() ? p.provinceCn + city + p.districtCn : p.countryCn + p.provinceCn + p.cityCn;
        regeocode["addressComponent"] = regionComponent(p);
    } else {
        regeocode["formatted_address"] = json::array();
        regeocode["addressComponent"] = emptyAddressComponent();
    }
    if (all) {
        json pois = json::array();
        // Only the first kMaxPois hits that within returns are kept.
        for (const auto& hit : data.within(*centre, double(*radius), true)) {
            if (pois.size() >= std::size_t(kMaxPois)) break;
            json item = poi(*hit.place, hit.metres);
            item["direction"] = direction(bearingDegrees(*centre, hit.place->gcj02()));
            pois.push_back(std::move(item));
        }
        regeocode["pois"] = pois;
        regeocode["roads"] = json::array();
        regeocode["roadinters"] = json::array();
        regeocode["aois"] = json::array();
    }
    json reply = ok();
    reply["regeocode"] = regeocode;
    return jsonReply(reply);
}

ServiceReply AMapService::placeText(const SampleData& data, const Params& params) {
    if (auto refused = checkRequest(params)) return *refused;
    auto keywords = alternatives(param(params, "keywords"));
    auto types = alternatives(param(params, "types"));
    // At least one non-blank keyword or type is required.
    if (keywords.empty() && types.empty()) return missingParams();
    bool bad = false;
    auto offset = boundedInteger(params, "offset", 20, 1, kMaxOffset, &bad);
    // offset and page share the bad flag, so either one being wrong refuses the request.
    auto page = boundedInteger(params, "page", 1, 1, 100, &bad);
    if (bad) return invalidParams();
    std::string city = param(params, "city").value_or("");
    bool cityLimit = param(params, "citylimit").value_or("false") == "true";

    struct Ranked {
        const SamplePlace* place;
        bool inCity;
        int score;
    };
    std::vector<Ranked> ranked;
    for (const auto& p : data.places()) {
        if (!typeMatches(p, types)) continue;
        // With types only, every place of a matching type scores 1. With keywords, the best score
        // over all of them counts, and a place no keyword matches is dropped.
        int score = keywords.empty() ? 1 : 0;
        for (const auto& k : keywords) score = std::max(score, matchScore(p, k, true));
        if (score == 0) continue;
        bool inCity = cityMatches(p, city);
        if (cityLimit && !inCity) continue;
        ranked.push_back({&p, inCity, score});
    }
    // The asked city first (without citylimit it only ranks), then the best names.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        // Places in the asked city come first; stable_sort keeps data order among places with
        // equal scores.
        if (a.inCity != b.inCity) return a.inCity;
        return a.score > b.score;
    });
    std::vector<std::pair<const SamplePlace*, std::optional<double>>> hits;
    // Text search has no distance, so each POI's distance is written as [].
    for (const auto& r : ranked) hits.push_back({r.place, std::nullopt});
    return jsonReply(searchReply(pageOf(hits, *offset, *page), hits.size()));
}

ServiceReply AMapService::placeAround(const SampleData& data, const Params& params) {
    if (auto refused = checkRequest(params)) return *refused;
    auto location = param(params, "location");
    if (!location || location->empty()) return missingParams();
    auto centre = parseCoordinate(*location, true);
    if (!centre) return invalidParams();
    bool bad = false;
    // The radius defaults to 3000 metres and is capped at 50000.
    auto radius = boundedInteger(params, "radius", kAroundDefaultRadius, 0, kAroundMaxRadius, &bad);
    auto offset = boundedInteger(params, "offset", 20, 1, kMaxOffset, &bad);
    auto page = boundedInteger(params, "page", 1, 1, 100, &bad);
    if (bad) return invalidParams();
    // Neither keywords nor types are required here; without them every place within the radius is
    // a hit.
    auto keywords = alternatives(param(params, "keywords"));
    auto types = alternatives(param(params, "types"));

    std::vector<std::pair<const SamplePlace*, std::optional<double>>> hits;
    for (const auto& hit : data.within(*centre, double(*radius), true)) {
        if (!typeMatches(*hit.place, types)) continue;
        // Keywords only filter the hits and do not reorder them; hits keep the order that within
        // returns.
        if (!keywords.empty()) {
            int score = 0;
            for (const auto& k : keywords) {
                score = std::max(score, matchScore(*hit.place, k, true));
                // A category word ("餐饮") finds the places of that kind.
                if (kindNamedBy(hit.place->kind, k)) score = std::max(score, 30);
            }
            if (score == 0) continue;
        }
        hits.push_back({hit.place, hit.metres});
    }
    return jsonReply(searchReply(pageOf(hits, *offset, *page), hits.size()));
}

ServiceReply AMapService::geocode(const SampleData& data, const Params& params) {
    if (auto refused = checkRequest(params)) return *refused;
    auto address = param(params, "address");
    if (!address || normalizeName(*address).empty()) return missingParams();
    std::string city = param(params, "city").value_or("");

    // Builds one geocode entry. Level "兴趣点" with withStreet gives the full address; "区县" stops at
    // the district; "市" stops at the city, leaves district as [] and cuts the adcode to its city
    // form ("110105" becomes "110100").
    auto geocodeOf = [](const SamplePlace& p, kit::LocationCoordinate2D at, const std::string& level,
                        bool withStreet) {
        std::string cityText = p.isMunicipality() ? p.provinceCn : p.cityCn;
        return json{{"formatted_address", withStreet ? formattedAddress(p)
                                                     : p.provinceCn + (p.isMunicipality() ? "" : p.cityCn) +
                                                           (level == "区县" ? p.districtCn : "")},
                    {"country", text(p.countryCn)},
                    {"province", text(p.provinceCn)},
                    {"citycode", text(p.citycode)},
                    {"city", text(cityText)},
                    {"district", level == "市" ? json::array() : text(p.districtCn)},
                    {"township", json::array()},
                    {"neighborhood", json{{"name", json::array()}, {"type", json::array()}}},
                    {"building", json{{"name", json::array()}, {"type", json::array()}}},
                    {"adcode", text(level == "市" && p.adcode.size() == 6 ? p.adcode.substr(0, 4) + "00" : p.adcode)},
                    {"street", withStreet ? text(p.inChina() ? p.streetCn : p.streetEn) : json::array()},
                    {"number", withStreet ? text(p.numberCn()) : json::array()},
                    {"location", lngLat(at)},
                    {"level", level}};
    };

    json geocodes = json::array();
    std::vector<std::pair<int, const SamplePlace*>> matches;
    for (const auto& p : data.places()) {
        if (!cityMatches(p, city)) continue;
        int score = matchScore(p, *address, true);
        std::string street = normalizeName(p.streetLineCn());
        // A place that matchScore misses still scores 40 when it has a house number and the
        // normalized address contains its normalized street line.
        if (score == 0 && !p.number.empty() && normalizeName(*address).find(street) != std::string::npos) score = 40;
        if (score > 0) matches.push_back({score, &p});
    }
    // Highest score first, with data order kept among ties. Every matching place is returned, not
    // only the best.
    std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [score, p] : matches) geocodes.push_back(geocodeOf(*p, p->gcj02(), "兴趣点", true));

    if (geocodes.empty()) {
        // No place: a district or city the address names, at the middle of its sample places.
        std::string q = normalizeName(*address);
        // Districts are tried before cities, so an address naming both resolves to the district;
        // the first level with any hit wins.
        for (const std::string level : {"区县", "市"}) {
            bool byDistrict = level == "区县";
            double lat = 0, lng = 0;
            int n = 0;
            const SamplePlace* first = nullptr;  // the area is the one the first match names
            for (const auto& p : data.places()) {
                if (!p.inChina() || !cityMatches(p, city)) continue;
                std::string name = normalizeName(byDistrict ? p.districtCn : p.cityCn);
                if (name.empty() || q.find(name) == std::string::npos) continue;
                // After the first match, only places in the same area are averaged: the same
                // adcode for a district, the same Chinese city name for a city.
                if (first && (byDistrict ? first->adcode != p.adcode : first->cityCn != p.cityCn)) continue;
                if (!first) first = &p;
                auto c = p.gcj02();
                lat += c.latitude;
                lng += c.longitude;
                ++n;
            }
            if (first) {
                // n is at least one whenever first is set, because the loop sets first in the same
                // pass that increments n.
                geocodes.push_back(geocodeOf(*first, {lat / n, lng / n}, level, false));
                break;
            }
        }
    }
    json reply = ok();
    reply["count"] = std::to_string(geocodes.size());
    reply["geocodes"] = geocodes;
    return jsonReply(reply);
}

ServiceReply AMapService::district(const SampleData& data, const Params& params) {
    if (auto refused = checkRequest(params)) return *refused;
    bool bad = false;
    // subdistrict defaults to 1 and is capped at 3; negative values are refused.
    auto depth = boundedInteger(params, "subdistrict", 1, 0, 3, &bad);
    if (bad) return invalidParams();
    std::string keywords = param(params, "keywords").value_or("");

    DistrictTree tree = buildTree(data);
    json districts = json::array();
    // With no usable Chinese sample places the tree is empty, and tree.nodes.at(root) would throw,
    // so nothing is listed.
    if (!tree.nodes.empty()) {
        // Blank keywords return the whole tree from the country node. Otherwise every matching
        // node is returned in adcode order (nodes is a map), each expanded to the requested depth.
        if (normalizeName(keywords).empty()) {
            districts.push_back(districtJson(tree, tree.nodes.at(tree.root), *depth));
        } else {
            for (const auto& [adcode, node] : tree.nodes)
                if (districtMatches(node, keywords)) districts.push_back(districtJson(tree, node, *depth));
        }
    }
    json reply = ok();
    reply["count"] = std::to_string(districts.size());
    reply["suggestion"] = json{{"keywords", json::array()}, {"cities", json::array()}};
    reply["districts"] = districts;
    return jsonReply(reply);
}

}  // namespace devserver
