/*
 * Turns device fixes into address dictionaries for a single callback. openLocation starts a device
 * manager, which is made once and tuned to the network type. Each fix goes to the system geocoder
 * in WGS-84, and geocodeDone stores, caches and delivers the resulting dictionary. When the
 * geocoder returns no placemarks, the fallback LocationManager is started, and its delegate calls
 * end in locationFinished or fallbackFailed. isUpData_ drops further fixes while a geocode is
 * pending, unless always-location is on. locationStatus_ is 0 while searching, 1 after a geocoded
 * answer and -1 after a failure. Every call to the callback goes through a local copy of
 * getAddress_.
 */
#include "location/Location.h"

#include "kit/foundation/SharedInstances.h"
#include "kit/device/Device.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PropertyList.h"
#include "kit/location/CoordinateConverter.h"
#include "shell/QVCommonFunction.h"
#include "shell/QVSystemInfo.h"

using kit::fmt::format;

namespace {

constexpr int kSettingsAlertTag = 1000002;

// The version string is read as a float, so "8.1" gives 8.1. openLocation compares it with 6 and
// 8.
float systemVersion() { return kit::fmt::parseFloat(kit::Device::current().systemVersion()); }

}  // namespace

std::shared_ptr<Location> Location::shareInstance() {
    // The instance is made by create on the first call, and every later call returns that same
    // instance.
    static kit::SharedInstance<Location> instance([] { return create(); });
    return instance.get();
}

// The constructor is private, so the object is made with new and wrapped rather than built with
// make_shared.
std::shared_ptr<Location> Location::create() { return std::shared_ptr<Location>(new Location()); }

Location::~Location() {
    // This object is detached as delegate from both the device manager and the fallback service.
    if (m_locationManager_) m_locationManager_->setDelegate({});
    if (locationManager_) locationManager_->setDelegate({});
}

void Location::alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) {
    if (alert.tag() == kSettingsAlertTag && index == 1) QVCommonFunction::goSetting();
}

std::string Location::cacheFilePath() { return QVCommonFunction::getCachePath() + kCacheFileSuffix; }

void Location::openLocation() {
    // The status is reset to 0 before any early return, so a failure reported below leaves it at
    // -1.
    locationStatus_ = 0;
    if (!kit::DeviceLocationManager::locationServicesEnabled() ||
        kit::DeviceLocationManager::authorizationStatus() == kit::AuthorizationStatus::Denied) {
        // fail calls getAddress_ without checking it. Every call site therefore reports only when
        // a callback is set.
        if (getAddress_) fail(kServicesOffText);
        return;
    }
    // The accuracy is chosen once, when the manager is made. Later calls reuse the manager with
    // its settings, including any lower accuracy that didFailWithError set on it.
    if (!m_locationManager_) {
        m_locationManager_ = kit::DeviceLocationManager::create();
        std::string network = QVSystemInfo::getNetWorkStates();
        if (network == "WIFI")
            m_locationManager_->setDesiredAccuracy(kit::kLocationAccuracyBest);
        else if (network == "4G")
            m_locationManager_->setDesiredAccuracy(kit::kLocationAccuracyNearestTenMeters);
        else
            m_locationManager_->setDesiredAccuracy(kit::kLocationAccuracyHundredMeters);
        m_locationManager_->setDelegate(weak_from_this());
        // New fixes are delivered only after the device moves 500 m.
        m_locationManager_->setDistanceFilter(500);
        float version = systemVersion();
        if (version >= 6) m_locationManager_->setPausesLocationUpdatesAutomatically(false);
        if (version >= 8) m_locationManager_->requestWhenInUseAuthorization();
    }
    m_locationManager_->startUpdatingLocation();
    // The cached dictionary is loaded as the last answer until geocodeDone replaces it.
    lastLocationAddressDict_ = QVCommonFunction::getDictionaryFromFile(cacheFilePath());
}

void Location::didUpdateLocations(kit::DeviceLocationManager& manager,
                                  const std::vector<kit::GeoLocation>& locations) {
    if (locations.empty()) return;
    // isUpData_ is set below and cleared only in geocodeDone.
    if (isUpData_ && !isAlwaysLocation_) return;  // a geocode is pending
    // The list is ordered oldest to newest, so its last entry is the newest fix.
    const kit::GeoLocation& location = locations.back();
    kit::Log::line("qel-->location-->didUpdateLocations");
    isUpData_ = true;
    // Without always-location one fix is enough, so updates stop here.
    if (!isAlwaysLocation_) manager.stopUpdatingLocation();
    geocodeFix(location.coordinate);
}

void Location::didUpdateToLocation(kit::DeviceLocationManager&, const kit::GeoLocation& newLocation,
                                   const std::optional<kit::GeoLocation>&) {
    // Only for systems that deliver fixes one by one.
    if (newLocation.horizontalAccuracy < 100)
        geocodeFix(newLocation.coordinate);
}

void Location::didFailWithError(kit::DeviceLocationManager& manager, const kit::LocationError& error) {
    kit::Log::line(format("qel-->location-->didFailWithError-->error %@", {error.description()}));
    // The manager keeps running at the coarser accuracy, and that accuracy stays for later starts.
    if (error.code == kit::LocationError::LocationUnknown) {
        // No position yet: look again, less precisely; nothing to report.
        manager.setDesiredAccuracy(kit::kLocationAccuracyHundredMeters);
        manager.startUpdatingLocation();
        return;
    }
    // Any other error ends the search and is reported as the failed text.
    manager.stopUpdatingLocation();
    if (getAddress_) fail(kFailedText);
}

// The geocoder is asked at the raw fix. The converted GCJ-02 coordinate goes into the dictionary,
// and the raw fix is kept for setFix.
void Location::geocodeFix(const kit::LocationCoordinate2D& fix) {
    // The geocoder works in WGS-84: asked at the GCJ-02 position it would
    // name a place some 500 m away inside China.
    geocode(fix, kit::CoordinateConverter::wgs84ToGcj02(fix), fix);
}

void Location::getAddressWithCLLocationCoordinate2D(const kit::LocationCoordinate2D& coordinate) {
    // The conversion runs the other way here: the caller's GCJ-02 coordinate goes back to WGS-84
    // for the geocoder. No device fix is attached to the answer.
    geocode(kit::CoordinateConverter::gcj02ToWgs84(coordinate), coordinate, std::nullopt);
}

void Location::geocode(const kit::LocationCoordinate2D& wgs84, const kit::LocationCoordinate2D& coordinate,
                       const std::optional<kit::LocationCoordinate2D>& fix) {
    // Each request replaces the previous geocoder. The weak capture drops a reply that arrives
    // after this object is gone.
    geocoder_ = kit::ReverseGeocoder::create();
    std::weak_ptr<Location> weak = weak_from_this();
    geocoder_->reverseGeocodeLocation(
        wgs84, [weak, coordinate, fix](const std::vector<kit::Placemark>& placemarks,
                                       const std::optional<kit::LocationError>& error) {
            if (auto self = weak.lock()) self->geocodeDone(placemarks, error, coordinate, fix);
        });
}

void Location::setFix(kit::Dictionary& dict, const kit::LocationCoordinate2D& fix) {
    dict.set(kFixLatitudeKey, fix.latitude);
    dict.set(kFixLongitudeKey, fix.longitude);
}

std::optional<kit::LocationCoordinate2D> Location::fixOf(const kit::Dictionary& dict) {
    const kit::Value* latitude = dict.find(kFixLatitudeKey);
    const kit::Value* longitude = dict.find(kFixLongitudeKey);
    // Only integer or real values count. A string such as "39.9" yields nullopt.
    auto number = [](const kit::Value* v) { return v && (v->isInteger() || v->isReal()); };
    if (!number(latitude) || !number(longitude)) return std::nullopt;
    kit::LocationCoordinate2D coordinate{latitude->toDouble().value_or(0), longitude->toDouble().value_or(0)};
    // Coordinates that are out of range, such as a latitude of 91, are rejected.
    if (!coordinate.isValid()) return std::nullopt;
    return coordinate;
}

void Location::geocodeDone(const std::vector<kit::Placemark>& placemarks,
                           const std::optional<kit::LocationError>& error,
                           const kit::LocationCoordinate2D& coordinate,
                           const std::optional<kit::LocationCoordinate2D>& fix) {
    // The pending flag is cleared first, so the next fix can be geocoded even when this reply is
    // dropped below.
    isUpData_ = false;
    // An empty result goes to the fallback service, with or without an error.
    if (placemarks.empty()) {
        getCurrentAddressInfo();
        return;
    }
    const kit::Placemark& placemark = placemarks.front();
    kit::Log::line(format("qel-->location-->getAddressWithCLLocationCoordinate2D-->placemark.addressDictionary %@",
                          {placemark.addressDictionary.description()}));
    const kit::Dictionary* address = placemark.addressDictionary.asDictionary();
    // Without a dictionary address or a callback, nothing is cached and the status stays 0.
    if (!address || !getAddress_) return;
    kit::Dictionary dict = *address;
    dict.set("latitude", kit::fmt::f(coordinate.latitude));
    dict.set("longitude", kit::fmt::f(coordinate.longitude));
    dict.set("isGCJ02", true);  // the coordinate above is the converted one
    if (fix) setFix(dict, *fix);
    lastLocationAddressDict_ = dict;
    // The cache file is written before the callback runs, using the same path that openLocation
    // reads.
    kit::PropertyList::writeFile(kit::Value(dict), cacheFilePath());
    locationStatus_ = 1;
    std::optional<std::string> errorText;
    // When the geocoder reported both places and an error, its text is passed along with the
    // dictionary.
    if (error) errorText = error->localizedDescription;
    GetAddressBlock callback = getAddress_;  // the callback may replace itself
    callback(dict, errorText);
}

void Location::getCurrentAddressInfo() {
    // The fallback service is made, attached and initialised once. Later calls only start it
    // again.
    if (!locationManager_) {
        locationManager_ = LocationManager::create();
        locationManager_->setDelegate(weak_from_this());
        locationManager_->initLocationManager();
    }
    locationManager_->startLocationManager();
}

void Location::locationFinished() {
    // Without a fallback service or a default place, the lookup is reported as failed.
    auto place = locationManager_ ? locationManager_->defaultLCModel() : nullptr;
    if (!place) {
        if (getAddress_) fail(kFailedText);
        return;
    }
    // A municipality's name stands as the city.
    if (place->state && place->state->find("市") != std::string::npos) place->city = place->state;
    // The fallback is stopped before the callback, so it delivers no further fixes.
    locationManager_->stopLocationManager();
    if (getAddress_) {
        GetAddressBlock callback = getAddress_;
        // The error slot is always empty here. The dictionary is built from the place record.
        callback(dictionaryFromPlace(*place), std::nullopt);
    }
}

// Refusal and disabled services map to the services-off text; every other fallback failure maps to
// the failed text.
void Location::locationFoundNothing() { fallbackFailed(kFailedText); }
void Location::locationFailed() { fallbackFailed(kFailedText); }
void Location::locationDenied() { fallbackFailed(kServicesOffText); }
void Location::locationServerDisibled() { fallbackFailed(kServicesOffText); }
void Location::locationMapABCFailed(const std::string&) { fallbackFailed(kFailedText); }

void Location::fallbackFailed(const char* text) {
    // The fallback's attempt is over; stop it so that no late answer follows.
    if (locationManager_) locationManager_->stopLocationManager();
    if (getAddress_) fail(text);
}

void Location::fail(const char* text) {
    // -1 marks the search as failed until the next openLocation resets the status to 0.
    locationStatus_ = -1;
    GetAddressBlock callback = getAddress_;
    callback(std::nullopt, std::string(text));
}

void Location::closeLocation() {
    // Only the device manager is released; the fallback service is left as it is.
    if (!m_locationManager_) return;
    m_locationManager_->stopUpdatingLocation();
    m_locationManager_->setDelegate({});
    m_locationManager_.reset();
}

kit::Dictionary Location::dictionaryFromPlace(const QVCustomerSettingAreaItem& place) {
    kit::Dictionary dict;
    // Absent optional texts are left out. The booleans, nIndex and type are always written, and a
    // device fix goes in as the two fix numbers.
    auto text = [&dict](const char* key, const std::optional<std::string>& value) {
        if (value) dict.set(key, *value);
    };
    text("country", place.country);
    text("state", place.state);
    text("city", place.city);
    text("street", place.street);
    text("street2", place.street2);
    text("ZIP", place.ZIP);
    text("longitude", place.longitude);
    text("latitude", place.latitude);
    text("poiAddress", place.poiAddress);
    text("poiName", place.poiName);
    text("distance", place.distance);
    text("detail", place.detail);
    dict.set("selected", place.selected);
    dict.set("isRoadAddress", place.isRoadAddress);
    dict.set("isDefaultAddress", place.isDefaultAddress);
    dict.set("isGCJ02", place.isGCJ02);
    if (place.deviceFix) setFix(dict, *place.deviceFix);
    // The index is stored as a long long.
    dict.set("nIndex", static_cast<long long>(place.nIndex));
    text("placeholder", place.placeholder);
    text("title", place.title);
    text("value", place.value);
    text("url", place.url);
    dict.set("type", static_cast<int>(place.type));
    return dict;
}
