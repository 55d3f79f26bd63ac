#pragma once
// The Google geocoder of the Google map kit: reverse geocoding of a
// coordinate through the Google Geocoding web service.
//
// Settings read at each request:
//   services.google.geocodeBase  the service's base address (required), e.g.
//                                "https://maps.googleapis.example"; requests
//                                go to <base>/maps/api/geocode/json
//   services.google.key          the API key (required; never logged)
//
// Each request completes exactly once, on the main run loop, with either a
// response (possibly without results: the service found nothing) and no
// error, or no response and an error of kErrorDomain (the service's status,
// such as "REQUEST_DENIED", with its error_message as the text; a transport
// failure; or kInvalidResponse for a reply that cannot be read).
// cancel() and the geocoder's destruction drop pending answers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/GeoLocation.h"
#include "kit/location/LocationError.h"
#include "kit/location/ServiceRequests.h"

namespace kit {

struct GoogleAddress {
    LocationCoordinate2D coordinate;
    std::optional<std::string> thoroughfare;
    std::optional<std::string> locality;
    std::optional<std::string> subLocality;
    std::optional<std::string> administrativeArea;
    std::optional<std::string> postalCode;
    std::optional<std::string> country;
    // The formatted address in lines: the part before its first comma, then
    // the rest (one line when there is no comma).
    std::vector<std::string> lines;
};

struct GoogleReverseGeocodeResponse {
    std::vector<GoogleAddress> results;
    const GoogleAddress* firstResult() const { return results.empty() ? nullptr : &results.front(); }
};

class GoogleGeocoder : public std::enable_shared_from_this<GoogleGeocoder> {
public:
    static constexpr const char* kErrorDomain = "GoogleGeocoderErrorDomain";
    enum Code { kInvalidResponse = 1, kServiceError = 2, kNotConfigured = 3 };
    using Handler = std::function<void(const std::optional<GoogleReverseGeocodeResponse>& response,
                                       const std::optional<LocationError>& error)>;

    static std::shared_ptr<GoogleGeocoder> create();

    void reverseGeocodeCoordinate(const LocationCoordinate2D& coordinate, Handler handler);
    void cancel() { requests_.cancelAll(); }

    // Reads a reply body: the response, or nullopt with *error set.
    static std::optional<GoogleReverseGeocodeResponse> parseReply(const std::string& body,
                                                                  LocationError* error);

private:
    GoogleGeocoder() = default;
    ServiceRequests requests_;
};

}  // namespace kit
