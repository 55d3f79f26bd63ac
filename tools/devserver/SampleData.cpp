/*
 * Loads the sample places from JSON into an immutable SampleData and answers distance queries over
 * them. load() reads the file, parse() validates every place and builds the list, and load() then
 * attaches an optional deals.json through withDeals(), which returns a changed copy instead of
 * modifying the shared object. within() and nearest() scan every place with the haversine
 * distanceMetres, measuring to GCJ-02 positions when asked. SamplePlace's helpers format house
 * numbers and street lines for each language.
 */
#include "devserver/SampleData.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "kit/location/CoordinateConverter.h"

namespace devserver {

namespace {

// With this radius, one degree of latitude comes to about 111,195 m.
constexpr double kEarthRadius = 6371008.8;  // metres, mean radius
constexpr double kPi = 3.141592653589793;

double radians(double degrees) { return degrees * kPi / 180.0; }

// Missing keys and non-string values both read as "", so an optional text field never fails a
// load.
std::string text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return "";
    return it->get<std::string>();
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

kit::LocationCoordinate2D SamplePlace::gcj02() const {
    // The conversion runs on every call, so a gcj query converts each place anew.
    return kit::CoordinateConverter::wgs84ToGcj02(wgs84());
}

std::string SamplePlace::streetLineEn() const {
    if (number.empty()) return streetEn;
    return number + " " + streetEn;
}

std::string SamplePlace::numberCn() const {
    if (!inChina() || number.empty()) return number;
    const std::string lane = "Lane ";
    // rfind from position 0 is a prefix test: "Lane 181" becomes "181弄", and only a trailing "A"
    // gets the prefixed form.
    if (number.rfind(lane, 0) == 0) return number.substr(lane.size()) + "弄";
    if (endsWith(number, "A")) return "甲" + number.substr(0, number.size() - 1) + "号";
    return number + "号";
}

std::string SamplePlace::streetLineCn() const {
    if (!inChina()) return streetLineEn();
    // There is no space between street and number, and a missing streetCn falls back to the
    // English street followed by the Chinese number.
    return (streetCn.empty() ? streetEn : streetCn) + numberCn();
}

std::shared_ptr<const SampleData> SampleData::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string why;
    auto data = parse(buffer.str(), &why);
    if (!data && error) *error = path + ": " + why;
    if (!data) return data;
    // The deals service's offers live next to the places.
    std::string dealsPath = path.substr(0, path.find_last_of('/') + 1) + "deals.json";
    std::ifstream deals(dealsPath, std::ios::binary);
    // A missing deals file is not an error, but a present, invalid one fails the whole load with
    // nullptr even though the places parsed.
    if (!deals) return data;
    std::ostringstream dealsText;
    dealsText << deals.rdbuf();
    auto withDeals = data->withDeals(dealsText.str(), &why);
    if (!withDeals && error) *error = dealsPath + ": " + why;
    return withDeals;
}

std::shared_ptr<const SampleData> SampleData::withDeals(const std::string& text, std::string* error) const {
    auto fail = [&](const std::string& why) -> std::shared_ptr<const SampleData> {
        if (error) *error = why;
        return nullptr;
    };
    // With allow_exceptions false, malformed text yields a discarded value instead of throwing.
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return fail("not a JSON object");
    auto list = root.find("deals");
    if (list == root.end() || !list->is_array()) return fail("no \"deals\" array");
    // Every deal and every rdplocs entry is validated before anything is copied, so a bad file
    // leaves this object unchanged; coordinates must be numbers within ±90 and ±180.
    for (const auto& deal : *list) {
        if (!deal.is_object() || !deal.contains("mname") || !deal["mname"].is_string())
            return fail("a deal without a merchant name");
        auto places = deal.find("rdplocs");
        if (places == deal.end() || !places->is_array()) return fail("a deal without an \"rdplocs\" array");
        for (const auto& p : *places) {
            if (!p.is_object() || !p.contains("lat") || !p.contains("lng") || !p["lat"].is_number() ||
                !p["lng"].is_number() || std::fabs(p["lat"].get<double>()) > 90 ||
                std::fabs(p["lng"].get<double>()) > 180)
                return fail("a deal's place without usable coordinates");
        }
    }
    // The copy holds its own places, so PlaceHit pointers into it differ from those into the
    // original, which stays valid for readers still holding it.
    auto copy = std::make_shared<SampleData>(*this);
    copy->deals_ = *list;
    return copy;
}

std::shared_ptr<const SampleData> SampleData::parse(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<const SampleData> {
        if (error) *error = why;
        return nullptr;
    };
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return fail("not a JSON object");
    auto list = root.find("places");
    if (list == root.end() || !list->is_array()) return fail("no \"places\" array");

    auto data = std::make_shared<SampleData>();
    for (const auto& item : *list) {
        if (!item.is_object()) return fail("a place that is not an object");
        SamplePlace p;
        auto id = item.find("id");
        auto lat = item.find("latitude");
        auto lng = item.find("longitude");
        if (id == item.end() || !id->is_number_integer()) return fail("a place without an integer id");
        p.id = id->get<long>();
        if (lat == item.end() || lng == item.end() || !lat->is_number() || !lng->is_number())
            return fail("place " + std::to_string(p.id) + " has no numeric coordinates");
        p.latitude = lat->get<double>();
        p.longitude = lng->get<double>();
        if (!p.wgs84().isValid()) return fail("place " + std::to_string(p.id) + " has coordinates out of range");
        p.kind = devserver::text(item, "kind");
        p.nameEn = devserver::text(item, "nameEn");
        p.nameCn = devserver::text(item, "nameCn");
        if (p.nameEn.empty() && p.nameCn.empty()) return fail("place " + std::to_string(p.id) + " has no name");
        // Each name stands in for the other, so later code can use nameEn or nameCn without
        // checking for empty.
        if (p.nameEn.empty()) p.nameEn = p.nameCn;
        if (p.nameCn.empty()) p.nameCn = p.nameEn;
        p.number = devserver::text(item, "number");
        p.streetEn = devserver::text(item, "streetEn");
        p.streetCn = devserver::text(item, "streetCn");
        p.districtEn = devserver::text(item, "districtEn");
        p.districtCn = devserver::text(item, "districtCn");
        p.cityEn = devserver::text(item, "cityEn");
        p.cityCn = devserver::text(item, "cityCn");
        p.provinceEn = devserver::text(item, "provinceEn");
        p.provinceCn = devserver::text(item, "provinceCn");
        p.provinceShort = devserver::text(item, "provinceShort");
        p.countryEn = devserver::text(item, "countryEn");
        p.countryCn = devserver::text(item, "countryCn");
        p.countryCode = devserver::text(item, "countryCode");
        p.postcode = devserver::text(item, "postcode");
        p.adcode = devserver::text(item, "adcode");
        p.citycode = devserver::text(item, "citycode");
        auto hot = item.find("hot");
        // Only a JSON true marks a place hot; the string "true" or the number 1 does not.
        p.hot = hot != item.end() && hot->is_boolean() && hot->get<bool>();
        // A duplicate id fails the whole parse; byId scans the places kept so far.
        if (data->byId(p.id)) return fail("place id " + std::to_string(p.id) + " appears twice");
        data->places_.push_back(std::move(p));
    }
    return data;
}

const SamplePlace* SampleData::byId(long id) const {
    for (const auto& p : places_)
        if (p.id == id) return &p;
    return nullptr;
}

std::vector<PlaceHit> SampleData::within(kit::LocationCoordinate2D centre, double radius, bool gcj) const {
    std::vector<PlaceHit> hits;
    for (const auto& p : places_) {
        double d = distanceMetres(centre, gcj ? p.gcj02() : p.wgs84());
        if (d <= radius) hits.push_back({&p, d});
    }
    // stable_sort keeps the JSON file's order among places at equal distances.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const PlaceHit& a, const PlaceHit& b) { return a.metres < b.metres; });
    return hits;
}

std::optional<PlaceHit> SampleData::nearest(kit::LocationCoordinate2D centre, bool gcj) const {
    std::optional<PlaceHit> best;
    for (const auto& p : places_) {
        double d = distanceMetres(centre, gcj ? p.gcj02() : p.wgs84());
        // The strict < keeps the first of several equally near places, and an empty list leaves
        // best empty, giving nullopt.
        if (!best || d < best->metres) best = PlaceHit{&p, d};
    }
    return best;
}

double distanceMetres(kit::LocationCoordinate2D a, kit::LocationCoordinate2D b) {
    double dLat = radians(b.latitude - a.latitude);
    double dLng = radians(b.longitude - a.longitude);
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(radians(a.latitude)) * std::cos(radians(b.latitude)) * std::sin(dLng / 2) *
                   std::sin(dLng / 2);
    // min clamps sqrt(h) to 1, so rounding near antipodal points cannot push asin out of its
    // domain. For (0,0) to (1,0): h = sin²(0.0087266) ≈ 7.6e-5, sqrt ≈ 0.0087266, and 2 × R × asin
    // gives ≈ 111,195 m.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

double bearingDegrees(kit::LocationCoordinate2D a, kit::LocationCoordinate2D b) {
    double phi1 = radians(a.latitude), phi2 = radians(b.latitude);
    double dLng = radians(b.longitude - a.longitude);
    double y = std::sin(dLng) * std::cos(phi2);
    double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLng);
    double deg = std::atan2(y, x) * 180.0 / kPi;
    // atan2 gives values in (-180, 180], and adding 360 before fmod maps them into [0, 360): due
    // west, -90, becomes 270, and due north, 0, gives 360 mod 360 = 0.
    return std::fmod(deg + 360.0, 360.0);
}

}  // namespace devserver
