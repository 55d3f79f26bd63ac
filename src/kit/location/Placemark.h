#pragma once
// A reverse-geocoded place as the system geocoder answers it: named parts
// (absent when the service gave none, which is not the same as "") and the
// address dictionary with the keys "Name", "Thoroughfare", "SubThoroughfare",
// "Street", "SubLocality", "City", "SubAdministrativeArea", "State", "ZIP",
// "Country", "CountryCode" (texts, present only when known) and
// "FormattedAddressLines" (an array of texts).

#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/location/GeoLocation.h"

namespace kit {

struct Placemark {
    LocationCoordinate2D coordinate;
    std::optional<std::string> name;
    std::optional<std::string> thoroughfare;           // street name
    std::optional<std::string> subThoroughfare;        // house number
    std::optional<std::string> locality;               // city
    std::optional<std::string> subLocality;            // district
    std::optional<std::string> administrativeArea;     // state or province
    std::optional<std::string> subAdministrativeArea;  // county
    std::optional<std::string> postalCode;
    std::optional<std::string> country;
    std::optional<std::string> isoCountryCode;
    Value addressDictionary = Value(Dictionary{});
};

}  // namespace kit
