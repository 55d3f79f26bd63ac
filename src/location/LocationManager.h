#pragma once
// The place-picker position service: turns the device's position into a
// list of nearby places, and answers keyword searches.
//
// Two roads, chosen by the user's first preferred language:
// - "zh-Hans" / "zh-Hans-CN", the AMap road: a device fix is converted from
//   WGS-84 to GCJ-02 by the AMap coordinate-conversion web service, the
//   converted position is reverse-geocoded by the AMap search client and
//   every point of interest of the reply becomes a place record;
// - any other language, the Google road: the raw fix is reverse-geocoded by
//   the system geocoder (its record becomes the default place) and the
//   Google Places web service is asked for the places nearby. A fix the
//   geocoder gives no placemark for (found nothing, or failed) ends the
//   attempt with locationFoundNothing.
// Keyword searches take the same road split (AMap place search or Google
// Places text search). Results, refusals and failures go to one delegate.
//
// The shared status flag (LocationStatusManager) is 0 while a conversion or
// its reverse geocode is in flight on any instance; fixes that arrive then
// are ignored. A start, a close, a device failure, a search failure, a
// conversion failure and every reverse-geocode reply set it back to 1.
//
// Settings (read at each request, never logged):
//   services.amap.convertBase  base address of the conversion service, e.g.
//                              "http://restapi.amap.example"; the request goes
//                              to <base>/v3/assistant/coordinate/convert
//   services.amap.key          the AMap web-service key
//   services.amap.restBase     (the AMap search client's base address)
//   services.google.placesBase (the Places client's base address)
//   services.google.key        the Google Places key
//
// Main thread only. Instances are shared objects (create / sharedInstance)
// because the device manager, the search client and the requests point back
// at them weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/location/AMapSearchClient.h"
#include "kit/location/DeviceLocationManager.h"
#include "kit/location/GeoLocation.h"
#include "kit/location/ReverseGeocoder.h"
#include "kit/location/ServiceRequests.h"
#include "location/LocationManagerDelegate.h"
#include "location/LocationManagerServer.h"
#include "location/LocationTool.h"
#include "shell/QVCustomerSettingAreaItem.h"
#include "kit/net/HttpTask.h"

class LocationManager : public kit::DeviceLocationManagerDelegate,
                        public LocationManagerServerDelegate,
                        public kit::AMapSearchDelegate,
                        public std::enable_shared_from_this<LocationManager> {
public:
    using Place = std::shared_ptr<QVCustomerSettingAreaItem>;
    using PlaceList = std::vector<Place>;

    // The instance both place pickers share, made on first use (a
    // kit::SharedInstance).
    static std::shared_ptr<LocationManager> sharedInstance();
    // A private instance (the search overlay, the home-screen service).
    static std::shared_ptr<LocationManager> create();
    ~LocationManager() override;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Prepares the instance before use: new empty lists, no default place, a
    // new transform tool and hidden locator (which stays idle).
    void initLocationManager();
    bool isLocationServerEnable() const;
    bool isLocationFinished() const { return isLocationFinished_; }
    bool isMapABCReverseOffset() const { return isMapABCReverseOffset_; }
    // Starts an attempt: this instance becomes the device manager's delegate
    // (again, after a stop), updates start. Always answers false.
    bool startLocationManager();
    kit::LocationCoordinate2D getDefaultLocationCoordinate() const;
    // Stops updates and detaches from the device manager, which is kept.
    void stopLocationManager();
    // Drops the search client and its reverse-geocode request.
    void closeMapABCSearchManager();
    // Re-attaches to an existing device manager and starts its updates.
    void beginLocationManager();
    // Cancels everything: nothing more is reported for the current attempt.
    void closeLocationManager();
    void setIsUpdateLocationAddress(bool on) { isUpdateLocationAddress_ = on; }
    bool isRoadAddress() const { return isRoadAddress_; }
    Place getDefaultLocationLcModel() const { return defaultLCModel_; }
    // Sends a conversion request for the fix, only while the shared flag is 0.
    void startedReverseGeoderByMapABC(const kit::GeoLocation& location);
    // Sets the shared flag to 0 and sends a conversion request (retry).
    void startedReverseGeoderBylatitude(double latitude, double longitude);
    void deleteLastLatitude();
    // AMap reverse geocode of an already converted position (texts read as
    // 32-bit floats); the shared flag is not touched. Every reply ends the
    // lookup: locationFinished with the places, or locationFoundNothing.
    void getLactionInfo(const std::string& latitude, const std::string& longitude);
    // Keyword search; the answer is locationSearchPoiFinished, a failure
    // locationSearchPoiFailed (on the AMap road after locationMapABCFailed).
    void searchPoiByKeyword(const std::string& keyword);
    kit::LocationCoordinate2D getLocationCoordinate() const { return coordinate_; }
    kit::LocationCoordinate2D getLocationOffsetCoordinate() const { return offsetCoordinate_; }
    // The live lists (not copies).
    std::shared_ptr<PlaceList> getLocationPoiArray() const { return poiMutableArray_; }
    std::shared_ptr<PlaceList> getLocationSearchPoiArray() const { return poiSearchMutableArray_; }
    void deleteLocationInfo();
    Place defaultLCModel() const { return defaultLCModel_; }
    void setDefaultLCModel(Place place) { defaultLCModel_ = std::move(place); }
    // The latest fix texts ("%3.6f") since the last start; nullopt when none.
    std::optional<std::string> getLastLatitude() const;
    std::optional<std::string> getLastLongtitude() const;
    // Google Places nearby search around location ("lat,lng"); with
    // isKeyUseful the name is sent too. The answer is locationFinished, or
    // locationFoundNothing when no place is around, locationNearbyFailed
    // when the request fails (also the service's refusal in "status").
    void getGoogleNearby(const std::string& name, const std::string& location, bool isKeyUseful);

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
    const std::optional<std::string>& locationID() const { return locationID_; }
    void setLocationID(std::optional<std::string> id) { locationID_ = std::move(id); }

    // The device manager in use (nullptr before the first start and after a
    // close), the search client, the companions.
    const std::shared_ptr<kit::DeviceLocationManager>& deviceLocationManager() const {
        return locationManager_;
    }
    const std::shared_ptr<kit::AMapSearchClient>& searchClient() const { return psearch_; }
    const std::shared_ptr<LocationManagerServer>& locationManagerServer() const {
        return locationManagerServer_;
    }
    const std::shared_ptr<LocationTool>& locationTool() const { return locationTool_; }

    // Reply readers, public for their tests.
    // The converted position of a conversion reply: "locations" holds
    // "lng,lat"; each part is rounded through a 32-bit float and answered as
    // "%3.6f" text (latitude first). nullopt unless the reply is an object
    // whose "locations" is such a text with both parts in range.
    struct OffsetTexts {
        std::string latitude;
        std::string longitude;
    };
    static std::optional<OffsetTexts> parseConversionReply(const kit::Value& reply);
    // The place records of a Google Places reply ("results"); results that
    // are not objects or carry no numeric position are skipped. The address
    // is "formatted_address" (text search), else "vicinity" (nearby search).
    static PlaceList placesFromGoogleReply(const kit::Value& reply);

    // kit::DeviceLocationManagerDelegate
    void didUpdateToLocation(kit::DeviceLocationManager& manager, const kit::GeoLocation& newLocation,
                             const std::optional<kit::GeoLocation>& oldLocation) override;
    void didFailWithError(kit::DeviceLocationManager& manager, const kit::LocationError& error) override;
    void didChangeAuthorizationStatus(kit::DeviceLocationManager& manager,
                                      kit::AuthorizationStatus status) override;
    bool shouldDisplayHeadingCalibration(kit::DeviceLocationManager& manager) override;

    // LocationManagerServerDelegate
    void locationServerFailed() override;
    void locationServerDenied() override;

    // kit::AMapSearchDelegate
    void onReGeocodeSearchDone(const std::shared_ptr<kit::AMapReGeocodeSearchRequest>& request,
                               const kit::AMapReGeocodeSearchResponse& response) override;
    void onPlaceSearchDone(const std::shared_ptr<kit::AMapPlaceSearchRequest>& request,
                           const kit::AMapPlaceSearchResponse& response) override;
    void searchRequestDidFail(const std::shared_ptr<kit::AMapSearchRequest>& request,
                              const kit::LocationError& error) override;

private:
    LocationManager() = default;

    static bool isAMapRoad();
    // Sets the shared flag; remembers whether this instance made it busy.
    void setStatus(bool idle);
    static std::string amapConvertURL(double latitude, double longitude);
    void sendConversion(const kit::GeoLocation& location);
    void conversionFailed(std::uint64_t request, const std::string& message);
    void conversionReplied(std::uint64_t request, const kit::HttpResponse& response);
    void reverseGeocodeRawFix(const kit::GeoLocation& location);
    void googleGeocodeDone(const std::vector<kit::Placemark>& placemarks,
                           const std::optional<kit::LocationError>& error,
                           const kit::GeoLocation& location);
    void ensureSearchClient();
    void sendReGeocode(float latitude, float longitude);
    void fixOnAMapRoad(const kit::GeoLocation& location, const std::string& latitudeText,
                       const std::string& longitudeText);

    std::weak_ptr<LocationManagerDelegate> delegate_;
    std::shared_ptr<kit::DeviceLocationManager> locationManager_;
    std::optional<kit::GeoLocation> location_;
    kit::LocationCoordinate2D coordinate_;
    kit::LocationCoordinate2D offsetCoordinate_;
    // The fix last handed to conversion in the current start ("%3.6f").
    std::optional<std::string> lastlatitude_;
    std::optional<std::string> lastlongitude_;
    std::vector<std::string> latitudeMutableArray_;
    std::vector<std::string> longitudeMutableArray_;
    std::shared_ptr<PlaceList> poiMutableArray_ = std::make_shared<PlaceList>();
    std::shared_ptr<PlaceList> poiSearchMutableArray_ = std::make_shared<PlaceList>();
    Place defaultLCModel_;
    std::shared_ptr<kit::AMapSearchClient> psearch_;
    std::shared_ptr<kit::AMapReGeocodeSearchRequest> geocodingSearchOption_;
    std::shared_ptr<kit::ReverseGeocoder> geocoder_;
    // The newest keyword search and Google requests; older answers are dropped.
    std::shared_ptr<kit::AMapPlaceSearchRequest> keywordRequest_;
    kit::HttpTask keywordTask_;
    kit::HttpTask nearbyTask_;
    std::shared_ptr<LocationManagerServer> locationManagerServer_;
    std::shared_ptr<LocationTool> locationTool_;
    // The conversion request in flight; replies of earlier ones are dropped.
    kit::ServiceRequests conversionRequests_;
    std::uint64_t conversionNumber_ = 0;
    bool awaitingConversion_ = false;
    bool holdsFlag_ = false;
    bool isCancleLocation_ = false;
    bool isLocationFinished_ = false;
    bool isMapABCReverseOffset_ = false;
    bool isUpdateLocationAddress_ = false;
    bool isRoadAddress_ = false;
    int ntryNumberForRoad_ = 0;
    std::optional<std::string> locationID_;
};
