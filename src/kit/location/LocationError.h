#pragma once
// An error of the location services and of the map web-service clients: a
// domain, a code and the text shown or logged for it.
//
// Domains and codes:
//   LocationError::kDomain ("kCLErrorDomain"): device and system geocoder;
//     codes 0 location unknown, 1 denied, 2 network, 8 no geocoding result,
//     10 geocoding cancelled.
//   "AMapSearchErrorDomain": AMap web service; the code is the reply's
//     "infocode" (or a transport code), the text the reply's "info".
//   "GoogleGeocoderErrorDomain": Google Geocoding web service.

#include <string>

namespace kit {

struct LocationError {
    static constexpr const char* kDomain = "kCLErrorDomain";
    enum Code {
        LocationUnknown = 0,
        Denied = 1,
        Network = 2,
        GeocodeFoundNoResult = 8,
        GeocodeCanceled = 10,
    };

    std::string domain = kDomain;
    int code = 0;
    std::string localizedDescription;

    // An error of kDomain with the platform's text for the code.
    static LocationError platform(int code);

    // "Error Domain=<domain> Code=<code> "<text>"", as "%@" prints an error.
    std::string description() const;
    bool operator==(const LocationError&) const = default;
};

}  // namespace kit
