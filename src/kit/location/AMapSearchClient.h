#pragma once
// The AMap search client: reverse geocode, place search (by keyword or
// around a point), geocode and district search through the AMap web
// service's REST API (v3), answered through a delegate.
//
// Settings read at each search:
//   services.amap.restBase  the service's base address (required), e.g.
//                           "https://restapi.amap.example"; requests go to
//                           <base>/v3/geocode/regeo, /v3/place/text,
//                           /v3/place/around, /v3/geocode/geo and
//                           /v3/config/district
//   services.amap.key       the web-service key (required; never logged)
//
// Every search ends in exactly one delegate call on the main run loop: its
// ...Done callback with the reply, or searchRequestDidFail with an error of
// kErrorDomain whose code is the service's "infocode" and whose text is the
// service's "info" (such as "INVALID_USER_KEY"); a transport failure gives
// the transport's code and text, an unreadable reply kInvalidResponse.
// The delegate is held weakly; cancelAllRequests() and the client's
// destruction drop every pending answer.

#include <memory>
#include <optional>
#include <string>

#include "kit/location/AMapSearchTypes.h"
#include "kit/location/LocationError.h"
#include "kit/location/ServiceRequests.h"

namespace kit {

class AMapSearchClient;

class AMapSearchDelegate {
public:
    virtual ~AMapSearchDelegate() = default;
    virtual void onReGeocodeSearchDone(const std::shared_ptr<AMapReGeocodeSearchRequest>&,
                                       const AMapReGeocodeSearchResponse&) {}
    virtual void onPlaceSearchDone(const std::shared_ptr<AMapPlaceSearchRequest>&,
                                   const AMapPlaceSearchResponse&) {}
    virtual void onGeocodeSearchDone(const std::shared_ptr<AMapGeocodeSearchRequest>&,
                                     const AMapGeocodeSearchResponse&) {}
    virtual void onDistrictSearchDone(const std::shared_ptr<AMapDistrictSearchRequest>&,
                                      const AMapDistrictSearchResponse&) {}
    virtual void searchRequestDidFail(const std::shared_ptr<AMapSearchRequest>&, const LocationError&) {}
};

class AMapSearchClient : public std::enable_shared_from_this<AMapSearchClient> {
public:
    static constexpr const char* kErrorDomain = "AMapSearchErrorDomain";
    // Code and text of a reply that is not the service's JSON envelope.
    static constexpr int kInvalidResponse = 1900;
    static constexpr const char* kInvalidResponseText = "INVALID_RESPONSE";
    // The service's own code and text for a missing or wrong key.
    static constexpr int kInvalidUserKey = 10001;
    static constexpr const char* kInvalidUserKeyText = "INVALID_USER_KEY";

    static std::shared_ptr<AMapSearchClient> create(std::weak_ptr<AMapSearchDelegate> delegate = {});

    void setDelegate(std::weak_ptr<AMapSearchDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AMapSearchDelegate> delegate() const { return delegate_.lock(); }

    void searchReGeocode(const std::shared_ptr<AMapReGeocodeSearchRequest>& request);
    // PlaceAround requests (with a location) go to the around search, all
    // others to the keyword search.
    void searchPlace(const std::shared_ptr<AMapPlaceSearchRequest>& request);
    void searchGeocode(const std::shared_ptr<AMapGeocodeSearchRequest>& request);
    void searchDistrict(const std::shared_ptr<AMapDistrictSearchRequest>& request);
    void cancelAllRequests() { requests_.cancelAll(); }
    std::size_t pendingRequests() const { return requests_.pending(); }

    // Reply readers: the reply, or nullopt with *error set.
    static std::optional<AMapReGeocodeSearchResponse> parseReGeocode(const std::string& body,
                                                                     LocationError* error);
    static std::optional<AMapPlaceSearchResponse> parsePlace(const std::string& body,
                                                             LocationError* error);
    static std::optional<AMapGeocodeSearchResponse> parseGeocode(const std::string& body,
                                                                 LocationError* error);
    static std::optional<AMapDistrictSearchResponse> parseDistrict(const std::string& body,
                                                                   LocationError* error);

private:
    AMapSearchClient() = default;
    template <typename Request, typename Response>
    void send(const std::shared_ptr<Request>& request, const std::string& path,
              ServiceRequests::Parameters params,
              std::optional<Response> (*parse)(const std::string&, LocationError*),
              void (AMapSearchDelegate::*done)(const std::shared_ptr<Request>&, const Response&));
    void fail(const std::shared_ptr<AMapSearchRequest>& request, const LocationError& error);

    std::weak_ptr<AMapSearchDelegate> delegate_;
    ServiceRequests requests_;
};

}  // namespace kit
