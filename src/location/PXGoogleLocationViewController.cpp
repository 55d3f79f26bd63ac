#include "location/PXGoogleLocationViewController.h"

#include <algorithm>
#include <utility>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/maps/CameraUpdate.h"
#include "kit/maps/CoordinateBounds.h"
#include "kit/ui/Screen.h"
#include "shell/PlacesAPIClient.h"

namespace {

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// The name a camera lookup searches with: the only line, or the second of
// two (the part after the place's own name); none for other counts.
std::string nameFromLines(const std::vector<std::string>& lines) {
    if (lines.size() == 1) return lines[0];
    if (lines.size() == 2) return lines[1];
    return std::string();
}

}  // namespace

// Hands the picker's own position service's answers to the picker.
class PXGoogleLocationViewController::NearbyReceiver : public LocationManagerDelegate {
public:
    explicit NearbyReceiver(std::weak_ptr<PXGoogleLocationViewController> picker) : picker_(std::move(picker)) {}
    void locationFinished() override {
        if (auto picker = picker_.lock()) picker->ownSearchFinished();
    }
    void locationFoundNothing() override {
        if (auto picker = picker_.lock()) picker->ownSearchFoundNothing();
    }
    void locationNearbyFailed(const std::string& message) override {
        if (auto picker = picker_.lock()) picker->ownSearchFailed(message);
    }

private:
    std::weak_ptr<PXGoogleLocationViewController> picker_;
};

std::shared_ptr<PXGoogleLocationViewController> PXGoogleLocationViewController::create() {
    return std::make_shared<PXGoogleLocationViewController>(Token{});
}

PXGoogleLocationViewController::~PXGoogleLocationViewController() { stopObserving(); }

std::shared_ptr<PXGoogleLocationViewController> PXGoogleLocationViewController::googleSelf() {
    return std::static_pointer_cast<PXGoogleLocationViewController>(self<PXLocationBaseViewController>());
}

std::shared_ptr<kit::GoogleMapView> PXGoogleLocationViewController::googleMap() const {
    return std::dynamic_pointer_cast<kit::GoogleMapView>(mapDisplayView());
}

// ---- Map ----

kit::CameraPosition PXGoogleLocationViewController::firstCamera() {
    return kit::CameraPosition::cameraWithLatitude(kFirstCameraLatitude, kFirstCameraLongitude, kFirstCameraZoom);
}

void PXGoogleLocationViewController::initMapView() {
    if (googleMap()) return;
    double width = kit::Screen::main().bounds().size.width;
    auto map = kit::GoogleMapView::mapWithFrame(kit::Rect(0, 0, width, width), firstCamera());
    setMapDisplayView(map);

    std::weak_ptr<PXGoogleLocationViewController> weak = googleSelf();
    map->setDelegate(std::weak_ptr<kit::GoogleMapViewDelegate>(googleSelf()));
    map->settings().setCompassButton(true);
    map->settings().setMyLocationButton(true);
    map->setMinZoom(kMinZoom, kMaxZoom);
    observation_ = map->addObserver("myLocation", [weak](const std::string&, const std::optional<kit::GeoLocation>& value) {
        if (auto self = weak.lock()) self->observeMyLocation(value);
    });
    view()->addSubview(map);

    // The my-location layer goes on once the screen has been set up (not
    // after the map was let go: the handle goes with detachMap).
    myLocationOn_ = kit::RunLoop::main().defer([this] {
        if (auto target = googleMap()) target->setMyLocationEnabled(true);
    });

    initCenterBtn(width);
    anchorCameraAtPin();
}

void PXGoogleLocationViewController::viewDidLoad() {
    PXLocationBaseViewController::viewDidLoad();
    keepMapButtonsInSight();
}

void PXGoogleLocationViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    PXLocationBaseViewController::scrollViewDidScroll(scrollView);
    keepMapButtonsInSight();
}

// The map is a square as wide as the screen and the list lies over its lower
// part (more of it after the list slid back down): the map's my-location
// button goes above the list, where the user sees it.
void PXGoogleLocationViewController::keepMapButtonsInSight() {
    auto map = googleMap();
    auto table = tableView();
    if (!map || !table) return;
    kit::EdgeInsets insets = map->buttonInsets();
    insets.bottom = std::max(0.0, map->frame().maxY() - table->frame().minY());
    map->setButtonInsets(insets);
}

void PXGoogleLocationViewController::anchorCameraAtPin() {
    auto map = googleMap();
    kit::Size size = map ? map->bounds().size : kit::Size{};
    if (size.width <= 0 || size.height <= 0) return;
    kit::Point tip = pinTipInMap();
    map->setCameraAnchor(kit::Point{tip.x / size.width, tip.y / size.height});
}

void PXGoogleLocationViewController::pinDidMove() {
    // The camera's target stays under the tip, so the map moves with the pin
    // and the place it points at (and the rows about it) stay.
    if (!detached_ && !hasLeft()) anchorCameraAtPin();
}

kit::Point PXGoogleLocationViewController::pinTipInMap() const {
    auto map = googleMap();
    if (!map) return kit::Point{};
    return map->convertPointFrom(pinTipPoint(), viewIfLoaded().get());
}

kit::LocationCoordinate2D PXGoogleLocationViewController::coordinateUnderPin() const {
    auto map = googleMap();
    if (!map) return kit::LocationCoordinate2D{};
    return map->coordinateForPoint(pinTipInMap());
}

kit::CameraPosition PXGoogleLocationViewController::cameraWithPlaceUnderPin(kit::LocationCoordinate2D place,
                                                                            float zoom) const {
    // The map's camera anchor lies under the tip: the place is the target.
    if (auto map = googleMap()) zoom = std::clamp(zoom, map->minZoom(), map->maxZoom());
    return kit::CameraPosition::cameraWithTarget(place, zoom);
}

void PXGoogleLocationViewController::observeMyLocation(const std::optional<kit::GeoLocation>& location) {
    if (detached_ || firstLocationUpdate_ || !location) return;
    auto map = googleMap();
    if (!map) return;
    firstLocationUpdate_ = true;
    // A place the user has moved the map to (or picked) stays where it is:
    // the device's position only replaces the made-up first camera.
    if (map->camera() != firstCamera()) return;
    // The device's position goes under the pin's tip.
    map->setCamera(cameraWithPlaceUnderPin(location->coordinate, kFirstLocationZoom));
    firstPositionCamera_ = map->camera();
}

bool PXGoogleLocationViewController::didTapMyLocationButtonForMapView(kit::GoogleMapView& mapView) {
    if (detached_ || hasLeft()) return false;
    // The device's position goes under the pin's tip, as every centring
    // does, at the zoom of the moment.
    if (const auto& here = mapView.myLocation())
        mapView.animateToCameraPosition(cameraWithPlaceUnderPin(here->coordinate, mapView.camera().zoom));
    return true;
}

void PXGoogleLocationViewController::mapViewWillMove(kit::GoogleMapView&, bool gesture) {
    if (detached_ || hasLeft() || !gesture) return;
    setRowsBehindMap(true);
}

void PXGoogleLocationViewController::mapViewSnapshotReady(kit::GoogleMapView& mapView) {
    if (detached_ || hasLeft()) return;
    kit::CameraPosition camera = mapView.camera();
    // The first camera, set before anything is known, shows a made-up place
    // whose surroundings mean nothing to the user. Every other camera is
    // looked up, whether the device has a position or not.
    if (!firstLocationUpdate_ && camera == firstCamera()) return;
    bool forPick = pickCamera_ && *pickCamera_ == camera;
    pickCamera_.reset();

    std::uint64_t lookup = ++lookupNumber_;
    if (!forPick) {
        movedLookup_ = lookup;
        // The rows stay confirmable only while they are about this camera
        // (found here, or none yet where the device's first position put
        // the map).
        bool firstPositionWithoutRows = camera == firstPositionCamera_ && customerList().empty();
        setRowsBehindMap(listCamera_ != camera && !firstPositionWithoutRows);
    }
    auto geocoder = kit::GoogleGeocoder::create();
    geocoders_[lookup] = geocoder;
    std::weak_ptr<PXGoogleLocationViewController> weak = googleSelf();
    // The place the user points at is the one under the pin's tip, where
    // the camera anchor keeps the camera's target.
    kit::LocationCoordinate2D target = coordinateUnderPin();
    geocoder->reverseGeocodeCoordinate(
        target, [weak, lookup, target, camera, forPick](
                    const std::optional<kit::GoogleReverseGeocodeResponse>& response,
                    const std::optional<kit::LocationError>& error) {
            auto self = weak.lock();
            if (!self) return;
            // The geocoder goes once its completion has returned.
            kit::RunLoop::main().post([weak, lookup] {
                if (auto picker = weak.lock()) picker->geocoders_.erase(lookup);
            });
            self->cameraGeocodeDone(lookup, target, camera, forPick, response, error);
        });
}

void PXGoogleLocationViewController::cameraGeocodeDone(
    std::uint64_t lookup, kit::LocationCoordinate2D target, const kit::CameraPosition& camera, bool forPick,
    const std::optional<kit::GoogleReverseGeocodeResponse>& response,
    const std::optional<kit::LocationError>& error) {
    if (detached_ || hasLeft()) return;
    if (lookup != lookupNumber_) {
        // The map has moved on (or a pick or retry started) since; the newer
        // lookup answers.
        kit::Log::line("Google geocode answer for an older camera position dropped");
        return;
    }
    if (error || !response) {
        std::string why = "Google reverse geocode failed: " + (error ? error->description() : std::string());
        kit::Log::line(why);
        cameraLookupFailed(camera, forPick, why);
        return;
    }
    // Without a result the places around the camera target itself are asked
    // for.
    const kit::GoogleAddress* first = response->firstResult();
    kit::LocationCoordinate2D at = first ? first->coordinate : target;
    std::string name = first ? nameFromLines(first->lines) : std::string();
    std::string location = kit::fmt::f(at.latitude) + "," + kit::fmt::f(at.longitude);
    searchNearby(name, location, false, forPick ? Origin::SearchPick : Origin::CameraMove, camera);
}

void PXGoogleLocationViewController::searchNearby(const std::string& name, const std::string& location,
                                                  bool isKeyUseful, Origin origin,
                                                  std::optional<kit::CameraPosition> camera) {
    if (detached_ || hasLeft()) return;
    initLocationManager();
    if (!nearbyService_) {
        nearbyService_ = LocationManager::create();
        nearbyReceiver_ = std::make_shared<NearbyReceiver>(googleSelf());
        nearbyService_->setDelegate(nearbyReceiver_);
    }
    // The service answers only its newest nearby search: this one.
    awaitedLookup_ = lookupNumber_;
    awaitedOrigin_ = origin;
    awaitedCamera_ = camera;
    nearbyService_->getGoogleNearby(name, location, isKeyUseful);
}

bool PXGoogleLocationViewController::ownAnswerIsOlder(const char* what) const {
    if (awaitedLookup_ >= movedLookup_) return false;
    // The map has moved on while the older place's search ran; the newer
    // lookup answers.
    kit::Log::line(std::string("Nearby ") + what + " for an older camera position dropped");
    return true;
}

void PXGoogleLocationViewController::ownSearchFinished() {
    if (detached_ || hasLeft() || !locationManager() || ownAnswerIsOlder("answer")) return;
    // The shared flow shows what the shared service holds.
    *locationManager()->getLocationPoiArray() = *nearbyService_->getLocationPoiArray();
    locationManager()->setDefaultLCModel(nearbyService_->defaultLCModel());
    lastOrigin_ = awaitedOrigin_;
    ownAnswered_ = true;
    listCamera_ = awaitedCamera_;
    PXLocationBaseViewController::locationFinished();
}

void PXGoogleLocationViewController::ownSearchFoundNothing() {
    if (detached_ || hasLeft() || !locationManager() || ownAnswerIsOlder("answer")) return;
    locationManager()->getLocationPoiArray()->clear();
    lastOrigin_ = awaitedOrigin_;
    ownAnswered_ = true;
    listCamera_ = awaitedCamera_;
    PXLocationBaseViewController::locationFoundNothing();
}

void PXGoogleLocationViewController::ownSearchFailed(const std::string& message) {
    if (detached_ || hasLeft() || !locationManager() || ownAnswerIsOlder("failure")) return;
    if (awaitedOrigin_ == Origin::Retry) {
        // A retry belongs to the attempt, whose next time-out retries again
        // or tells the user.
        kit::Log::line("Retry's nearby search failed: " + message);
        return;
    }
    cameraLookupFailed(awaitedCamera_, awaitedOrigin_ == Origin::SearchPick, message);
}

void PXGoogleLocationViewController::cameraLookupFailed(const std::optional<kit::CameraPosition>& camera,
                                                        bool forPick, const std::string& message) {
    if (camera && listCamera_ == camera && !customerList().empty()) {
        // The rows on screen are about this very place (the first fix's
        // list where the device's position put the map, or a pick's).
        kit::Log::line("Lookup failed; the rows shown are about its place and stay: " + message);
        return;
    }
    if (!forPick && camera && camera == firstPositionCamera_ &&
        state().attempt() == PickerState::Attempt::Locating) {
        // The device's first position: the position service is looking up
        // this place too, and the attempt's time-out guards its answer.
        kit::Log::line("Lookup of the device's position failed; the position service's answer is awaited: " +
                       message);
        return;
    }
    lastOrigin_ = forPick ? Origin::SearchPick : Origin::CameraMove;
    lookupFailed(message);
    lastOrigin_ = Origin::None;
    listCamera_.reset();
}

bool PXGoogleLocationViewController::atFirstPosition() const {
    auto map = googleMap();
    return map && firstPositionCamera_ && map->camera() == *firstPositionCamera_;
}

bool PXGoogleLocationViewController::acceptsServiceList() const {
    if (lookupNumber_ == 0) return true;
    // The service's list is about the device's first fix. It still is about
    // the place under the pin while the map stays where that position put
    // it, and no lookup of the picker (all newer) has answered.
    return !ownAnswered_ && atFirstPosition();
}

void PXGoogleLocationViewController::locationFoundNothing() {
    if (detached_ || hasLeft()) return;
    if (!acceptsServiceList()) return;
    lastOrigin_ = Origin::None;
    listCamera_ = atFirstPosition() ? firstPositionCamera_ : std::nullopt;
    PXLocationBaseViewController::locationFoundNothing();
}

void PXGoogleLocationViewController::locationFinished() {
    if (detached_ || hasLeft()) return;
    if (!acceptsServiceList()) {
        // The shared service's own list for the device's first fix: a newer
        // lookup of the picker has answered, or the map has moved on.
        kit::Log::line("Position service's list for the first fix dropped: a newer lookup answers");
        return;
    }
    lastOrigin_ = Origin::None;
    listCamera_ = atFirstPosition() ? firstPositionCamera_ : std::nullopt;
    PXLocationBaseViewController::locationFinished();
}

void PXGoogleLocationViewController::willShowResult() {
    // The list of a camera move is about another place than the one tapped
    // before; the list of a search pick is about the picked place.
    if (lastOrigin_ == Origin::CameraMove) setSelectLCModel(nullptr);
    lastOrigin_ = Origin::None;
}

// ---- Search pick ----

void PXGoogleLocationViewController::requestPlacesAround(const Place& place) {
    if (!place || !nonEmpty(place->latitude) || !nonEmpty(place->longitude)) return;
    // A new lookup: a camera geocode still under way answers an older one.
    ++lookupNumber_;
    searchNearby(place->poiName.value_or(""), *place->latitude + "," + *place->longitude, false,
                 Origin::SearchPick, std::nullopt);
}

void PXGoogleLocationViewController::moveMapToPickedPlace(const Place& place) {
    auto map = googleMap();
    if (!map || !place || !nonEmpty(place->latitude) || !nonEmpty(place->longitude)) return;
    kit::LocationCoordinate2D at = locationCoordinate2D();
    kit::CoordinateBounds bounds = kit::CoordinateBounds(at, at).includingCoordinate(at);
    // The zoom that fits the place with the margin; the camera then puts the
    // place under the pin's tip rather than in the middle of the map.
    kit::CameraPosition fitted = kit::CameraUpdate::fitBounds(bounds, kPickPadding).cameraFor(*map);
    map->moveCamera(kit::CameraUpdate::setCamera(cameraWithPlaceUnderPin(at, fitted.zoom)));
    pickCamera_ = map->camera();
    // The pick's own search is about the place the map now shows.
    if (awaitedOrigin_ == Origin::SearchPick) awaitedCamera_ = pickCamera_;
}

// ---- Attempts ----

void PXGoogleLocationViewController::retryAttempt() {
    auto latitude = locationManager()->getLastLatitude();
    auto longitude = locationManager()->getLastLongtitude();
    if (!nonEmpty(latitude) || !nonEmpty(longitude)) return;  // no fix yet: nothing to retry
    kit::LocationCoordinate2D fix{kit::fmt::parseDouble(*latitude), kit::fmt::parseDouble(*longitude)};
    if (retryGeocoder_) retryGeocoder_->cancelGeocode();
    retryGeocoder_ = kit::ReverseGeocoder::create();
    // A retry is a new lookup: camera geocodes under way answer older ones.
    std::uint64_t lookup = ++lookupNumber_;
    std::weak_ptr<PXGoogleLocationViewController> weak = googleSelf();
    std::string lat = *latitude;
    std::string lng = *longitude;
    retryGeocoder_->reverseGeocodeLocation(
        fix, [weak, lookup, lat, lng](const std::vector<kit::Placemark>& placemarks,
                                      const std::optional<kit::LocationError>&) {
            if (auto self = weak.lock()) self->retryGeocodeDone(lookup, lat, lng, placemarks);
        });
}

void PXGoogleLocationViewController::retryGeocodeDone(std::uint64_t lookup, const std::string& latitude,
                                                      const std::string& longitude,
                                                      const std::vector<kit::Placemark>& placemarks) {
    // (The geocoder is kept: this runs inside its completion.)
    if (detached_ || hasLeft()) return;
    if (lookup != lookupNumber_) {
        kit::Log::line("Retry geocode answer dropped: a newer lookup has started");
        return;
    }
    // Without a placemark the places around the fix are asked for without
    // a name.
    std::string name;
    if (!placemarks.empty() && placemarks.front().name) name = *placemarks.front().name;
    searchNearby(name, latitude + "," + longitude, !name.empty(), Origin::Retry, std::nullopt);
}

std::string PXGoogleLocationViewController::deniedAlertMessage() const { return kDeniedMessage; }

// ---- Text search ----

void PXGoogleLocationViewController::getTheLocationList(const std::string& keyword) {
    std::string path =
        PlacesAPIClient::requestPath("textsearch/json?query=%@&key=%@", {keyword, PlacesAPIClient::apiKey()});
    textSearchTask_.cancel();
    textSearchTask_ = PlacesAPIClient::sharedClient()->GET(
        path, {},
        [](const kit::Value& reply) {
            const kit::Value* results = reply.get("results");
            const kit::Array* list = results ? results->asArray() : nullptr;
            std::size_t count = 0;
            if (list) {
                for (const kit::Value& result : *list) {
                    (void)result;
                    ++count;
                }
            }
            kit::Log::line("textsearch results " + std::to_string(count));
        },
        [](const kit::HttpError&) {});
}

// ---- Leaving ----

void PXGoogleLocationViewController::stopObserving() {
    observation_.cancel();
    myLocationOn_.cancel();
}

void PXGoogleLocationViewController::detachMap() {
    if (detached_) return;
    detached_ = true;
    stopObserving();
    if (auto map = googleMap()) {
        map->setDelegate(std::weak_ptr<kit::GoogleMapViewDelegate>());
        map->setMyLocationEnabled(false);
    }
    for (auto& [lookup, geocoder] : geocoders_) geocoder->cancel();
    geocoders_.clear();
    if (retryGeocoder_) {
        retryGeocoder_->cancelGeocode();
        retryGeocoder_.reset();
    }
    textSearchTask_.cancel();
    pickCamera_.reset();
    if (nearbyService_) {
        nearbyService_->setDelegate(std::weak_ptr<LocationManagerDelegate>());
        nearbyService_.reset();
        nearbyReceiver_.reset();
    }
    awaitedOrigin_ = Origin::None;
    lastOrigin_ = Origin::None;
    awaitedCamera_.reset();
    listCamera_.reset();
}
