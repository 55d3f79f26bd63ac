#pragma once
// Requests and replies of the AMap search client (AMapSearchClient.h).
// Texts the service left out or gave as an empty list read as "".

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct AMapGeoPoint {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const AMapGeoPoint&) const = default;
};

enum class AMapSearchType {
    PlaceKeyword = 2,  // place search by keyword in cities
    PlaceAround = 3,   // place search around a point
    Geocode = 5,
    ReGeocode = 6,
    District = 7,
};

// Requests are shared objects: callers may keep and reuse one, and the
// client hands the same object back with its answer. The values are read
// when the search is sent.
struct AMapSearchRequest {
    virtual ~AMapSearchRequest() = default;
    AMapSearchType searchType = AMapSearchType::PlaceKeyword;
    // For logs: the request's kind and fields.
    virtual std::string description() const = 0;
};

struct AMapReGeocodeSearchRequest : AMapSearchRequest {
    AMapReGeocodeSearchRequest() { searchType = AMapSearchType::ReGeocode; }
    std::optional<AMapGeoPoint> location;
    int radius = 1000;              // metres, the service takes 0 ... 3000
    bool requireExtension = false;  // true: points of interest and roads too
    std::string description() const override;
};

struct AMapPlaceSearchRequest : AMapSearchRequest {
    AMapPlaceSearchRequest() { searchType = AMapSearchType::PlaceKeyword; }
    std::string keywords;
    std::vector<std::string> city;          // city names or codes; the first is sent
    std::optional<AMapGeoPoint> location;   // the centre of a PlaceAround search
    int radius = 3000;                      // metres, PlaceAround only
    std::string types;                      // category codes or names, "|"-separated
    int offset = 20;                        // results per page
    int page = 1;
    bool requireExtension = false;
    std::string description() const override;
};

struct AMapGeocodeSearchRequest : AMapSearchRequest {
    AMapGeocodeSearchRequest() { searchType = AMapSearchType::Geocode; }
    std::string address;
    std::string city;
    std::string description() const override;
};

struct AMapDistrictSearchRequest : AMapSearchRequest {
    AMapDistrictSearchRequest() { searchType = AMapSearchType::District; }
    std::string keywords;
    bool requireExtension = false;  // true: boundary lines too
    int subdistrict = 1;            // levels of sub-districts to list
    std::string description() const override;
};

struct AMapPOI {
    std::string uid;
    std::string name;
    std::string type;
    std::string typecode;
    std::optional<AMapGeoPoint> location;  // none when the reply had no usable one
    std::string address;
    std::string tel;
    std::string postcode;
    std::string province;
    std::string city;
    std::string district;
    std::string citycode;
    std::string adcode;
    long distance = 0;  // metres from the search centre; 0 when not given
    double match = 0;   // relevance; the web service does not rate, so 0
};

struct AMapStreetNumber {
    std::string street;
    std::string number;
    std::optional<AMapGeoPoint> location;
    std::string direction;
    long distance = 0;
};

struct AMapAddressComponent {
    std::string country;
    std::string province;
    std::string city;  // "" for the municipalities, whose name is the province
    std::string district;
    std::string township;
    std::string neighborhood;
    std::string building;
    std::string citycode;  // telephone area code, "010"
    std::string adcode;    // administrative code, "110105"
    AMapStreetNumber streetNumber;
};

struct AMapReGeocode {
    std::string formattedAddress;
    AMapAddressComponent addressComponent;
    std::vector<AMapPOI> pois;
};

struct AMapReGeocodeSearchResponse {
    // None when the service answered without a result.
    std::optional<AMapReGeocode> regeocode;
};

struct AMapPlaceSearchResponse {
    long count = 0;
    std::vector<AMapPOI> pois;
};

struct AMapGeocode {
    std::string formattedAddress;
    std::string province;
    std::string city;
    std::string district;
    std::string citycode;
    std::string adcode;
    std::string level;
    std::optional<AMapGeoPoint> location;
};

struct AMapGeocodeSearchResponse {
    long count = 0;
    std::vector<AMapGeocode> geocodes;
};

struct AMapDistrict {
    std::string adcode;
    std::string citycode;
    std::string name;
    std::string level;
    std::optional<AMapGeoPoint> center;
    std::vector<AMapDistrict> districts;
};

struct AMapDistrictSearchResponse {
    long count = 0;
    std::vector<AMapDistrict> districts;
};

}  // namespace kit
