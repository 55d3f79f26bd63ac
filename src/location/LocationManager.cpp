/*
 * Finds the places around the device for a place picker, on one of two roads that isAMapRoad
 * chooses for each fix. On the AMap road, a fix is sent to a web conversion service, the converted
 * position goes to an AMap reverse geocode, and the points of interest in the reply become the
 * place list and the default place. On the other road, the raw fix goes to the system geocoder and
 * then to a Places nearby search. A process-wide flag held through LocationStatusManager marks a
 * conversion in flight; true means idle. setStatus keeps holdsFlag_ in step with that flag.
 * conversionNumber_ tags each conversion so that replies from superseded attempts are dropped.
 * Results and failures reach the delegate, and keyword searches fill a separate list.
 */
#include "location/LocationManager.h"

#include "kit/foundation/SharedInstances.h"
#include <cmath>

#include "kit/device/Device.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/location/ReplyFields.h"
#include "kit/net/HttpTask.h"
#include "location/LocationStatusManager.h"
#include "shell/PlacesAPIClient.h"
#include "shell/QVSystemInfo.h"

using kit::fmt::format;

namespace {

// This path is joined to the configured conversion base address.
constexpr const char* kConvertPath = "/v3/assistant/coordinate/convert";
constexpr int kReGeocodeRadius = 3000;
// The text reported when a conversion reply carries no usable position and
// no reason of its own.
constexpr const char* kInvalidConversionReply = "INVALID_RESPONSE";

void log(const std::string& line) { kit::Log::line(line); }

// Absent texts are logged as "(null)".
std::string orNull(const std::optional<std::string>& text) { return text ? *text : "(null)"; }

// True means that no instance holds the flag for a conversion.
bool flagIdle() { return LocationStatusManager::sharedManager()->getReverseGeoderStatus(); }

int systemMajorVersion() {
    // Only the leading integer is kept, so "8.1" gives 8. The callers compare it with 7 and 8.
    return static_cast<int>(kit::fmt::parseInteger(kit::Device::current().systemVersion()));
}

// The "%@" text of a reply number: its own shortest form.
std::optional<std::string> numberText(const kit::Value* v) {
    // A missing value or a non-number yields nullopt.
    if (!v || !(v->isInteger() || v->isReal())) return std::nullopt;
    auto d = v->toDouble();
    // NaN and infinite values are rejected. A finite number keeps its own text form rather than a
    // reformatted one.
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return v->description();
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::sharedInstance() {
    // The instance is made by create on the first call, and every later call returns that same
    // instance.
    static kit::SharedInstance<LocationManager> instance([] { return create(); });
    return instance.get();
}

std::shared_ptr<LocationManager> LocationManager::create() {
    // The constructor is private, so the object is made with new and wrapped.
    return std::shared_ptr<LocationManager>(new LocationManager());
}

LocationManager::~LocationManager() {
    log("LocationManager Dealloc!");
    // A conversion or its reverse geocode dies with this instance: free the
    // shared flag, or every other instance would ignore fixes for good.
    bool pending = awaitingConversion_ || (psearch_ && psearch_->pendingRequests() > 0);
    // The flag is released only when this instance holds it, work is still pending, and the flag
    // still reads busy.
    if (holdsFlag_ && pending && !flagIdle()) setStatus(true);
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        locationManager_->setDelegate({});
    }
    // The search client is detached so that it no longer calls back into this instance.
    if (psearch_) psearch_->setDelegate({});
}

void LocationManager::setStatus(bool idle) {
    LocationStatusManager::sharedManager()->setReverseGeoderStatus(idle);
    // holdsFlag_ is true exactly when this instance last marked the flag busy.
    holdsFlag_ = !idle;
}

bool LocationManager::isAMapRoad() {
    // The user's first preferred language picks the map services.
    return QVSystemInfo::prefersAMap();
}

void LocationManager::initLocationManager() {
    // startLocationManager and closeLocationManager dereference poiMutableArray_, so this method
    // must run before either of them.
    poiSearchMutableArray_ = std::make_shared<PlaceList>();
    poiMutableArray_ = std::make_shared<PlaceList>();
    latitudeMutableArray_.clear();
    longitudeMutableArray_.clear();
    isCancleLocation_ = false;
    locationTool_ = std::make_shared<LocationTool>();
    locationManagerServer_ = LocationManagerServer::create();
    locationManagerServer_->setDelegate(weak_from_this());
    isUpdateLocationAddress_ = true;
    defaultLCModel_.reset();
}

bool LocationManager::isLocationServerEnable() const {
    return kit::DeviceLocationManager::locationServicesEnabled();
}

bool LocationManager::startLocationManager() {
    isCancleLocation_ = false;
    isLocationFinished_ = false;
    // The shared flag is marked idle for every instance, and this instance no longer holds it.
    setStatus(true);
    ntryNumberForRoad_ = 0;
    // The flag is free again, so a conversion of an earlier attempt no longer
    // counts.
    conversionRequests_.cancelAll();
    // Bumping the number makes pending conversion replies and posted failures from earlier
    // attempts compare unequal, so they are dropped.
    ++conversionNumber_;
    awaitingConversion_ = false;

    if (!isLocationServerEnable()) {
        // Both paths return false. Answers and failures arrive only through the delegate.
        if (auto d = delegate()) d->locationServerDisibled();
        return false;
    }
    if (!locationManager_) {
        locationManager_ = kit::DeviceLocationManager::create();
        // The manager is made once, with best accuracy and a 1 m distance filter, and later starts
        // reuse it.
        locationManager_->setDesiredAccuracy(kit::kLocationAccuracyBest);
        locationManager_->setDistanceFilter(1);
        locationManager_->dismissHeadingCalibrationDisplay();
    }
    // Attach again: a stop detached this instance, and a start after it must
    // deliver fixes.
    locationManager_->setDelegate(weak_from_this());

    poiMutableArray_->clear();
    latitudeMutableArray_.clear();
    longitudeMutableArray_.clear();
    // A still user gets a list at once on a later start.
    lastlatitude_.reset();
    lastlongitude_.reset();

    // Authorization is requested on systems above version 7.
    if (systemMajorVersion() > 7) locationManager_->requestWhenInUseAuthorization();
    locationManager_->startUpdatingLocation();
    return false;
}

void LocationManager::didChangeAuthorizationStatus(kit::DeviceLocationManager& manager,
                                                   kit::AuthorizationStatus status) {
    // Authorization is requested again only while the status is undetermined, on system 8 or
    // later.
    if (status == kit::AuthorizationStatus::NotDetermined && systemMajorVersion() >= 8)
        manager.requestWhenInUseAuthorization();
}

// The heading calibration display is never shown.
bool LocationManager::shouldDisplayHeadingCalibration(kit::DeviceLocationManager&) { return false; }

kit::LocationCoordinate2D LocationManager::getDefaultLocationCoordinate() const {
    // The same fixed coordinate is returned on every call, whatever the fixes.
    return {39.90960456049752, 116.3972282409668};
}

void LocationManager::stopLocationManager() {
    // The manager is kept, so beginLocationManager or a later start can reuse it.
    // closeLocationManager discards it.
    if (!locationManager_) return;
    locationManager_->stopUpdatingLocation();
    locationManager_->setDelegate({});
}

void LocationManager::closeMapABCSearchManager() {
    // The search client is detached before it is released.
    if (psearch_) psearch_->setDelegate({});
    psearch_.reset();
    geocodingSearchOption_.reset();
    keywordRequest_.reset();
}

void LocationManager::beginLocationManager() {
    // Nothing happens until a start has made the manager. Unlike a start, this resets neither the
    // flag, the lists nor the conversion number.
    if (!locationManager_) return;
    locationManager_->setDelegate(weak_from_this());
    if (systemMajorVersion() >= 8) locationManager_->requestWhenInUseAuthorization();
    locationManager_->startUpdatingLocation();
}

void LocationManager::closeLocationManager() {
    // The cancel mark is set first, so failures that arrive late are not reported. The manager is
    // then discarded, the conversion state and lists are cleared, and the search client is closed.
    isCancleLocation_ = true;
    setStatus(true);
    isLocationFinished_ = true;
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        locationManager_->setDelegate({});
        locationManager_.reset();
    }
    isUpdateLocationAddress_ = true;
    isMapABCReverseOffset_ = false;
    conversionRequests_.cancelAll();
    ++conversionNumber_;
    awaitingConversion_ = false;
    closeMapABCSearchManager();
    poiMutableArray_->clear();
    latitudeMutableArray_.clear();
    longitudeMutableArray_.clear();
    lastlatitude_.reset();
    lastlongitude_.reset();
}

// A fix. Every fix arrives here, one by one.
void LocationManager::didUpdateToLocation(kit::DeviceLocationManager& manager,
                                          const kit::GeoLocation& newLocation,
                                          const std::optional<kit::GeoLocation>&) {
    // Fixes are compared by these texts, so two fixes that print the same count as the same place.
    std::string longitude = kit::fmt::f3_6(newLocation.coordinate.longitude);
    std::string latitude = kit::fmt::f3_6(newLocation.coordinate.latitude);
    log(format("newlongitude %@", {longitude}));
    log(format("newlatitude %@", {latitude}));
    // Every fix is appended to the lists, and getLastLatitude and getLastLongtitude return the
    // newest entry.
    latitudeMutableArray_.push_back(latitude);
    longitudeMutableArray_.push_back(longitude);
    log(format("lastlongitude %@", {orNull(lastlongitude_)}));
    log(format("lastlatitude %@", {orNull(lastlatitude_)}));

    if (isAMapRoad()) {
        fixOnAMapRoad(newLocation, latitude, longitude);
    } else {
        reverseGeocodeRawFix(newLocation);
        // On the other road one fix is enough, so updates stop after the first.
        manager.stopUpdatingLocation();
    }
}

void LocationManager::fixOnAMapRoad(const kit::GeoLocation& location, const std::string& latitude,
                                    const std::string& longitude) {
    // Only one conversion can be in flight across all instances at a time.
    if (!flagIdle()) return;  // a conversion is in flight somewhere
    // An empty stored text never matches, so the fix goes through.
    if (lastlatitude_ && lastlongitude_ && !lastlatitude_->empty() && !lastlongitude_->empty() &&
        longitude == *lastlongitude_ && latitude == *lastlatitude_)
        return;  // the same place as the fix already converted in this start
    // The flag is claimed before the fix texts are recorded and the conversion is sent.
    setStatus(false);
    location_ = location;
    lastlatitude_ = latitude;
    lastlongitude_ = longitude;
    // The flag was just marked busy, so startedReverseGeoderByMapABC goes on to send.
    startedReverseGeoderByMapABC(location);
}

void LocationManager::didFailWithError(kit::DeviceLocationManager& manager,
                                       const kit::LocationError& error) {
    // The manager is started again at the same settings.
    if (error.code == kit::LocationError::LocationUnknown) {
        // No position yet: keep looking, nothing to report.
        log(format("locationManager didFailWithError %@", {error.description()}));
        manager.startUpdatingLocation();
        return;
    }
    isLocationFinished_ = true;
    setStatus(true);
    // After a cancel the flag is still freed, but nothing is reported.
    if (isCancleLocation_) return;
    if (error.code == kit::LocationError::Denied) {
        log("locationManager Location Disiable");
        if (auto d = delegate()) d->locationDenied();
    } else {
        if (auto d = delegate()) d->locationFailed();
    }
}

void LocationManager::locationServerFailed() {
    if (auto d = delegate()) d->locationFailed();
}

void LocationManager::locationServerDenied() {
    if (auto d = delegate()) d->locationDenied();
}

// ---- Coordinate conversion ----

std::string LocationManager::amapConvertURL(double latitude, double longitude) {
    const kit::Settings& settings = kit::Settings::shared();
    std::string base = settings.string("services.amap.convertBase");
    std::string key = settings.string("services.amap.key");
    // The key is registered as a secret for the log before it goes into the URL. An empty base
    // returns "" and the conversion fails.
    if (!key.empty()) kit::Log::addSecret(key);
    if (base.empty()) return "";
    // The locations parameter puts longitude first, as "longitude,latitude". coordsys gps marks
    // the input as a device fix.
    return kit::ServiceRequests::join(base, kConvertPath) + "?" +
           kit::ServiceRequests::query({{"key", key},
                                        {"locations", kit::fmt::f(longitude) + "," + kit::fmt::f(latitude)},
                                        {"coordsys", "gps"}});
}

void LocationManager::startedReverseGeoderByMapABC(const kit::GeoLocation& location) {
    // This proceeds only while the flag is busy, as fixOnAMapRoad has just set it.
    if (flagIdle()) return;
    sendConversion(location);
}

void LocationManager::startedReverseGeoderBylatitude(double latitude, double longitude) {
    // The flag is claimed here for a coordinate given directly, not taken from a fix.
    setStatus(false);
    kit::GeoLocation location;
    location.coordinate = {latitude, longitude};
    sendConversion(location);
}

void LocationManager::sendConversion(const kit::GeoLocation& location) {
    isMapABCReverseOffset_ = false;
    // Any earlier request is cancelled and a new number is drawn. The reply handler compares that
    // number with conversionNumber_.
    conversionRequests_.cancelAll();
    awaitingConversion_ = true;
    std::uint64_t number = ++conversionNumber_;
    std::string url = amapConvertURL(location.coordinate.latitude, location.coordinate.longitude);
    std::weak_ptr<LocationManager> weak = weak_from_this();
    if (url.empty()) {
        // No conversion service configured: fail the attempt like a
        // transport failure, on the run loop as a reply would come.
        kit::RunLoop::main().post([weak, number] {
            auto self = weak.lock();
            if (!self || number != self->conversionNumber_) return;
            log("纠偏错误！");
            self->conversionFailed(number, kit::HttpError::make(kit::HttpError::Code::BadURL).description);
        });
        return;
    }
    conversionRequests_.get(url, [weak, number](const kit::HttpResponse& response) {
        if (auto self = weak.lock()) self->conversionReplied(number, response);
    });
}

void LocationManager::conversionReplied(std::uint64_t number, const kit::HttpResponse& response) {
    // Replies to superseded requests are ignored.
    if (number != conversionNumber_) return;  // an earlier request's reply
    awaitingConversion_ = false;
    if (response.error) {
        log("纠偏错误！");
        conversionFailed(number, response.error->description);
        return;
    }
    // A body that does not parse becomes an empty value. parseConversionReply rejects it, and it
    // is reported as an invalid reply.
    kit::Value reply = kit::Json::parse(response.body).value_or(kit::Value());
    log(format("dict === %@", {reply.description()}));
    // If the shared flag was freed since the request, for instance by another instance's start,
    // the reply is dropped without any delegate call.
    if (!flagIdle()) {
        auto offset = parseConversionReply(reply);
        if (!offset) {
            // A refusal names its reason ("INVALID_USER_KEY"); anything else
            // is an unusable reply.
            const std::string* status = reply.getString("status");
            const std::string* info = reply.getString("info");
            // A reply counts as a refusal only when its status is "0" and its info text is
            // non-empty.
            bool refused = status && *status == "0" && info && !info->empty();
            conversionFailed(number, refused ? *info : kInvalidConversionReply);
            return;
        }
        isMapABCReverseOffset_ = true;
        log(format("gpsOffsetSearch latitude %@", {offset->latitude}));
        log(format("gpsOffsetSearch longitude %@", {offset->longitude}));
        // The texts are parsed into floats. The flag stays busy until the reverse geocode's reply
        // frees it.
        float latitude = kit::fmt::parseFloat(offset->latitude);
        float longitude = kit::fmt::parseFloat(offset->longitude);
        coordinate_ = {latitude, longitude};
        offsetCoordinate_ = coordinate_;
        sendReGeocode(latitude, longitude);
    }
}

void LocationManager::conversionFailed(std::uint64_t, const std::string& message) {
    // A failed conversion ends the attempt and frees the flag, and it is reported unless the
    // attempt was cancelled.
    awaitingConversion_ = false;
    isLocationFinished_ = true;
    setStatus(true);
    if (isCancleLocation_) return;
    if (auto d = delegate()) d->locationMapABCFailed(message);
}

std::optional<LocationManager::OffsetTexts> LocationManager::parseConversionReply(const kit::Value& reply) {
    const std::string* locations = reply.getString("locations");
    // The text is checked before it is split at its first comma. For "116.39,39.90", the part
    // before the comma is the longitude and the part after is the latitude.
    if (!locations || !kit::ReplyFields::lngLat(*locations)) return std::nullopt;
    std::size_t comma = locations->find(',');
    OffsetTexts texts;
    texts.longitude = kit::fmt::f3_6(kit::fmt::parseFloat(locations->substr(0, comma)));
    texts.latitude = kit::fmt::f3_6(kit::fmt::parseFloat(locations->substr(comma + 1)));
    return texts;
}

// ---- AMap reverse geocode ----

void LocationManager::ensureSearchClient() {
    // The client is made once, with this instance as its delegate.
    if (!psearch_) psearch_ = kit::AMapSearchClient::create(weak_from_this());
}

void LocationManager::sendReGeocode(float latitude, float longitude) {
    // The request object is reused, and its fields are overwritten on every call.
    if (!geocodingSearchOption_) geocodingSearchOption_ = std::make_shared<kit::AMapReGeocodeSearchRequest>();
    geocodingSearchOption_->searchType = kit::AMapSearchType::ReGeocode;
    geocodingSearchOption_->location = kit::AMapGeoPoint{latitude, longitude};
    // As wide as the web service goes: it takes 0 to 3000 m.
    geocodingSearchOption_->radius = kReGeocodeRadius;
    geocodingSearchOption_->requireExtension = true;
    ensureSearchClient();
    psearch_->searchReGeocode(geocodingSearchOption_);
}

void LocationManager::getLactionInfo(const std::string& latitude, const std::string& longitude) {
    // The texts are parsed as floats before the reverse geocode is sent.
    sendReGeocode(kit::fmt::parseFloat(latitude), kit::fmt::parseFloat(longitude));
}

void LocationManager::onReGeocodeSearchDone(const std::shared_ptr<kit::AMapReGeocodeSearchRequest>&,
                                            const kit::AMapReGeocodeSearchResponse& response) {
    // While address updating is off, the reply is ignored and the flag is freed.
    // initLocationManager and closeLocationManager turn updating back on.
    if (!isUpdateLocationAddress_) {
        setStatus(true);
        return;
    }
    // A reply without a reverse geocode leaves an empty list.
    if (!response.regeocode) poiMutableArray_->clear();
    if (response.regeocode) {
        const kit::AMapReGeocode& regeo = *response.regeocode;
        const kit::AMapAddressComponent& component = regeo.addressComponent;
        isRoadAddress_ = false;
        poiMutableArray_->clear();
        log(format("ReGeo: %@", {regeo.formattedAddress}));
        log(format("province name : %@", {component.province}));
        std::int64_t index = 0;
        for (const kit::AMapPOI& poi : regeo.pois) {
            log(format("poi name : %@", {poi.name}));
            if (!poi.location) continue;  // a place without a position cannot be chosen
            auto place = std::make_shared<QVCustomerSettingAreaItem>();
            place->country = "中国";
            place->state = component.province;
            // The city and district texts are joined with no separator.
            place->city = component.city + component.district;
            place->street = poi.address;
            place->ZIP = component.citycode;
            place->longitude = kit::fmt::fixed(poi.location->longitude, 6);
            place->latitude = kit::fmt::fixed(poi.location->latitude, 6);
            place->poiAddress = poi.address;
            place->poiName = poi.name;
            place->title = poi.name;
            place->selected = false;
            // Kept places are numbered from 0 in reply order, and skipped points take no number.
            place->nIndex = index++;
            place->isRoadAddress = false;
            place->isDefaultAddress = false;
            place->isGCJ02 = true;  // AMap answers in the map datum
            place->distance = kit::fmt::integer(poi.distance);
            log(format("lcModel->poiName = %@", {poi.name}));
            poiMutableArray_->push_back(place);
        }
        // The first kept place becomes the default. When no place is kept, defaultLCModel_ is left
        // as it was.
        if (!poiMutableArray_->empty()) defaultLCModel_ = poiMutableArray_->front();
    }
    // The reply ends the lookup, also when it holds no place (outside China
    // every text is empty and there are no points of interest): say so at
    // once rather than leave the asker waiting for its time-out.
    isLocationFinished_ = true;
    setStatus(true);
    if (isCancleLocation_) return;
    if (auto d = delegate()) {
        if (poiMutableArray_->empty()) {
            log("ReGeo: no place found");
            d->locationFoundNothing();
        } else {
            d->locationFinished();
        }
    }
}

void LocationManager::searchRequestDidFail(const std::shared_ptr<kit::AMapSearchRequest>& request,
                                           const kit::LocationError& error) {
    // Failures of other request types are always handled.
    if (request && request->searchType == kit::AMapSearchType::PlaceKeyword && request != keywordRequest_)
        return;  // a keyword search that a newer one replaced
    log(format("MapABC searchOption %@", {error.description()}));
    // Every handled failure ends the lookup and frees the flag, keyword searches included.
    isLocationFinished_ = true;
    setStatus(true);
    auto d = delegate();
    if (!d) return;
    // Without a delegate the failure is not reported at all.
    d->locationMapABCFailed(error.localizedDescription);
    // A keyword search also ends as keyword searches do, so that its asker
    // can tell the failure from an answer without places.
    if (request && request->searchType == kit::AMapSearchType::PlaceKeyword)
        d->locationSearchPoiFailed(error.localizedDescription);
}

// ---- Keyword search ----

void LocationManager::searchPoiByKeyword(const std::string& keyword) {
    if (isAMapRoad()) {
        auto request = std::make_shared<kit::AMapPlaceSearchRequest>();
        request->searchType = kit::AMapSearchType::PlaceKeyword;
        request->keywords = keyword;
        // The AMap keyword search uses this fixed city filter for every keyword.
        request->city = {"010"};
        request->requireExtension = true;
        ensureSearchClient();
        // The request is recorded before it is sent, so its reply and any failure are compared
        // against it.
        keywordRequest_ = request;
        psearch_->searchPlace(request);
        return;
    }
    // The keyword and the API key fill the placeholders of the text-search path.
    std::string path = PlacesAPIClient::requestPath("textsearch/json?query=%@&key=%@",
                                                    {keyword, PlacesAPIClient::apiKey()});
    keywordTask_.cancel();  // only the newest keyword counts
    std::weak_ptr<LocationManager> weak = weak_from_this();
    keywordTask_ = PlacesAPIClient::sharedClient()->GET(
        path, {},
        [weak](const kit::Value& reply) {
            auto self = weak.lock();
            if (!self) return;
            *self->poiSearchMutableArray_ = placesFromGoogleReply(reply);
            if (auto d = self->delegate()) d->locationSearchPoiFinished();
        },
        [weak](const kit::HttpError& error) {
            auto self = weak.lock();
            if (!self) return;
            log(format("keyword search failed: %@", {error.description}));
            if (auto d = self->delegate()) d->locationSearchPoiFailed(error.description);
        });
}

void LocationManager::onPlaceSearchDone(const std::shared_ptr<kit::AMapPlaceSearchRequest>& request,
                                        const kit::AMapPlaceSearchResponse& response) {
    // The reply is ignored unless it belongs to the newest keyword request.
    if (request != keywordRequest_) return;  // a keyword search that a newer one replaced
    // Always replace the list, so a new keyword never shows the previous
    // keyword's places.
    poiSearchMutableArray_->clear();
    for (const kit::AMapPOI& poi : response.pois) {
        log(format("poi name : %@", {poi.name}));
        log(format("poi address : %@", {poi.address}));
        log(format("poi type : %@", {poi.type}));
        log(format("poi pcode : %@", {poi.postcode}));
        log(format("poi tel: %@", {poi.tel}));
        log(format("poi match: %f", {kit::fmt::f(poi.match)}));
        if (!poi.location) continue;
        auto place = std::make_shared<QVCustomerSettingAreaItem>();
        place->longitude = kit::fmt::fixed(poi.location->longitude, 6);
        place->latitude = kit::fmt::fixed(poi.location->latitude, 6);
        place->poiAddress = poi.address;
        place->poiName = poi.name;
        // Only the position, address, name and datum mark are filled; other fields keep their
        // defaults.
        place->isGCJ02 = true;
        poiSearchMutableArray_->push_back(place);
    }
    if (auto d = delegate()) d->locationSearchPoiFinished();
}

// ---- Google road ----

void LocationManager::reverseGeocodeRawFix(const kit::GeoLocation& location) {
    // The raw fix is geocoded without conversion. A new geocoder replaces the previous one.
    geocoder_ = kit::ReverseGeocoder::create();
    std::weak_ptr<LocationManager> weak = weak_from_this();
    geocoder_->reverseGeocodeLocation(
        location.coordinate, [weak, location](const std::vector<kit::Placemark>& placemarks,
                                              const std::optional<kit::LocationError>& error) {
            // The fix is captured, so the place gets the fix's own coordinates.
            if (auto self = weak.lock()) self->googleGeocodeDone(placemarks, error, location);
        });
}

void LocationManager::googleGeocodeDone(const std::vector<kit::Placemark>& placemarks,
                                        const std::optional<kit::LocationError>& error,
                                        const kit::GeoLocation& location) {
    if (!placemarks.empty()) {
        const kit::Placemark& mark = placemarks.front();
        log(format("city = %@", {orNull(mark.locality ? mark.locality : mark.administrativeArea)}));
        auto place = std::make_shared<QVCustomerSettingAreaItem>();
        // The subadministrative area becomes the street and the thoroughfare becomes the
        // poiAddress. The place is marked selected and default, with distance "0".
        place->country = mark.country;
        place->state = mark.administrativeArea;
        place->city = mark.locality;
        place->street = mark.subAdministrativeArea;
        // These are the raw fix's coordinates, and isGCJ02 keeps its default.
        place->longitude = kit::fmt::f(location.coordinate.longitude);
        place->latitude = kit::fmt::f(location.coordinate.latitude);
        place->poiAddress = mark.thoroughfare;
        place->poiName = mark.name;
        place->title = mark.name;
        place->distance = "0";
        place->selected = true;
        place->nIndex = 0;
        place->isRoadAddress = false;
        place->isDefaultAddress = true;
        defaultLCModel_ = place;
    } else {
        if (error) {
            log(format("An error occurred = %@", {error->description()}));
        } else {
            log("No results were returned.");
        }
        // Nothing is known about this fix: the attempt ends here, as on the
        // AMap road, rather than with silence (or with the places around an
        // earlier default place). The Google picker looks the fix up on its
        // own as well, and tells of its own failures.
        isLocationFinished_ = true;
        if (isCancleLocation_) return;
        if (auto d = delegate()) d->locationFoundNothing();
        return;
    }
    // The nearby search uses the default place's name at "lat,lng". Missing parts become empty
    // strings, so a lookup can go out as ",".
    getGoogleNearby(defaultLCModel_->poiName.value_or(""),
                    defaultLCModel_->latitude.value_or("") + "," + defaultLCModel_->longitude.value_or(""), true);
}

void LocationManager::getGoogleNearby(const std::string& name, const std::string& location,
                                      bool isKeyUseful) {
    std::string key = PlacesAPIClient::apiKey();
    // isKeyUseful adds the name filter. Both paths search a 1000 m radius.
    std::string path =
        isKeyUseful
            ? PlacesAPIClient::requestPath("nearbysearch/json?location=%@&radius=1000&name=%@&key=%@",
                                           {location, name, key})
            : PlacesAPIClient::requestPath("nearbysearch/json?location=%@&radius=1000&key=%@", {location, key});
    // The previous nearby request is cancelled.
    nearbyTask_.cancel();  // only the newest search counts
    std::weak_ptr<LocationManager> weak = weak_from_this();
    nearbyTask_ = PlacesAPIClient::sharedClient()->GET(
        path, {},
        [weak](const kit::Value& reply) {
            auto self = weak.lock();
            if (!self) return;
            *self->poiMutableArray_ = placesFromGoogleReply(reply);
            if (self->poiMutableArray_->empty()) {
                // Nothing around: the lookup is over all the same.
                if (auto d = self->delegate()) d->locationFoundNothing();
                return;
            }
            // The first nearby place replaces the geocoder's place as the default.
            self->defaultLCModel_ = self->poiMutableArray_->front();
            if (auto d = self->delegate()) d->locationFinished();
        },
        [weak](const kit::HttpError& error) {
            auto self = weak.lock();
            if (!self) return;
            log(format("nearby search failed: %@", {error.description}));
            // A nearby failure goes to its own delegate call, not to locationFailed. The flag is
            // not touched here.
            if (auto d = self->delegate()) d->locationNearbyFailed(error.description);
        });
}

LocationManager::PlaceList LocationManager::placesFromGoogleReply(const kit::Value& reply) {
    PlaceList places;
    const kit::Value* results = reply.get("results");
    // A missing or non-array results value yields an empty list.
    if (!results || !results->asArray()) return places;
    for (const kit::Value& result : *results->asArray()) {
        if (!result.isDictionary()) continue;
        const kit::Value* geometry = result.get("geometry");
        const kit::Value* where = geometry ? geometry->get("location") : nullptr;
        auto latitude = numberText(where ? where->get("lat") : nullptr);
        auto longitude = numberText(where ? where->get("lng") : nullptr);
        if (!latitude || !longitude) continue;  // no position to write into photos
        // The numbers are read again as doubles only for the range check, so a result with
        // latitude 91 is skipped.
        kit::LocationCoordinate2D c{where->get("lat")->toDouble().value_or(0),
                                    where->get("lng")->toDouble().value_or(0)};
        if (!c.isValid()) continue;
        auto place = std::make_shared<QVCustomerSettingAreaItem>();
        // The place keeps the reply's own number text.
        place->longitude = longitude;
        place->latitude = latitude;
        place->poiAddress = PlacesAPIClient::placeAddress(result);
        place->poiName = kit::ReplyFields::text(result, "name");
        places.push_back(place);
    }
    return places;
}

// ---- Lists and fix texts ----

void LocationManager::deleteLastLatitude() {
    // Until the next fix arrives, getLastLatitude and getLastLongtitude return nullopt.
    latitudeMutableArray_.clear();
    longitudeMutableArray_.clear();
}

void LocationManager::deleteLocationInfo() { poiMutableArray_->clear(); }

std::optional<std::string> LocationManager::getLastLatitude() const {
    // The newest fix text is the last entry of the list.
    if (latitudeMutableArray_.empty()) return std::nullopt;
    return latitudeMutableArray_.back();
}

std::optional<std::string> LocationManager::getLastLongtitude() const {
    if (longitudeMutableArray_.empty()) return std::nullopt;
    return longitudeMutableArray_.back();
}
