#pragma once
// The sample places every service of the development server answers from,
// read from one JSON file (resources/sample/places.json by default).
//
// Coordinates are stored in WGS-84. Services that speak the GCJ-02 map
// datum (the AMap ones) convert them with gcj02(); the others (Google,
// Nominatim and the own server's place lists) answer them as they are.
//
// Immutable after loading, so any number of request threads may read it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/location/GeoLocation.h"

namespace devserver {

struct SamplePlace {
    long id = 0;
    std::string kind;  // landmark, park, museum, station, ... (see PlaceKinds)
    std::string nameEn, nameCn;
    double latitude = 0, longitude = 0;  // WGS-84
    std::string number;                  // house number: "4", "13A", "Lane 181", or ""
    std::string streetEn, streetCn;
    std::string districtEn, districtCn;  // district in China, suburb in Australia
    std::string cityEn, cityCn;
    std::string provinceEn, provinceCn, provinceShort;
    std::string countryEn, countryCn, countryCode;  // countryCode: ISO 3166 alpha-2, upper case
    std::string postcode;
    std::string adcode, citycode;  // AMap administrative and telephone codes; "" outside China
    bool hot = false;              // listed by the own server's hot list

    bool inChina() const { return countryCode == "CN"; }
    // A municipality (Beijing, Shanghai) is its own province.
    bool isMunicipality() const { return inChina() && cityCn == provinceCn; }
    kit::LocationCoordinate2D wgs84() const { return {latitude, longitude}; }
    kit::LocationCoordinate2D gcj02() const;

    // "4 Jingshan Front Street" / "Jingshan Front Street" when there is no number.
    std::string streetLineEn() const;
    // The house number as Chinese addresses write it: "4号", "181弄", "甲13号"
    // ("" when there is none, the English form outside China).
    std::string numberCn() const;
    // "景山前街4号", "太仓路181弄", "毛家湾胡同甲13号"; the English line outside China.
    std::string streetLineCn() const;
};

// Reverse geocoders answer the nearest place's own address within
// kAddressRadius of the asked point, only its city and district within
// kRegionRadius, and nothing farther out.
constexpr double kAddressRadius = 3000;  // metres
constexpr double kRegionRadius = 60000;  // metres

// A place with its distance from a search centre.
struct PlaceHit {
    const SamplePlace* place = nullptr;
    double metres = 0;
};

class SampleData {
public:
    // nullptr with a message in *error when the file is missing, is not
    // JSON, or holds a place without a name or with unusable coordinates.
    static std::shared_ptr<const SampleData> load(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<const SampleData> parse(const std::string& text, std::string* error = nullptr);

    const std::vector<SamplePlace>& places() const { return places_; }
    // The deals service's sample offers (DealsService.h), read by load()
    // from "deals.json" next to the places file when there is one.
    const nlohmann::json& deals() const { return deals_; }
    // A copy of this data with the offers of a deals file's text; nullptr
    // with a message in *error when the text is not a valid deals file.
    std::shared_ptr<const SampleData> withDeals(const std::string& text, std::string* error = nullptr) const;
    const SamplePlace* byId(long id) const;

    // Places within radius metres of centre, nearest first (ties by id).
    // gcj: the centre is in GCJ-02 and distances are measured to the places'
    // GCJ-02 positions; otherwise both are WGS-84.
    std::vector<PlaceHit> within(kit::LocationCoordinate2D centre, double radius, bool gcj) const;
    // The nearest place (nullopt when there are none).
    std::optional<PlaceHit> nearest(kit::LocationCoordinate2D centre, bool gcj) const;

private:
    std::vector<SamplePlace> places_;
    nlohmann::json deals_ = nlohmann::json::array();
};

// Great-circle distance in metres (haversine, mean Earth radius).
double distanceMetres(kit::LocationCoordinate2D a, kit::LocationCoordinate2D b);
// Initial bearing from a to b in degrees, 0 = north, clockwise, in [0, 360).
double bearingDegrees(kit::LocationCoordinate2D a, kit::LocationCoordinate2D b);

}  // namespace devserver
