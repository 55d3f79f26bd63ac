#pragma once
// The system reverse geocoder: turns a coordinate into placemarks through a
// Nominatim-compatible reverse-geocoding web service.
//
// Settings read at each request:
//   services.nominatim.base   the service's base address (required), e.g.
//                             "https://nominatim.example.org"; the request
//                             goes to <base>/reverse
//   services.nominatim.email  optional contact address sent with requests
// The answer's language follows the device's first preferred language
// unless setLanguage() chose one.
//
// Each request completes exactly once, on the main run loop, with either at
// least one placemark and no error, or no placemark and an error of
// LocationError::kDomain: 8 (no result) when the service found nothing,
// 2 (network) for a transport failure or a reply that cannot be read.
// cancelGeocode() drops every pending answer (its completion never runs);
// so does the geocoder's destruction.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/GeoLocation.h"
#include "kit/location/LocationError.h"
#include "kit/location/Placemark.h"
#include "kit/location/ServiceRequests.h"

namespace kit {

class ReverseGeocoder : public std::enable_shared_from_this<ReverseGeocoder> {
public:
    using Completion = std::function<void(const std::vector<Placemark>& placemarks,
                                          const std::optional<LocationError>& error)>;

    static std::shared_ptr<ReverseGeocoder> create();

    void reverseGeocodeLocation(const LocationCoordinate2D& coordinate, Completion completion);
    void cancelGeocode();
    bool isGeocoding() const { return requests_.pending() > 0; }
    void setLanguage(std::optional<std::string> language) { language_ = std::move(language); }

    // Reads a reply body. On failure: no placemark and *error set.
    static std::vector<Placemark> parseReply(const std::string& body,
                                             const LocationCoordinate2D& requested,
                                             std::optional<LocationError>* error);

private:
    ReverseGeocoder() = default;
    ServiceRequests requests_;
    std::optional<std::string> language_;
};

}  // namespace kit
