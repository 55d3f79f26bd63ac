#pragma once
// The home-screen position service: where the device is, as an address.
//
// openLocation takes one fix from the device, reverse-geocodes the fix itself
// with the system geocoder (which works in WGS-84), adds the fix converted to
// GCJ-02 as the dictionary's "latitude" and "longitude", caches the address
// dictionary in a property-list file and hands it to the callback. When the
// geocoder finds nothing, a private place-picker position service
// (LocationManager) is asked instead and its default place is handed over as
// a dictionary. Failures reach the callback as (nil, text):
//   "定位服务已被关闭，请前往设置页面打开!"  location services off or access refused
//   "定位失败请重新定位"                    no fix, or the fallback failed
//
// Both kinds of answer say in "isGCJ02" whether their "latitude" and
// "longitude" are in the GCJ-02 map datum (the geocoder's always are). An
// answer made from the device's own fix also carries that fix, WGS-84, as
// the numbers "fixLatitude" and "fixLongitude": it is where the device is,
// and the place to write into photos (see fixOf).
//
// The cache file's path is the Caches folder's path with
// "userAddressDictionary" appended directly (no separator), so the file lies
// beside the Caches folder; reader and writer build it the same way.
//
// Main thread only. The shared instance lives for the process.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/location/DeviceLocationManager.h"
#include "kit/location/GeoLocation.h"
#include "kit/location/ReverseGeocoder.h"
#include "kit/ui/AlertView.h"
#include "location/LocationManager.h"
#include "location/LocationManagerDelegate.h"
#include "shell/QVCustomerSettingAreaItem.h"

// The result callback: an address dictionary (or nil) and an error text (or nil).
using GetAddressBlock =
    std::function<void(const std::optional<kit::Dictionary>& addressDict, const std::optional<std::string>& error)>;

class Location : public LocationManagerDelegate,
                 public kit::DeviceLocationManagerDelegate,
                 public kit::AlertViewDelegate,
                 public std::enable_shared_from_this<Location> {
public:
    static constexpr const char* kServicesOffText = "定位服务已被关闭，请前往设置页面打开!";
    static constexpr const char* kFailedText = "定位失败请重新定位";
    static constexpr const char* kCacheFileSuffix = "userAddressDictionary";
    static constexpr const char* kFixLatitudeKey = "fixLatitude";
    static constexpr const char* kFixLongitudeKey = "fixLongitude";

    static std::shared_ptr<Location> shareInstance();
    // A separate service (the shared one is made this way).
    static std::shared_ptr<Location> create();
    ~Location() override;
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;

    // Button 1 of the permission alert (tag 1000002) opens the Settings page.
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) override;
    void setIsAlwaysLocation(bool on) { isAlwaysLocation_ = on; }
    bool isAlwaysLocation() const { return isAlwaysLocation_; }
    // Starts a search for the current address; the answer goes to the
    // callback set at that moment.
    void openLocation();
    // Answers for a GCJ-02 coordinate through the callback: the geocoder is
    // asked at its WGS-84 position, the dictionary carries the GCJ-02 one.
    void getAddressWithCLLocationCoordinate2D(const kit::LocationCoordinate2D& coordinate);
    // The fallback: the private position service's default place.
    void getCurrentAddressInfo();
    void closeLocation();
    void delloc() { closeLocation(); }

    const GetAddressBlock& getAddress() const { return getAddress_; }
    void setGetAddress(GetAddressBlock block) { getAddress_ = std::move(block); }
    long locationStatus() const { return locationStatus_; }
    void setLocationStatus(long status) { locationStatus_ = status; }
    const std::optional<kit::Dictionary>& lastLocationAddressDict() const { return lastLocationAddressDict_; }
    void setLastLocationAddressDict(std::optional<kit::Dictionary> dict) {
        lastLocationAddressDict_ = std::move(dict);
    }
    // The device manager (made by the first start) and the fallback service.
    const std::shared_ptr<kit::DeviceLocationManager>& m_locationManager() const { return m_locationManager_; }
    const std::shared_ptr<LocationManager>& fallbackLocationManager() const { return locationManager_; }

    // The cache file's path.
    static std::string cacheFilePath();
    // A place record as a dictionary: one entry per property that has a
    // value, keyed by the property's name.
    static kit::Dictionary dictionaryFromPlace(const QVCustomerSettingAreaItem& place);
    // The device fix an answer carries; nullopt when it carries none (or
    // not as two numbers of a valid position).
    static std::optional<kit::LocationCoordinate2D> fixOf(const kit::Dictionary& dict);

    // kit::DeviceLocationManagerDelegate
    bool wantsLocationList() const override { return true; }
    void didUpdateLocations(kit::DeviceLocationManager& manager,
                            const std::vector<kit::GeoLocation>& locations) override;
    void didUpdateToLocation(kit::DeviceLocationManager& manager, const kit::GeoLocation& newLocation,
                             const std::optional<kit::GeoLocation>& oldLocation) override;
    void didFailWithError(kit::DeviceLocationManager& manager, const kit::LocationError& error) override;

    // LocationManagerDelegate (of the fallback service)
    void locationFinished() override;
    // The fallback found no place: a failure ("定位失败请重新定位"), not an
    // earlier answer's place.
    void locationFoundNothing() override;
    void locationFailed() override;
    void locationDenied() override;
    void locationServerDisibled() override;
    void locationMapABCFailed(const std::string& message) override;

private:
    Location() = default;
    void fail(const char* text);
    void fallbackFailed(const char* text);
    // Geocodes a device fix (WGS-84); the answer carries it in GCJ-02.
    void geocodeFix(const kit::LocationCoordinate2D& fix);
    // Asks the geocoder at wgs84; the dictionary gets coordinate (GCJ-02)
    // and the device fix the question came from, if any.
    void geocode(const kit::LocationCoordinate2D& wgs84, const kit::LocationCoordinate2D& coordinate,
                 const std::optional<kit::LocationCoordinate2D>& fix);
    void geocodeDone(const std::vector<kit::Placemark>& placemarks,
                     const std::optional<kit::LocationError>& error, const kit::LocationCoordinate2D& coordinate,
                     const std::optional<kit::LocationCoordinate2D>& fix);
    static void setFix(kit::Dictionary& dict, const kit::LocationCoordinate2D& fix);

    GetAddressBlock getAddress_;
    std::shared_ptr<kit::DeviceLocationManager> m_locationManager_;
    long locationStatus_ = 0;
    bool isAlwaysLocation_ = false;
    std::optional<kit::Dictionary> lastLocationAddressDict_;
    bool isUpData_ = false;
    std::shared_ptr<LocationManager> locationManager_;
    std::shared_ptr<kit::ReverseGeocoder> geocoder_;
};
